// Upgrades and points to cash: the price or the points leave the balance once, in the statement
// that changes the type or the cash, and only while the balance covers them.
#include <gtest/gtest.h>

#include "actions_site.h"

using namespace kivo_test;

// Gold costs 30 in cash and Platinum 500 in points, so the charge comes from the column the type's
// price names: 50 cash buys Gold and leaves 20, and 500 points buy Platinum without touching cash.
// A lower-case "gold" still finds the Gold row and stores its spelling.
TEST(Membership_Upgrade, TypesPricesAndBalances) {
    Action_Site site;
    struct Case {
        const char* what;
        std::string wanted, present, cash, points;
        std::string after;  // type|cash|points afterwards; "" when nothing may change
    } cases[] = {
        {"cash that covers the price", "Gold", "default", "50", "0", "Gold|20.00000000|0.00000000"},
        {"a cent too little", "Gold", "default", "29.99", "0", ""},
        {"the price exactly", "Gold", "default", "30", "0", "Gold|0.00000000|0.00000000"},
        {"points too few", "Platinum", "default", "1000", "400", ""},
        {"points that cover the price", "Platinum", "Gold", "0", "500", "Platinum|0.00000000|0.00000000"},
        {"the type he holds", "Gold", "Gold", "100", "0", ""},
        {"the type's stored name", "gold", "default", "30", "0", "Gold|0.00000000|0.00000000"},
        {"a free type", "Free", "default", "0", "0", "Free|0.00000000|0.00000000"},
        {"an unknown type", "Ghost", "default", "100", "0", ""},
        {"a price that is no number", "Broken", "default", "100", "0", ""},
        {"no type", "", "default", "100", "0", ""},
    };
    // All cases share one site, and each first resets Alice's type, cash and points, so no case
    // depends on what an earlier one left.
    for (const auto& c : cases) {
        site.Database.Execute("UPDATE KIVO_Members SET User_Type='" + c.present + "',Cash=" + c.cash + ",Points=" +
                              c.points + " WHERE Username='Alice'");
        // Cash and points read back with eight decimals, which is why the expected rows spell out
        // 20.00000000.
        std::string state = "SELECT CONCAT_WS('|',User_Type,Cash,Points) FROM KIVO_Members WHERE Username='Alice'";
        std::string before = site.Value(state);
        // Alice logs in by name with an empty email, since Add_Action_Data turns email login off.
        auto response = site.Post("kivoupgrade.cgi", {{"type", c.wanted}}, Member_Login("Alice", "", "pw1"));
        EXPECT_EQ(Location_Of(response), Member_Page) << c.what;
        // A refused upgrade must leave the row exactly as read before, so a type changed without
        // its price taken, or the reverse, fails here.
        EXPECT_EQ(site.Value(state), c.after.empty() ? before : c.after) << c.what;
    }
}

// Points and their cash as the balances keep them: a number or a value beyond the columns
// converts nothing, and a cash the balance cannot hold fails the change whole.
TEST(Points_To_Cash, AmountsTheBalancesCannotHoldConvertNothing) {
    // The cases probe balances of twelve whole digits and eight decimals: 999999999999 points at
    // 0.001 make 999999999.999 cash, while cash 999999999995 plus 10 would need thirteen digits,
    // so neither cash nor points move.
    Action_Site site;
    struct Case {
        const char* what;
        std::string points, point_value, cash, held;
        std::string after;  // cash|points afterwards; "" when nothing may change
    } cases[] = {
        {"the most points a balance holds", "999999999999", "0.001", "0", "999999999999",
         "999999999.99900000|0.00000000"},
        {"a point more", "1000000000000", "0.001", "0", "999999999999.99999999", ""},
        {"a decimal beyond the balance", "10.000000001", "0.001", "0", "500", ""},
        {"a point value beyond the balance's decimals", "1000000000", "0.000000001", "0", "1000000000", ""},
        {"a cash past the balance's digits", "10", "1", "999999999995", "500", ""},
        {"the largest cash a balance holds", "4", "1", "999999999995.99999999", "500",
         "999999999999.99999999|496.00000000"},
    };
    // The largest case lands exactly on 999999999999.99999999 after 4 points at 1 and leaves 496
    // points; a point value of 0.000000001 is refused even though a billion such points make
    // exactly 1.
    for (const auto& c : cases) {
        site.Database.Execute("UPDATE KIVO_Members SET Cash=" + c.cash + ",Points=" + c.held + " WHERE Username='Alice';"
                              "UPDATE KIVO_Default_Config SET Val='" + c.point_value + "' WHERE Opt='Point_Value'");
        std::string state = "SELECT CONCAT_WS('|',Cash,Points) FROM KIVO_Members WHERE Username='Alice'";
        std::string before = site.Value(state);
        site.Post("kivoconvert.cgi", {{"points", c.points}}, Member_Login("Alice", "", "pw1"));
        EXPECT_EQ(site.Value(state), c.after.empty() ? before : c.after) << c.what;
    }
}

// The fewest points follow from a cent divided by the point value, rounded half to even:
// 0.01/0.001 is 10, so 9 is refused; 0.01/0.004 is 2.5, rounding to 2, so 2 convert and 1 does
// not; 0.01/0.05 is 0.2, rounding to 0, so a single point converts.
TEST(Points_To_Cash, WholePointsWorthACentAtLeast) {
    Action_Site site;
    struct Case {
        const char* what;
        std::string points, point_value, held;
        std::string after;  // cash|points afterwards; "" when nothing may change
    } cases[] = {
        {"below the smallest number", "9", "0.001", "500", ""},
        {"the smallest number", "10", "0.001", "500", "25.01000000|490.00000000"},
        {"a half that rounds down to even", "2", "0.004", "500", "25.00800000|498.00000000"},
        {"below a rounded smallest number", "1", "0.004", "500", ""},
        {"a smallest number that rounds to none", "1", "0.05", "500", "25.05000000|499.00000000"},
        {"all his points", "500", "0.001", "500", "25.50000000|0.00000000"},
        {"more than he holds", "10", "0.001", "7", ""},
        {"a fraction", "2.5", "0.001", "500", ""},
        {"below zero", "-3", "0.001", "500", ""},
        {"empty", "", "0.001", "500", ""},
        {"letters", "ten", "0.001", "500", ""},
        {"a whole number with a point", "10.0", "0.001", "500", "25.01000000|490.00000000"},
        {"a point value of zero", "10", "0", "500", ""},
        {"a point value that is no number", "10", "abc", "500", ""},
        {"no point value", "10", "", "500", ""},
    };
    // Cash is reset to 25 in each case, so every expected row is 25 plus the converted value, and
    // the point value is written per case, even when empty or not a number.
    for (const auto& c : cases) {
        site.Database.Execute("UPDATE KIVO_Members SET Cash=25,Points=" + c.held + " WHERE Username='Alice';"
                              "UPDATE KIVO_Default_Config SET Val='" + c.point_value + "' WHERE Opt='Point_Value'");
        std::string state = "SELECT CONCAT_WS('|',Cash,Points) FROM KIVO_Members WHERE Username='Alice'";
        std::string before = site.Value(state);
        auto response = site.Post("kivoconvert.cgi", {{"points", c.points}}, Member_Login("Alice", "", "pw1"));
        EXPECT_EQ(Location_Of(response), Member_Page) << c.what;
        EXPECT_EQ(site.Value(state), c.after.empty() ? before : c.after) << c.what;
    }
}
