/*
 * Converts between decimal text and Amount, an integer count of units with Amount_Decimals places
 * after the point, checks units against a column's shape, and divides with rounding half to even.
 * Parsing leaves the text's form to Parse_Decimal, then only adds up digits.
 */
#include "kivo/money.h"

namespace kivo {

namespace {

// Multiplies up, so an exponent of 0 or less yields 1.
Amount Power_Of_Ten(int exponent) {
    Amount power = 1;
    for (int i = 0; i < exponent; ++i) power *= 10;
    return power;
}

}  // namespace

bool Parse_Amount(std::string_view text, Amount& units, Decimal_Shape column, Number_Form form) {
    // Only the money columns' shapes: their units stay far inside 128 bits.
    if (column.Decimals < 0 || column.Decimals > Amount_Decimals || column.Digits - column.Decimals > 28) return false;
    std::string canonical;
    if (!Parse_Decimal(text, canonical, column, form)) return false;
    std::string_view rest = canonical;
    bool negative = rest.front() == '-';
    if (negative) rest.remove_prefix(1);
    Amount value = 0;
    int decimals = -1;  // digits read after the point; -1 before it
    for (char c : rest) {
        if (c == '.') {
            decimals = 0;
            continue;
        }
        value = value * 10 + (c - '0');
        if (decimals >= 0) ++decimals;
    }
    // Scales the digits read to units: were Amount_Decimals 4, the text 12.5 gives value 125 and
    // decimals 1, so 125 times 10^3 makes 125000.
    value *= Power_Of_Ten(Amount_Decimals - (decimals < 0 ? 0 : decimals));
    units = negative ? -value : value;
    return true;
}

bool Amount_Fits(Amount units, Decimal_Shape column) {
    if (column.Decimals < 0 || column.Decimals > Amount_Decimals || column.Digits - column.Decimals > 28) return false;
    Amount magnitude = units < 0 ? -units : units;
    // The whole part must have fewer than Digits minus Decimals digits, and any units finer than
    // the column's decimals must be zero.
    return magnitude < Power_Of_Ten(column.Digits - column.Decimals) * Amount_Unit &&
           magnitude % Power_Of_Ten(Amount_Decimals - column.Decimals) == 0;
}

std::string Amount_Text(Amount units) {
    // Negates in unsigned 128 bits, so the most negative value also has a magnitude.
    unsigned __int128 magnitude = units < 0 ? 0 - static_cast<unsigned __int128>(units) : static_cast<unsigned __int128>(units);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude);
    // Pads so that at least one digit stands before the point.
    if (digits.size() <= Amount_Decimals) digits.insert(0, Amount_Decimals + 1 - digits.size(), '0');
    std::size_t point = digits.size() - Amount_Decimals;
    std::size_t end = digits.find_last_not_of('0') + 1;
    std::string text = units < 0 ? "-" : "";
    text.append(digits, 0, point);
    if (end > point) {
        text.push_back('.');
        text.append(digits, point, end - point);
    }
    return text;
}

Amount Divide_Half_Even(Amount units, Amount divisor) {
    Amount quotient = units / divisor, remainder = units % divisor;
    // A tie goes to the even quotient: 5/2 gives 2, and 7/2 gives 4.
    if (2 * remainder > divisor || (2 * remainder == divisor && quotient % 2 != 0)) ++quotient;
    return quotient;
}

}  // namespace kivo
