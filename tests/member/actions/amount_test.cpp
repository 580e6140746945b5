// Amounts typed by members and read from settings: exact, or refused.
#include <gtest/gtest.h>

#include "kivo/member/amount.h"

// Each case gives the text, the fractional digits allowed, whether it parses, the units it yields
// (eight decimals, so "12.5" is 1250000000) and how Amount_Text writes them back, without trailing
// zeros, leading zeros or a plus sign.
TEST(Amount, ParsedExactlyOrRefused) {
    struct Case {
        const char* text;
        int decimals;
        bool ok;
        long long units;
        const char* written;
    } cases[] = {
        {"12.5", 2, true, 1250000000, "12.5"},
        {"0.01", 2, true, 1000000, "0.01"},
        {"10", 2, true, 1000000000, "10"},
        {"12.", 2, true, 1200000000, "12"},
        {".5", 2, true, 50000000, "0.5"},
        {"-3", 8, true, -300000000, "-3"},
        {"+3", 8, true, 300000000, "3"},
        {"0.00000001", 8, true, 1, "0.00000001"},
        {"9999999999.99", 2, true, 999999999999000000, "9999999999.99"},
        {"0000000000012", 8, true, 1200000000, "12"},
        {"10.001", 2, false, 0, ""},
        {"0.000000001", 8, false, 0, ""},
        {"10000000000", 8, false, 0, ""},
        {"", 8, false, 0, ""},
        {".", 8, false, 0, ""},
        {"-", 8, false, 0, ""},
        {"1e3", 8, false, 0, ""},
        {" 1", 8, false, 0, ""},
        {"1 ", 8, false, 0, ""},
        {"1,5", 8, false, 0, ""},
        {"1.2.3", 8, false, 0, ""},
        {"0x10", 8, false, 0, ""},
        {"--1", 8, false, 0, ""},
    };
    // A refused case skips the value checks, so what Parse_Amount leaves in units after a failure
    // is never tested.
    for (const auto& c : cases) {
        long long units = 0;
        EXPECT_EQ(kivo::Parse_Amount(c.text, units, c.decimals), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(units, c.units) << c.text;
        EXPECT_EQ(kivo::Amount_Text(units), c.written) << c.text;
    }
}

// Quotients round to the nearest whole and ties go to the even neighbour: 10/4 is 2.5 and gives 2,
// 14/4 is 3.5 and gives 4, and 1000000/2000000 is 0.5 and gives 0.
TEST(Amount, DividedWithHalvesToEven) {
    struct Case {
        long long units, divisor, quotient;
    } cases[] = {{10, 4, 2}, {14, 4, 4}, {6, 4, 2}, {7, 4, 2}, {9, 4, 2}, {1000000, 100000, 10}, {1000000, 2000000, 0},
                 {1000000, 5000000, 0}, {3, 2, 2}, {5, 2, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(kivo::Divide_Half_Even(c.units, c.divisor), c.quotient) << c.units << "/" << c.divisor;
}
