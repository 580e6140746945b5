/*
 * Builds the fee rule as SQL text, parenthesizing each operand to keep its precedence.
 */
#include "money_values.h"

namespace kivo {

std::string Fee_Rule(std::string_view amount, std::string_view percent, std::string_view fixed) {
    return "ROUND((1+(" + std::string(percent) + ")/100)*(" + std::string(amount) + ")+(" + std::string(fixed) + "),2)";
}

}  // namespace kivo
