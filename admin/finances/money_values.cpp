#include "money_values.h"

#include "kivo/text.h"

namespace kivo {

bool Parse_Row_Id(const std::string& text, std::string& id) {
    std::optional<long long> value = Read_Whole(text, 0);
    if (!value) return false;
    id = std::to_string(*value);
    return true;
}

std::string Fee_Rule(const std::string& amount, const std::string& percent, const std::string& fixed) {
    std::string a, p, f;
    if (!Parse_Decimal(amount, a) || !Parse_Decimal(percent, p) || !Parse_Decimal(fixed, f)) return "";
    return "(1+(" + p + ")/100)*(" + a + ")+(" + f + ")";
}

}  // namespace kivo
