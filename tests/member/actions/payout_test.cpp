// Payout requests: the amount against the member's minimum and cash, and the cash taken with
// the request stored, or nothing.
#include <gtest/gtest.h>

#include "actions_site.h"

using namespace kivo_test;

// Checks every payout amount against Alice's 25 in cash and the minimum that applies to her type.
TEST(Payout_Request, AmountsMinimumsAndTypes) {
    Action_Site site;
    struct Case {
        const char* what;
        // A case that sets only the amount keeps these defaults and an empty cash_left, so it
        // expects a refusal.
        std::string payout, type = "default", member = "Alice";
        std::string cash_left;  // "" when nothing may change
        // Written into Minimum_Payout before each request; "ten" checks a minimum that is not a
        // number.
        std::string minimum = "10";
    } cases[] = {
        {"zero", "0"},
        {"below zero", "-5"},
        {"letters", "abc"},
        {"empty", ""},
        {"an exponent", "1e1"},
        {"a blank before", " 12"},
        {"more than cents", "10.001"},
        {"a cent below the minimum", "9.99"},
        {"the minimum", "10", "default", "Alice", "15.00000000"},
        {"all his cash", "25", "default", "Alice", "0.00000000"},
        {"a cent above his cash", "25.01"},
        {"dollars and cents", "12.5", "default", "Alice", "12.50000000"},
        {"a trailing point", "12.", "default", "Alice", "13.00000000"},
        {"the default type in other letters", "10", "DeFault", "Alice", "15.00000000"},
        {"the minimum of his own type", "5", "Gold", "Alice", "20.00000000"},
        {"below the minimum of his own type", "4.99", "Gold"},
        {"a type without its row", "10", "Ghost"},
        {"a type without a minimum", "10", "Free"},
        {"a minimum that is no number", "10", "default", "Alice", "", "ten"},
        {"a suspended member", "10", "default", "Sus", "40.00000000"},
        {"a member never activated", "10", "default", "Newbie", "40.00000000"},
    };
    for (const auto& c : cases) {
        // Resets before each case: Alice holds 25 and every other member 50, every member gets the
        // case's type, no requests exist, and the case's minimum is set. The expectations show the
        // Gold type with its own minimum of 5 (5 accepted, 4.99 refused) and a case-insensitive
        // "DeFault".
        site.Database.Execute("UPDATE KIVO_Members SET Cash=IF(Username='Alice',25,50), User_Type='" + c.type +
                              "'; DELETE FROM KIVO_Requested_Payouts; UPDATE KIVO_Default_Config SET Val='" +
                              c.minimum + "' WHERE Opt='Minimum_Payout'");
        std::string before = site.Value("SELECT Cash FROM KIVO_Members WHERE Username='" + c.member + "'");
        // Alice logs in with pw1, Sus with pw4, and anyone else (Newbie) with pw5.
        std::string password = c.member == "Alice" ? "pw1" : c.member == "Sus" ? "pw4" : "pw5";
        // The payout type holds both kinds of quote; the expected row keeps it verbatim.
        auto response = site.Post("kivopayout.cgi", {{"payout", c.payout}, {"type", "Pay'Pal \"fast\""}},
                                  Member_Login(c.member, "", password));
        // Accepted and refused requests alike send the browser to the member page.
        EXPECT_EQ(Location_Of(response), Member_Page) << c.what;
        std::string cash = site.Value("SELECT Cash FROM KIVO_Members WHERE Username='" + c.member + "'");
        // Date=CURDATE() reads "1" when the request is dated today, and IFNULL shows a missing
        // Mass_File as "none".
        auto rows = site.Database.Query("SELECT User,Amount,Date=CURDATE(),Payout_Type,IFNULL(Mass_File,'none'),Status "
                                        "FROM KIVO_Requested_Payouts");
        if (c.cash_left.empty()) {
            EXPECT_EQ(cash, before) << c.what;
            EXPECT_TRUE(rows.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(cash, c.cash_left) << c.what;
        ASSERT_EQ(rows.size(), 1u) << c.what;
        // The row records what was taken, never the amount as typed.
        std::string taken = site.Value("SELECT " + before + "-" + c.cash_left);
        EXPECT_EQ(rows[0], (std::vector<std::string>{c.member, taken, "1", "Pay'Pal \"fast\"", "none", "0"})) << c.what;
    }
}

// An amount is taken only as the balance keeps it: never capped to the column, never rounded.
TEST(Payout_Request, AmountsTheBalanceCannotHoldAreRefused) {
    Action_Site site;
    struct Case {
        const char* what;
        std::string payout;
        std::string cash_left;  // "" when nothing may change
    } cases[] = {
        {"the largest amount a balance holds", "999999999999.99", "0.00999999"},
        {"a cent more", "1000000000000.00", ""},
        {"a decimal beyond the cents", "999999999999.999", ""},
    };
    for (const auto& c : cases) {
        // 999999999999.99999999 fills the balance's twelve integer digits and eight decimals.
        // Taking 999999999999.99 from it leaves 0.00999999.
        site.Database.Execute("UPDATE KIVO_Members SET Cash=999999999999.99999999 WHERE Username='Alice';"
                              "DELETE FROM KIVO_Requested_Payouts");
        site.Post("kivopayout.cgi", {{"payout", c.payout}, {"type", "Check"}}, Member_Login("Alice", "", "pw1"));
        EXPECT_EQ(site.Value("SELECT Cash FROM KIVO_Members WHERE Username='Alice'"),
                  c.cash_left.empty() ? "999999999999.99999999" : c.cash_left)
            << c.what;
        // SUM over no rows is NULL, shown as 'none'. An accepted amount is stored with eight
        // decimals, so "999999999999.99" becomes "999999999999.99000000".
        EXPECT_EQ(site.Value("SELECT IFNULL(SUM(Amount),'none') FROM KIVO_Requested_Payouts"),
                  c.cash_left.empty() ? "none" : c.payout + "000000")
            << c.what;
    }
}

// A login by e-mail records the member's stored name in the request.
TEST(Payout_Request, RecordsTheStoredNameAfterALoginByEMail) {
    Action_Site site;
    site.Database.Execute("UPDATE KIVO_Default_Config SET Val='1' WHERE Opt='User_Login_With_EMail'");
    // The e-mail is given in capitals; the stored request still names "Alice", showing the match
    // ignores letter case.
    site.Post("kivopayout.cgi", {{"payout", "10"}, {"type", "Check"}}, Member_Login("", "ALICE@example.com", "pw1"));
    EXPECT_EQ(site.Value("SELECT CONCAT(User,' ',Amount) FROM KIVO_Requested_Payouts"), "Alice 10.00000000");
}
