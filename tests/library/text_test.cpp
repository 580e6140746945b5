/*
 * Tests the text helpers: strict whole-number parsing and its ranged form, decimal parsing with a
 * canonical result, column shapes, an exponent form, date checks, HTML and URL escaping, and
 * cutting to a byte count. Parse_Whole and Parse_Decimal report success by their return value and
 * write the value through an out parameter. Read_Whole instead returns an optional.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "kivo/text.h"

using namespace kivo;

// Accepts only an optional sign and digits, with no blanks, exponent or hex prefix, and the value
// must fit a long long. So 9223372036854775807 passes and one more fails, LLONG_MIN passes with
// its minus sign, and leading zeros do not count toward overflow.
TEST(Text, WholeNumbersAreParsedStrictly) {
    struct Case {
        const char* text;
        bool ok;
        long long value;
    } cases[] = {
        {"0", true, 0},         {"42", true, 42},        {"-7", true, -7},     {"+8", true, 8},
        {"007", true, 7},       {"", false, 0},          {"-", false, 0},      {" 1", false, 0},
        {"1 ", false, 0},       {"1e3", false, 0},       {"0x10", false, 0},   {"12abc", false, 0},
        {"1;DROP", false, 0},   {"9223372036854775807", true, 9223372036854775807LL},
        {"9223372036854775808", false, 0},               {"99999999999999999999", false, 0},
        {"-9223372036854775808", true, LLONG_MIN},       {"-9223372036854775809", false, 0},
        {"0000009223372036854775807", true, 9223372036854775807LL},  // leading zeros are no digits more
    };
    for (const auto& c : cases) {
        // The value starts at -1 and is compared only for accepted text, so what a refused parse
        // leaves in it is not checked here.
        long long value = -1;
        EXPECT_EQ(Parse_Whole(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// The one helper that reads a count, size or level: strict, within its range, or none.
TEST(Text, WholeValuesWithinTheirRange) {
    struct Case {
        const char* text;
        long long least, most;
        std::optional<long long> value;
    } cases[] = {
        {"12", LLONG_MIN, LLONG_MAX, 12}, {"-3", 0, LLONG_MAX, std::nullopt}, {"0", 0, 10, 0},
        {"10", 0, 10, 10},                {"11", 0, 10, std::nullopt},      {"", 0, 10, std::nullopt},
        {"4x", 0, 10, std::nullopt},      {"2147483648", INT_MIN, INT_MAX, std::nullopt},
        {"-2147483648", INT_MIN, INT_MAX, -2147483648LL},
    };
    // Returns nullopt for text that the strict parse refuses and for values outside least to most,
    // both bounds included: with 0 and 10, 10 passes and 11 fails.
    for (const auto& c : cases) EXPECT_EQ(Read_Whole(c.text, c.least, c.most), c.value) << c.text;
}

// In the canonical form a bare leading point gets a 0 (.5 gives 0.5), and a plus sign and a
// trailing point are dropped (+2. gives 2). Trailing zeros are kept (-3.50). Commas, exponents,
// quotes and a blank after the sign are refused.
TEST(Text, DecimalNumbersComeBackCanonical) {
    struct Case {
        const char* text;
        bool ok;
        const char* value;
    } cases[] = {
        {"0.001", true, "0.001"}, {"12", true, "12"},     {"-3.50", true, "-3.50"}, {".5", true, "0.5"},
        {"+2.", true, "2"},       {"", false, ""},        {".", false, ""},         {"1.2.3", false, ""},
        {"1,5", false, ""},       {"1e-3", false, ""},    {"5'", false, ""},        {"- 1", false, ""},
    };
    for (const auto& c : cases) {
        std::string value;
        EXPECT_EQ(Parse_Decimal(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// Against a column's shape: digits before the point and decimals after it, zeros aside.
TEST(Text, DecimalNumbersFitTheirShape) {
    // A shape of {5, 2} holds five digits, two of them after the point, so three at most before
    // it: 1234.5 is refused, and so is 0.125 with three decimals. Leading and trailing zeros do
    // not count, so 00123.450 fits as 123.45, and -0.00 comes back without its sign. Any_Decimal
    // still caps the digit count: one more nine is refused.
    struct Case {
        const char* text;
        Decimal_Shape shape;
        const char* value;  // nullptr: refused
    } cases[] = {
        {"123.45", {5, 2}, "123.45"}, {"1234.5", {5, 2}, nullptr},   {"0.125", {5, 2}, nullptr},
        {"00123.450", {5, 2}, "123.45"}, {"-0.00", {5, 2}, "0.00"}, {"7", {5, 0}, "7"},
        {"7.0", {5, 0}, "7"},         {"7.5", {5, 0}, nullptr},      {"1E+2", Any_Decimal, nullptr},
        {"99999999999999999999999999999999999", Any_Decimal, "99999999999999999999999999999999999"},
        {"999999999999999999999999999999999999", Any_Decimal, nullptr},
    };
    for (const auto& c : cases) {
        std::string value;
        EXPECT_EQ(Parse_Decimal(c.text, value, c.shape), c.value != nullptr) << c.text;
        if (c.value) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// The form with blanks before the number and an exponent: the number it names, exactly, against
// the shape; the plain form still takes neither.
TEST(Text, DecimalNumbersWithAnExponentAreTheDecimalTheyName) {
    // With Number_Form::Exponent, leading spaces and tabs and an e or E exponent are taken, and
    // the value is written without one: 2.5e-1 gives 0.25. Against {20, 8}, 1e-8 fits eight
    // decimals but 1e-9 does not, and 1e12 needs thirteen integer digits where twelve are left.
    // Trailing blanks, a newline, a second exponent and huge exponents are refused.
    struct Case {
        const char* text;
        Decimal_Shape shape;
        const char* value;  // nullptr: refused
    } cases[] = {
        {"1e2", {20, 8}, "100"},          {"1E2", {20, 8}, "100"},          {" 2.5", {20, 8}, "2.5"},
        {"\t \t25", {20, 8}, "25"},       {"2.5e-1", {20, 8}, "0.25"},      {"-1.5e+2", {20, 8}, "-150"},
        {"+.5E1", {20, 8}, "5"},          {"12.5e0", {20, 8}, "12.5"},      {"0.0001e4", {20, 8}, "1"},
        {"1e-8", {20, 8}, "0.00000001"},  {"1e-9", {20, 8}, nullptr},       {"1e12", {20, 8}, nullptr},
        {"9.99999999999e11", {20, 8}, "999999999999"},                      {"0e99999", {20, 8}, "0"},
        {"1e1001", Any_Decimal, nullptr}, {"1e-99999999999999999999", Any_Decimal, nullptr},
        {"1e", {20, 8}, nullptr},         {"e1", {20, 8}, nullptr},         {"1e+", {20, 8}, nullptr},
        {"1e2.5", {20, 8}, nullptr},      {"1e2 ", {20, 8}, nullptr},       {"1 e2", {20, 8}, nullptr},
        {"1e2e3", {20, 8}, nullptr},      {" ", {20, 8}, nullptr},          {"", {20, 8}, nullptr},
        {"- 1", {20, 8}, nullptr},        {"\n1", {20, 8}, nullptr},        {"0x1e2", {20, 8}, nullptr},
    };
    for (const auto& c : cases) {
        std::string value;
        EXPECT_EQ(Parse_Decimal(c.text, value, c.shape, Number_Form::Exponent), c.value != nullptr) << c.text;
        if (c.value) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// Is_Date takes only YYYY-MM-DD for a day that exists, leap days included (2024-02-29 passes,
// 2023-02-29 fails). Is_Date_Time takes that date, one space and hh:mm:ss up to 23:59:59. Neither
// accepts the other's form or a T separator.
TEST(Text, DatesMustExist) {
    struct Case {
        const char* text;
        bool date;
        bool date_time;
    } cases[] = {
        {"2026-12-12", true, false},          {"2024-02-29", true, false},          {"2023-02-29", false, false},
        {"2026-13-01", false, false},         {"2026-04-31", false, false},         {"26-12-12", false, false},
        {"2026-12-12 23:59:59", false, true}, {"2026-12-12 24:00:00", false, false}, {"2026-12-12 10:60:00", false, false},
        {"2026-12-12T10:00:00", false, false}, {"2026-12-12' OR '1", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Is_Date(c.text), c.date) << c.text;
        EXPECT_EQ(Is_Date_Time(c.text), c.date_time) << c.text;
    }
}

// Html_Escape replaces the five markup characters and passes every other byte, high ones included.
// Url_Encode keeps only ASCII letters and digits and writes every other byte as % with two
// upper-case hex digits, -, _, . and ~ included.
TEST(Text, EscapingForHtmlAndUrls) {
    EXPECT_EQ(Html_Escape("<a href=\"x\">Tom & Jerry's</a>"),
              "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;");
    EXPECT_EQ(Html_Escape("plain \x99 text"), "plain \x99 text");
    EXPECT_EQ(Url_Encode("a b/c?d=e&f"), "a%20b%2Fc%3Fd%3De%26f");
    EXPECT_EQ(Url_Encode("AZaz09"), "AZaz09");
    EXPECT_EQ(Url_Encode(std::string("\x00\xff-_.~", 6)), "%00%FF%2D%5F%2E%7E");
}

// Cut keeps the first 255 bytes by default, or the count it is given, and returns shorter text
// unchanged.
TEST(Text, CutKeepsTheFirstBytes) {
    EXPECT_EQ(Cut(std::string(300, 'x')).size(), 255u);
    EXPECT_EQ(Cut("short"), "short");
    EXPECT_EQ(Cut("abcdef", 3), "abc");
}
