// Values of the finances forms as statements may hold them, and the fee rule.
#pragma once
#include <string>

namespace kivo {

// A row ID: a whole number of at least 0, as digits; false for anything else.
bool Parse_Row_Id(const std::string& text, std::string& id);

// The fee rule as the database computes it: (1 + percent / 100) x amount + fixed fee, from three
// decimals; empty when one of them is not a decimal (an empty field included).
std::string Fee_Rule(const std::string& amount, const std::string& percent, const std::string& fixed);

}  // namespace kivo
