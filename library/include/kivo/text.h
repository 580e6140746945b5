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

// A whole number: optional sign, then digits only, within the range of long long.
bool Parse_Whole(std::string_view text, long long& value);
bool Is_Whole(std::string_view text);
// A stored or typed whole number within least..most, or none: the one way a value is read as a
// count, a size or a level (callers choose their fallback with value_or).
std::optional<long long> Read_Whole(std::string_view text, long long least = LLONG_MIN,
                                      long long most = LLONG_MAX);
// A decimal number such as "-12.50" or "0.001": optional sign, digits, optional fraction.
// On success the canonical text (safe to paste into a statement) is stored in value.
bool Parse_Decimal(std::string_view text, std::string& value);
// A calendar date "YYYY-MM-DD" and a date-time "YYYY-MM-DD hh:mm:ss" that really exist.
bool Is_Date(std::string_view text);
bool Is_Date_Time(std::string_view text);

// HTML text and attribute values: & < > " ' become entities.
std::string Html_Escape(std::string_view text);
// Every byte outside 0-9, A-Z and a-z becomes "%" and two upper-case hexadecimal digits.
std::string Url_Encode(std::string_view text);

}  // namespace kivo
