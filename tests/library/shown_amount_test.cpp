/*
 * Checks that Shown_Amount trims trailing zeros only past the second decimal of a plain signed
 * decimal: 0.00123400 becomes 0.001234 and 120.000 becomes 120.00. Any other text comes back
 * unchanged, such as 2.5, .500, 1e5 or 5.000 followed by a space.
 */
#include <gtest/gtest.h>

#include "kivo/shown_amount.h"

using namespace kivo;

TEST(Shown_Amount, ZerosPastTheSecondDecimalGoAndNothingElseChanges) {
    struct Case {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"3.00000000", "3.00"},   {"0.05000000", "0.05"}, {"0.00123400", "0.001234"}, {"-2.50000000", "-2.50"},
        {"120.000", "120.00"},    {"1.23456789", "1.23456789"}, {"10.10", "10.10"}, {"2.5", "2.5"},
        {"3", "3"},               {"", ""},               {"abc", "abc"},             {"1e5", "1e5"},
        {"1.2.300", "1.2.300"},   {".500", ".500"},       {"-", "-"},                 {"5.000 ", "5.000 "},
    };
    for (const Case& c : cases) EXPECT_EQ(Shown_Amount(c.stored), c.shown) << c.stored;
}
