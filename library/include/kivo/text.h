// Text helpers shared by every program: strict number and date parsing before a value is
// pasted into a statement, and escaping for HTML and URLs.
#pragma once
#include <climits>
#include <optional>
#include <string>
#include <string_view>

namespace kivo {

// The longest text many values may hold (configuration values, cookies, titles).
constexpr std::size_t Max_Text = 255;

std::string Cut(std::string_view text, std::size_t limit = Max_Text);
std::string Upper_Case(std::string_view text);
std::string Lower_Case(std::string_view text);

// A whole number: optional sign, then digits only, within the range of long long. The syntax
// alone: a caller that reads with it checks the range its value needs itself.
bool Parse_Whole(std::string_view text, long long& value);
bool Is_Whole(std::string_view text);
// A stored or typed whole number within least..most, or none: Parse_Whole with the range checked,
// for a count, a size, a level or a row number whose bounds the caller names (callers choose
// their fallback with value_or). The page markers' levels and counts read through it too (from 0
// up, written back in decimal form).
std::optional<long long> Read_Whole(std::string_view text, long long least = LLONG_MIN,
                                      long long most = LLONG_MAX);
// The shape of a DECIMAL column: digits in all, of which Decimals stand after the point.
struct Decimal_Shape {
    int Digits;
    int Decimals;
};
// The widest DECIMAL the database keeps, for decimals that go to no DECIMAL column.
inline constexpr Decimal_Shape Any_Decimal{65, 30};

// How a typed number may be written. Plain: an optional sign, digits, an optional point and
// fraction, nothing else (no blank, no exponent). Exponent: also blanks or tabs before it and an
// exponent after it (E in either case, an optional sign, digits), as the sign-up options page's
// number test reads its numbers; such a number is turned into the exact plain decimal it names
// ("1e2" is 100, "2.5E-1" is 0.25) before the shape's check.
enum class Number_Form { Plain, Exponent };

// A decimal number such as "-12.50", "0.001" or ".5", written in the form, that the shape holds:
// at most Digits-Decimals digits before the point (leading zeros aside) and at most Decimals after
// it (trailing zeros aside). On success the canonical text (safe to paste into a statement) is
// stored in value. Money goes through Parse_Amount (money.h), which builds on this.
bool Parse_Decimal(std::string_view text, std::string& value, Decimal_Shape shape = Any_Decimal,
                   Number_Form form = Number_Form::Plain);
// The whole part of a decimal number ("30.5" gives 30, "-0.5" gives 0), as settings of days or
// seconds are read; none when the text is no decimal number or the part is beyond long long.
std::optional<long long> Whole_Part(std::string_view text);
// A wait in words: "1 second", "2 minutes 5 seconds", "3 hours 20 minutes"; one of an hour or
// more in whole minutes, rounded up; at least a second.
std::string Wait_Text(long long seconds);
// A calendar date "YYYY-MM-DD" and a date-time "YYYY-MM-DD hh:mm:ss" that really exist.
bool Is_Date(std::string_view text);
bool Is_Date_Time(std::string_view text);

// Whether the text holds a control byte: below 0x20 or DEL; with_c1, also 0x80 to 0x9F, which
// many readers of a plain text file take for controls (0x85 for a line break).
bool Has_Control_Byte(std::string_view text, bool with_c1 = false);
// The text for one line of a log: each control byte (below 0x20, DEL) becomes "?", so that a
// stored value never starts a line of its own.
std::string Log_Text(std::string_view text);

// HTML text and attribute values: & < > " ' become entities.
std::string Html_Escape(std::string_view text);
// Every byte outside 0-9, A-Z and a-z becomes "%" and two upper-case hexadecimal digits.
std::string Url_Encode(std::string_view text);
// Each byte as two small hexadecimal digits ("\x0f\xa0" gives "0fa0"): digests, tokens, secrets.
std::string Lower_Hex(std::string_view bytes);

// Whether the hexadecimal digits above 9 are small ("a0") or capital ("A0").
enum class Hex_Case { Small, Capital };
// Appends the byte as two hexadecimal digits of that case: the one hexadecimal writer, behind
// Lower_Hex, Url_Encode, the script strings' and the PHP strings' escapes.
void Append_Hex(std::string& out, unsigned char byte, Hex_Case letters);

}  // namespace kivo
