/*
 * Converts between decimal texts and whole numbers of the balances' smallest unit, and rounds a
 * division of such units. Parse_Amount reads an optional sign, whole digits and allowed decimals
 * into units, Amount_Text writes units back as the shortest decimal text, and Divide_Half_Even
 * rounds a quotient.
 */
#include "kivo/member/amount.h"

namespace kivo {

bool Parse_Amount(std::string_view text, long long& units, int max_decimals) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    std::size_t dot = text.find('.');
    std::string_view whole = text.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    // Empty text or a lone "." is refused, while "5." and ".5" are read.
    if (whole.empty() && fraction.empty()) return false;
    if (static_cast<int>(fraction.size()) > max_decimals || fraction.size() > Amount_Decimals) return false;
    long long value = 0;
    int significant = 0;
    for (char c : whole) {
        if (c < '0' || c > '9') return false;
        // Leading zeros are not counted, so "00012" counts two digits.
        if (value || c != '0') ++significant;
        // Ten digits at most before the point: the units stay far inside a long long.
        if (significant > 10) return false;
        value = value * 10 + (c - '0');
    }
    long long fraction_units = 0, scale = Amount_Unit;
    for (char c : fraction) {
        if (c < '0' || c > '9') return false;
        // "0.25" gives 2*10000000 + 5*1000000 = 25000000 units.
        scale /= 10;
        fraction_units += (c - '0') * scale;
    }
    units = value * Amount_Unit + fraction_units;
    if (negative) units = -units;
    return true;
}

std::string Amount_Text(long long units) {
    std::string sign = units < 0 ? "-" : "";
    // Negating in unsigned arithmetic keeps the smallest long long from overflowing.
    unsigned long long magnitude = units < 0 ? 0ULL - static_cast<unsigned long long>(units) : units;
    std::string text = sign + std::to_string(magnitude / Amount_Unit);
    unsigned long long fraction = magnitude % Amount_Unit;
    if (fraction) {
        std::string digits = std::to_string(fraction);
        // 0.01 is fraction 1000000, padded to "01000000", then trimmed to "01".
        digits.insert(0, Amount_Decimals - digits.size(), '0');
        while (digits.back() == '0') digits.pop_back();
        text += "." + digits;
    }
    return text;
}

long long Divide_Half_Even(long long units, long long divisor) {
    long long quotient = units / divisor, remainder = units % divisor;
    // 25/10 leaves 2 (an exact half, 2 even) and 35/10 gives 4.
    if (2 * remainder > divisor || (2 * remainder == divisor && quotient % 2 != 0)) ++quotient;
    return quotient;
}

}  // namespace kivo
