// What the administrator types as a number, judged before anything is stored.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "kivo/text.h"
#include "signup_options.h"

namespace kivo {

namespace {

bool Is_Digit(char c) { return c >= '0' && c <= '9'; }

std::string_view Without_Leading_Blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

}  // namespace

// Accepts blanks or tabs only in front, then one optional sign, then digits to the end, within the
// signed 32-bit range. On failure, value is left unchanged.
bool Parse_Count(std::string_view text, long long& value) {
    if (text.size() > Max_Text) return false;
    std::string_view rest = Without_Leading_Blanks(text);
    bool negative = false;
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty()) return false;
    long long number = 0;
    for (char c : rest) {
        if (!Is_Digit(c)) return false;
        number = number * 10 + (c - '0');
        // 2147483648 itself is let through here, so "-2147483648" becomes INT32_MIN. "+2147483648"
        // also passes this point but fails the range check below.
        if (number > 2147483648LL) return false;  // beyond the signed 32-bit range either way
    }
    if (negative) number = -number;
    if (number > INT32_MAX || number < INT32_MIN) return false;
    value = number;
    return true;
}

// The accepted shape is an optional sign, digits, an optional fraction and an optional exponent,
// with at least one digit in the number. ".5" and "5." pass; "." and "1e" fail; nothing may follow
// the number.
bool Parse_Number(std::string_view text, std::string& number, double& value) {
    if (text.size() > Max_Text) return false;
    std::string_view rest = Without_Leading_Blanks(text);
    std::size_t at = 0;
    if (at < rest.size() && (rest[at] == '-' || rest[at] == '+')) ++at;
    std::size_t digits = 0;
    while (at < rest.size() && Is_Digit(rest[at])) ++at, ++digits;
    if (at < rest.size() && rest[at] == '.') {
        ++at;
        while (at < rest.size() && Is_Digit(rest[at])) ++at, ++digits;
    }
    if (digits == 0) return false;
    if (at < rest.size() && (rest[at] == 'e' || rest[at] == 'E')) {
        ++at;
        if (at < rest.size() && (rest[at] == '-' || rest[at] == '+')) ++at;
        std::size_t exponent_digits = 0;
        while (at < rest.size() && Is_Digit(rest[at])) ++at, ++exponent_digits;
        if (exponent_digits == 0) return false;
    }
    if (at != rest.size()) return false;
    std::string read(rest);
    // strtod reads exactly the text already checked, so its stop point is not needed.
    double parsed = std::strtod(read.c_str(), nullptr);
    // A number beyond what the database can hold is no number it could store.
    if (!std::isfinite(parsed)) return false;
    // number keeps the text as typed, without its leading blanks.
    number = read;
    value = parsed;
    return true;
}

}  // namespace kivo
