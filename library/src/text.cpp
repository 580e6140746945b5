/*
 * Small text helpers for the site: byte-wise cutting and ASCII case change, strict parsing of
 * whole numbers and decimals, date and time checks, wait times in words, control-byte tests and
 * escaping for HTML, hex and URLs. Parse_Whole is the core of Read_Whole, Is_Whole and Whole_Part.
 * Without_Exponent rewrites exponent numbers as plain decimals for Parse_Decimal, which returns a
 * canonical text. Log_Text builds on Has_Control_Byte. Lower_Hex and Url_Encode share Append_Hex.
 */
#include "kivo/text.h"

#include <algorithm>

namespace kivo {

// A limit past the end gives the whole text. The limit counts bytes, not characters.
std::string Cut(std::string_view text, std::size_t limit) {
    return std::string(text.substr(0, limit));
}

// Only the 26 ASCII letters change. Every other byte, including each byte of a multibyte
// character, is copied as it is.
std::string Upper_Case(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string Lower_Case(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

namespace {
bool Is_Digit(char c) { return c >= '0' && c <= '9'; }

// Empty text counts as no digits, so "" and a lone sign are refused by every caller.
bool All_Digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!Is_Digit(c)) return false;
    return true;
}

// Callers check that each byte in the range is a digit first, and keep len small enough for int:
// "0412" read at 0 for 4 gives 412.
int Number_At(std::string_view text, std::size_t pos, std::size_t len) {
    int n = 0;
    for (std::size_t i = pos; i < pos + len; ++i) n = n * 10 + (text[i] - '0');
    return n;
}
}  // namespace

// Accepts one optional sign and then digits only, with no spaces. On failure, value is left
// unchanged. "-0" gives 0.
bool Parse_Whole(std::string_view text, long long& value) {
    bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
    if (!All_Digits(text)) return false;
    // The digits one by one, never past the range of long long (leading zeros are no digits more).
    const unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    unsigned long long magnitude = 0;
    for (char c : text) {
        auto digit = static_cast<unsigned long long>(c - '0');
        // magnitude*10+digit stays within limit exactly when magnitude <= (limit-digit)/10. For
        // "9223372036854775808" the last step has magnitude 922337203685477580 against (…807-8)/10
        // = 922337203685477579, so it is refused; with a minus sign the limit is …808 and it
        // passes.
        if (magnitude > (limit - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    // Negating in unsigned arithmetic and converting back gives the negative value. This includes
    // -9223372036854775808, whose magnitude has no positive long long.
    value = negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
    return true;
}

// Both bounds are inclusive. Unparsable text and values outside them both give nullopt.
std::optional<long long> Read_Whole(std::string_view text, long long least, long long most) {
    long long value = 0;
    if (!Parse_Whole(text, value) || value < least || value > most) return std::nullopt;
    return value;
}

bool Is_Whole(std::string_view text) {
    long long ignored = 0;
    return Parse_Whole(text, ignored);
}

namespace {

// The plain decimal that a number with an exponent names, its point moved by the exponent; none
// when the text is no such number. An exponent beyond a thousand fits no shape (but for a zero).
std::optional<std::string> Without_Exponent(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // With no e or E, the whole text is the mantissa and the exponent stays 0.
    std::size_t mark = text.find_first_of("eE");
    std::string_view mantissa = text.substr(0, mark);
    long long exponent = 0;
    if (mark != std::string_view::npos) {
        std::string_view written = text.substr(mark + 1);
        // substr of a bool skips exactly one sign character when there is one.
        std::string_view digits = written.substr(!written.empty() && (written[0] == '-' || written[0] == '+'));
        if (digits.empty() || !All_Digits(digits)) return std::nullopt;
        // An exponent outside -1000..1000 (negative ones included), or one too long for long long,
        // becomes 1001, which the check after the zero test refuses.
        exponent = Read_Whole(written, -1000, 1000).value_or(1001);
    }
    std::string sign;
    if (!mantissa.empty() && (mantissa[0] == '-' || mantissa[0] == '+')) {
        sign = mantissa.substr(0, 1);
        mantissa.remove_prefix(1);
    }
    std::size_t dot = mantissa.find('.');
    std::string_view whole = mantissa.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view() : mantissa.substr(dot + 1);
    // Refuses a lone dot, a missing mantissa and any other byte, trailing blanks included; only
    // leading blanks were skipped.
    if ((whole.empty() && fraction.empty()) || (!whole.empty() && !All_Digits(whole)) ||
        (!fraction.empty() && !All_Digits(fraction)))
        return std::nullopt;
    std::string digits = std::string(whole) + std::string(fraction);
    // A zero value gives an unsigned "0" whatever its exponent, so "-0e5000" is accepted.
    if (digits.find_first_not_of('0') == std::string::npos) return std::string("0");
    if (exponent > 1000) return std::nullopt;
    // point is where the decimal point falls in digits: "1.25e1" gives digits "125" and point 2,
    // so the result is "12.5".
    long long point = static_cast<long long>(whole.size()) + exponent;
    // "1.5e-2" gives point -1, so one zero follows "0.", making "0.015".
    if (point <= 0) return sign + "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    // "12e2" gives point 4 past two digits, so two zeros are appended, making "1200".
    if (point >= static_cast<long long>(digits.size()))
        return sign + digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    return sign + digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
}

}  // namespace

// In exponent form the text is rewritten without its exponent, then parsed by the recursive call
// with the default form. The shape rules then apply to the plain decimal.
bool Parse_Decimal(std::string_view text, std::string& value, Decimal_Shape shape, Number_Form form) {
    if (form == Number_Form::Exponent) {
        std::optional<std::string> plain = Without_Exponent(text);
        return plain && Parse_Decimal(*plain, value, shape);
    }
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    std::size_t dot = text.find('.');
    std::string_view whole = text.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    if (whole.empty() && fraction.empty()) return false;
    if ((!whole.empty() && !All_Digits(whole)) || (!fraction.empty() && !All_Digits(fraction))) return false;
    // Zeros before the number and after its last decimal change nothing it holds.
    whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
    // find_last_not_of gives npos for an empty or all-zero fraction, and npos+1 wraps to 0.
    std::size_t kept = fraction.find_last_not_of('0') + 1;  // 0 when the fraction is all zeros
    // The whole part may have Digits-Decimals digits. With Digits 5 and Decimals 2, "123.45" and
    // "1.230" pass, but "1234.5" fails.
    if (whole.size() > static_cast<std::size_t>(shape.Digits - shape.Decimals) ||
        kept > static_cast<std::size_t>(shape.Decimals))
        return false;
    // The decimals as typed, but never more than the shape keeps.
    fraction = fraction.substr(0, std::max(kept, std::min(fraction.size(), static_cast<std::size_t>(shape.Decimals))));
    std::string canonical;
    // A negative zero loses its sign: "-0.00" becomes "0.00".
    if (negative && (!whole.empty() || kept > 0)) canonical += '-';
    // ".5" becomes "0.5", and "007" becomes "7".
    if (whole.empty()) canonical += '0';
    canonical += whole;
    if (!fraction.empty()) {
        canonical += '.';
        canonical += fraction;
    }
    value = std::move(canonical);
    return true;
}

// Cuts the canonical decimal at its point, so the fraction is dropped toward zero: "-12.7" gives
// -12 and "-0.5" gives 0.
std::optional<long long> Whole_Part(std::string_view text) {
    std::string decimal;
    if (!Parse_Decimal(text, decimal)) return std::nullopt;
    return Read_Whole(std::string_view(decimal).substr(0, decimal.find('.')));
}

// Below a minute it counts seconds, and anything under 1 shows as "1 second". Below an hour, 125
// gives "2 minutes 5 seconds". From an hour up, time rounds up to the whole minute: 3601 gives "1
// hour 1 minute".
std::string Wait_Text(long long seconds) {
    auto unit = [](long long n, const char* name) { return std::to_string(n) + " " + name + (n == 1 ? "" : "s"); };
    seconds = std::max(1LL, seconds);
    if (seconds < 60) return unit(seconds, "second");
    if (seconds < 3600)
        return unit(seconds / 60, "minute") + (seconds % 60 ? " " + unit(seconds % 60, "second") : std::string());
    long long minutes = (seconds + 59) / 60;
    return unit(minutes / 60, "hour") + (minutes % 60 ? " " + unit(minutes % 60, "minute") : std::string());
}

// Accepts only "YYYY-MM-DD" with years from 1000. Under the Gregorian rule, century years are leap
// years only when divisible by 400.
bool Is_Date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (!Is_Digit(text[i])) return false;
    int year = Number_At(text, 0, 4), month = Number_At(text, 5, 2), day = Number_At(text, 8, 2);
    if (year < 1000 || month < 1 || month > 12 || day < 1) return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int last = days[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= last;
}

// Accepts the date, a single space and a 24-hour "HH:MM:SS"; seconds stop at 59.
bool Is_Date_Time(std::string_view text) {
    if (text.size() != 19 || !Is_Date(text.substr(0, 10)) || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':')
        return false;
    for (std::size_t i : {11u, 12u, 14u, 15u, 17u, 18u})
        if (!Is_Digit(text[i])) return false;
    return Number_At(text, 11, 2) < 24 && Number_At(text, 14, 2) < 60 && Number_At(text, 17, 2) < 60;
}

// Tests single bytes, not decoded characters: the C0 range and DEL always, and 0x80–0x9F only with
// with_c1.
bool Has_Control_Byte(std::string_view text, bool with_c1) {
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || (with_c1 && byte >= 0x80 && byte <= 0x9F)) return true;
    }
    return false;
}

std::string Log_Text(std::string_view text) {
    std::string line(text);
    // Each byte is tested alone with the default with_c1, and a hit becomes '?', so the length
    // never changes.
    for (char& c : line)
        if (Has_Control_Byte(std::string_view(&c, 1))) c = '?';
    return line;
}

// Escapes the five characters that are special in HTML text and quoted attributes; the reserve is
// only a lower bound.
std::string Html_Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

// High nibble first: 0x3A gives "3a" or "3A".
void Append_Hex(std::string& out, unsigned char byte, Hex_Case letters) {
    const char* hex = letters == Hex_Case::Small ? "0123456789abcdef" : "0123456789ABCDEF";
    out.push_back(hex[byte >> 4]);
    out.push_back(hex[byte & 15]);
}

std::string Lower_Hex(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) Append_Hex(out, static_cast<unsigned char>(c), Hex_Case::Small);
    return out;
}

// Only ASCII letters and digits pass. Every other byte, '-', '.', '_', '~' and space included,
// becomes %XX: "a b" gives "a%20b". The reserve covers the worst case of three bytes each.
std::string Url_Encode(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (char c : text) {
        bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (plain) {
            out.push_back(c);
        } else {
            out.push_back('%');
            Append_Hex(out, static_cast<unsigned char>(c), Hex_Case::Capital);
        }
    }
    return out;
}

}  // namespace kivo
