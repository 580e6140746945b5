// Money as the columns keep it: parsed exactly against its column, or refused; and the money
// columns as the setup script really makes them.
#include <gtest/gtest.h>

#include "harness.h"
#include "kivo/money.h"

using namespace kivo;

namespace {

// Amounts are compared as decimal text, so expectations read as column values and failure messages
// show the amount rather than the raw units.
std::string Text(Amount units) { return Amount_Text(units); }

}  // namespace

// The cases cover a sign, digits missing on either side of the point, leading and trailing zeros,
// each column's largest value, one unit past it, one decimal beyond its scale, and strings that
// are not plain decimals.
TEST(Money, ParsedExactlyAgainstTheColumnOrRefused) {
    struct Case {
        const char* text;
        // A shape carries a digit count and a decimal count, which are checked against the schema
        // at the end of this file.
        Decimal_Shape column;
        const char* written;  // nullptr: refused
    } cases[] = {
        {"12.5", Payout_Amount, "12.5"},
        {"0.01", Payout_Amount, "0.01"},
        {"12.", Payout_Amount, "12"},
        {".5", Payout_Amount, "0.5"},
        {"-3", Balance_Column, "-3"},
        {"+3", Balance_Column, "3"},
        {"0000000000012", Balance_Column, "12"},
        {"1.50000000000", Product_Price_Column, "1.5"},  // zeros after the last decimal change nothing
        // The largest value each column holds, one unit of its last decimal more, one decimal too many.
        {"999999999999.99999999", Balance_Column, "999999999999.99999999"},
        {"1000000000000", Balance_Column, nullptr},
        {"0.00000001", Balance_Column, "0.00000001"},
        {"0.000000005", Balance_Column, nullptr},
        {"9999999999.999999", Commission_Column, "9999999999.999999"},
        {"10000000000", Commission_Column, nullptr},
        {"0.0000001", Commission_Column, nullptr},
        {"9999999999.99", Product_Price_Column, "9999999999.99"},
        {"10000000000.00", Product_Price_Column, nullptr},
        {"0.333", Product_Price_Column, nullptr},
        {"9999.999", Percent_Fee_Column, "9999.999"},
        {"10000", Percent_Fee_Column, nullptr},
        {"-999999999999.99", Cash_Book_Column, "-999999999999.99"},
        {"99999999999999", Cash_Book_Column, nullptr},
        // Not numbers at all.
        {"", Balance_Column, nullptr},
        {".", Balance_Column, nullptr},
        {"-", Balance_Column, nullptr},
        {"1e3", Balance_Column, nullptr},
        {" 1", Balance_Column, nullptr},
        {"1 ", Balance_Column, nullptr},
        {"1,5", Balance_Column, nullptr},
        {"1.2.3", Balance_Column, nullptr},
        {"0x10", Balance_Column, nullptr},
        {"--1", Balance_Column, nullptr},
    };
    for (const auto& c : cases) {
        // Seven units print as 0.00000007, a value none of these texts parse to, so it shows
        // whether a refusal left the output untouched.
        Amount units = 7;
        bool ok = Parse_Amount(c.text, units, c.column);
        EXPECT_EQ(ok, c.written != nullptr) << c.text;
        // Accepted text prints back in plain form: "+3" gives "3", "12." gives "12", ".5" gives
        // "0.5", and trailing decimal zeros are dropped.
        EXPECT_EQ(Text(units), c.written ? c.written : "0.00000007") << c.text;
    }
}

// The forms whose number test takes an exponent: the amount it names, checked as any other.
TEST(Money, AnExponentNamesTheAmountItIsCheckedAs) {
    struct Case {
        const char* text;
        Decimal_Shape column;
        const char* written;  // nullptr: refused
    } cases[] = {
        {"1e2", Type_Amount_Column, "100"},        {" 1.5E+3", Type_Amount_Column, "1500"},
        {"1e-4", Type_Amount_Column, "0.0001"},    {"1e-5", Type_Amount_Column, nullptr},
        {"1e-8", Balance_Column, "0.00000001"},    {"1e-9", Balance_Column, nullptr},
        {"1e10", Type_Amount_Column, nullptr},     {"9.9999999999999e9", Type_Amount_Column, "9999999999.9999"},
        {"1e", Type_Amount_Column, nullptr},
    };
    for (const auto& c : cases) {
        Amount units = 7;
        // Number_Form::Exponent also accepts a leading blank, which the plain form refuses. "1e-4"
        // fits four decimals and "1e-5" does not; "9.9999999999999e9" is exactly 9999999999.9999,
        // while "1e10" has one integer digit too many.
        EXPECT_EQ(Parse_Amount(c.text, units, c.column, Number_Form::Exponent), c.written != nullptr) << c.text;
        EXPECT_EQ(Text(units), c.written ? c.written : "0.00000007") << c.text;
    }
}

