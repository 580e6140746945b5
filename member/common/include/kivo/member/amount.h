// Amounts of money and points as exact whole numbers of the balances' smallest unit, so that a
// check in the program never disagrees with the same comparison in a statement.
#pragma once
#include <string>
#include <string_view>

namespace kivo {

// The balances keep 8 decimals: one unit is 0.00000001.
inline constexpr int Amount_Decimals = 8;
inline constexpr long long Amount_Unit = 100000000;

// A plain decimal number ("12", "-0.5", "3.25") with at most max_decimals decimals and below ten
// thousand million in size, as units. Signs, blanks, exponents or more decimals: false.
bool Parse_Amount(std::string_view text, long long& units, int max_decimals = Amount_Decimals);

// The units as a plain decimal text for a statement ("12.5", "-0.01", "3").
std::string Amount_Text(long long units);

// Positive units divided by a positive divisor, rounded to the nearest whole number with halves to even.
long long Divide_Half_Even(long long units, long long divisor);

}  // namespace kivo
