// The fee rule of the cash book.
#pragma once
#include <string>
#include <string_view>

namespace kivo {

// The fee rule as the database computes it: (1 + percent / 100) x amount + fixed fee, rounded to
// the cent that the cash book keeps. The operands are checked numbers or column expressions.
std::string Fee_Rule(std::string_view amount, std::string_view percent, std::string_view fixed);

}  // namespace kivo