// A computed amount (a price times a quantity, points times their value) fits or is refused whole.
TEST(Money, ComputedAmountsFitTheirColumnExactly) {
    // A computed amount fits only if it is within the column's digits and has no units below its
    // last decimal.
    struct Case {
        Amount units;
        Decimal_Shape column;
        bool fits;
    } cases[] = {
        {Amount(99999999999999) * 1000000, Cash_Book_Column, true},      // 999,999,999,999.99
        {Amount(99999999999999) * 1000000 + 1000000, Cash_Book_Column, false},
        {Amount(1) * 1000000, Cash_Book_Column, true},                    // 0.01
        {Amount(1) * 100000, Cash_Book_Column, false},                    // 0.001
        {-Amount(5) * Amount_Unit, Cash_Book_Column, true},
        {Amount(999999999999) * 1000000 * 1000000 * 1000, Balance_Column, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Amount_Fits(c.units, c.column), c.fits) << Text(c.units);
}

TEST(Money, DividedWithHalvesToEven) {
    // Quotients are taken on raw units, and an exact half rounds to the even neighbour: 10/4 = 2.5
    // gives 2, 14/4 = 3.5 gives 4, 5/2 = 2.5 gives 2. Other fractions round to nearest: 7/4 = 1.75
    // gives 2, and 1000000/5000000 = 0.2 gives 0.
    struct Case {
        Amount units, divisor, quotient;
    } cases[] = {{10, 4, 2}, {14, 4, 4}, {6, 4, 2}, {7, 4, 2}, {9, 4, 2}, {1000000, 100000, 10}, {1000000, 2000000, 0},
                 {1000000, 5000000, 0}, {3, 2, 2}, {5, 2, 2}};
    for (const auto& c : cases) EXPECT_EQ(Text(Divide_Half_Even(c.units, c.divisor)), Text(c.quotient));
}

// The shapes the programs check against are those the setup script gives the columns.
TEST(Money, ColumnShapesAreTheSchemas) {
    struct Case {
        const char* table;
        const char* column;
        Decimal_Shape shape;
    } cases[] = {
        {"KIVO_Members", "Cash", Balance_Column},
        {"KIVO_Members", "Points", Balance_Column},
        {"KIVO_Advertisers", "Cash", Balance_Column},
        {"KIVO_Creditings", "Amount", Balance_Column},
        {"KIVO_Requested_Payouts", "Amount", Balance_Column},
        {"KIVO_Shopping_Box", "Price", Balance_Column},
        {"KIVO_PTC_Campaigns", "Comission", Commission_Column},
        {"KIVO_PTC_Campaigns", "Aff_Site_Click_Comission", Commission_Column},
        {"KIVO_PTC_Campaigns", "Aff_Site_Expo_Comission", Commission_Column},
        {"KIVO_PTR_Campaigns", "Comission", Commission_Column},
        {"KIVO_PTS_Campaigns", "Comission", Commission_Column},
        {"KIVO_Membership_Types", "Price", Type_Amount_Column},
        {"KIVO_Membership_Types", "Extra_Comission_for_Members", Type_Amount_Column},
        {"KIVO_Membership_Types", "Extra_Comission_for_Advertisers", Type_Amount_Column},
        {"KIVO_Membership_Types", "Minimum_Payout", Type_Amount_Column},
        {"KIVO_Advertising_Types", "Cash_Spent", Type_Amount_Column},
        {"KIVO_Advertising_Types", "Extra_Comission", Type_Amount_Column},
        {"KIVO_Advertising_Types", "Discounting", Discount_Column},
        {"KIVO_Products_Info", "Price", Product_Price_Column},
        {"KIVO_Cash_Inflow", "Value", Cash_Book_Column},
        {"KIVO_Cash_Outflow", "Value", Cash_Book_Column},
        {"KIVO_Payout_Mass_Files", "Fixed_Fee", Fixed_Fee_Column},
        {"KIVO_Payout_Mass_Files", "Percent_Fee", Percent_Fee_Column},
    };
    for (const auto& c : cases) {
        // Reads the precision and scale the kivo_template schema gives the column; the filter on
        // DATA_TYPE makes a column of another type return no row.
        kivo_test::Rows rows = kivo_test::Query(
            "kivo_template", std::string("SELECT NUMERIC_PRECISION,NUMERIC_SCALE FROM information_schema.COLUMNS WHERE "
                                         "TABLE_SCHEMA='kivo_template' AND TABLE_NAME='") + c.table +
                                 "' AND COLUMN_NAME='" + c.column + "' AND DATA_TYPE='decimal'");
        // Exactly one row is required, so a misspelled table or column, or a non-decimal type,
        // stops the case here.
        ASSERT_EQ(rows.size(), 1u) << c.table << "." << c.column;
        // NUMERIC_PRECISION must equal the shape's Digits and NUMERIC_SCALE its Decimals, both
        // compared as text.
        EXPECT_EQ(rows[0][0], std::to_string(c.shape.Digits)) << c.table << "." << c.column;
        EXPECT_EQ(rows[0][1], std::to_string(c.shape.Decimals)) << c.table << "." << c.column;
    }
}
