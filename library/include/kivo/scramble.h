// The reversible per-character shift of the configuration file and the password cookies.
#pragma once
#include <string>
#include <string_view>

namespace kivo {

// The shift at position i is round(trig(i * Scramble_Multiplier) * Scramble_Scale). The scale keeps
// every shift within one step, so that the letters and digits of ordinary passwords stay among
// the characters a query string, a cookie and a quoted HTML attribute carry unchanged.
inline constexpr long Scramble_Multiplier = 11;
inline constexpr long double Scramble_Scale = 1.49L;

// trig 0: sine, 1: cosine; direction 0: subtract, 1: add. (t, 0) and (t, 1) undo each other.
std::string Scramble(std::string_view text, int trig, int direction);

}  // namespace kivo
