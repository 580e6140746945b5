// Fuzz target for the money parser: the first byte picks a money column, the rest is the typed
// amount. The result is checked against a plain reference that judges the text by its digits,
// and a parsed amount must fit its column and read back to itself; read with an exponent, too.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "kivo/money.h"

namespace {

constexpr kivo::Decimal_Shape Columns[] = {kivo::Balance_Column,     kivo::Commission_Column, kivo::Type_Amount_Column,
                                           kivo::Discount_Column,    kivo::Product_Price_Column,
                                           kivo::Cash_Book_Column,   kivo::Fixed_Fee_Column,  kivo::Percent_Fee_Column,
                                           kivo::Payout_Amount};

// The canonical text of the amount (no leading zeros, no trailing decimal zeros, no sign on
// zero), or none when the text is no plain decimal number the column holds.
std::optional<std::string> Reference(const std::string& text, kivo::Decimal_Shape column) {
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::string whole, fraction;
    bool point = false;
    for (; at < text.size(); ++at) {
        char c = text[at];
        if (c == '.' && !point) point = true;
        else if (c >= '0' && c <= '9') (point ? fraction : whole) += c;
        else return std::nullopt;
    }
    if (whole.empty() && fraction.empty()) return std::nullopt;
    while (!whole.empty() && whole.front() == '0') whole.erase(0, 1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (static_cast<int>(whole.size()) > column.Digits - column.Decimals ||
        static_cast<int>(fraction.size()) > column.Decimals)
        return std::nullopt;
    std::string canonical = (negative && (!whole.empty() || !fraction.empty()) ? "-" : "") + (whole.empty() ? "0" : whole);
    if (!fraction.empty()) canonical += "." + fraction;
    return canonical;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    kivo::Decimal_Shape column = Columns[data[0] % (sizeof Columns / sizeof Columns[0])];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::optional<std::string> expected = Reference(text, column);
    kivo::Amount units = 0;
    bool parsed = kivo::Parse_Amount(text, units, column);
    if (parsed != expected.has_value()) __builtin_trap();
    // The form with blanks and an exponent takes every plain amount as it is, and whatever it
    // takes is an amount of the column that reads back plainly.
    kivo::Amount named = 0;
    bool named_parsed = kivo::Parse_Amount(text, named, column, kivo::Number_Form::Exponent);
    if (parsed && (!named_parsed || named != units)) __builtin_trap();
    kivo::Amount plain = 0;
    if (named_parsed && (!kivo::Amount_Fits(named, column) ||
                         !kivo::Parse_Amount(kivo::Amount_Text(named), plain, column) || plain != named))
        __builtin_trap();
    if (!parsed) return 0;
    std::string written = kivo::Amount_Text(units);
    if (written != *expected || !kivo::Amount_Fits(units, column)) __builtin_trap();
    kivo::Amount again = 0;
    if (!kivo::Parse_Amount(written, again, column) || again != units) __builtin_trap();
    return 0;
}
