// Credits and debits by hand, and the report on one member.
#include <gtest/gtest.h>

#include <thread>

#include "accounts_fixture.h"

using namespace kivo_test;

namespace {

// Builds the form that credits or debits one member: CREDIT_OR_DEBIT picks the direction and TYPE
// picks the balance column. Every value is passed as typed, so the refusal cases can send
// malformed ones.
Form Credit(const std::string& user, const std::string& sign, const std::string& value, const std::string& type) {
    return {{"CREDIT_USER", "YES"}, {"USER", user}, {"CREDIT_OR_DEBIT", sign}, {"VALUE", value}, {"TYPE", type}};
}

}  // namespace

TEST(MemberCredits, CreditsAndDebitsMoveTheBalanceWithOneLogRow) {
    Accounts_Console page;
    // Ann is added once, so each case starts from the balances the previous case left. For
    // example, Cash goes from 10 to 7.5 after the first debit of 2.5.
    Add_Member(page.Db(), "ann", "", {}, "Cash=10, Points=5");
    struct Case {
        Form Fields;
        std::string Cash, Points, Log;  // the log: Credit_Type|Amount|Amount_Type|Source|Level
    };
    // In these rows a sign of - logs Credit_Type 1 and + logs 0, Cash logs Amount_Type 0 and
    // Points logs 1, and Source 3 and Level 0 appear in every row. The last case takes Points from
    // 8 to 8 - 999999999999.99999999 = -999999999991.99999999. The "ANN" case still credits ann.
    for (const Case& c : std::vector<Case>{
             {Credit("ann", "-", "2.5", "Cash"), "7.50000000", "5.00000000", "1|2.50000000|0|3|0"},
             {Credit("ann", "+", "3", "Points"), "7.50000000", "8.00000000", "0|3.00000000|1|3|0"},
             // Debits may go below zero.
             {Credit("ann", "-", "20", "Cash"), "-12.50000000", "8.00000000", "1|20.00000000|0|3|0"},
             {Credit("ANN", "+", "0.5", "Cash"), "-12.00000000", "8.00000000", "0|0.50000000|0|3|0"},
             // The largest credit the column keeps, exactly.
             {Credit("ann", "-", "999999999999.99999999", "Points"), "-12.00000000", "-999999999991.99999999",
              "1|999999999999.99999999|1|3|0"},
         }) {
        // Emptying the log lets the single-value query and the count below see only the row this
        // post writes.
        page.Execute("DELETE FROM KIVO_Creditings");
        auto body = page.Post("kivo08.cgi", c.Fields).Body;
        EXPECT_EQ(page.Value("SELECT CONCAT(Cash,' ',Points) FROM KIVO_Members"), c.Cash + " " + c.Points);
        EXPECT_EQ(page.Value("SELECT CONCAT(Credit_Type,'|',Amount,'|',Amount_Type,'|',Source,'|',Level) FROM KIVO_Creditings"),
                  c.Log);
        // The row's Credit_Time must fall within the last minute, so it is stamped at the time of
        // the post.
        EXPECT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_Creditings WHERE Credit_Time > NOW() - INTERVAL 1 MINUTE"), "1");
        // The page echoes the INSERT it ran on a line of its own. On failure the start of the body
        // is printed.
        EXPECT_TRUE(Contains(body, "\nINSERT INTO KIVO_Creditings")) << body.substr(0, 2000);
    }
}

TEST(MemberCredits, RefusedCreditsChangeNothing) {
    Accounts_Console page;
    Add_Member(page.Db(), "ann", "", {}, "Cash=10");
    // One checksum is taken before all the cases, so a refusal that leaks any change also fails
    // every case after it.
    std::string before = Checksum_All(page.Db());
    struct Case {
        Form Fields;
        std::string Message;
    };
    // Messages are matched as substrings. The 999999999999.99999999 Cash credit passes the number
    // check but would carry ann's 10 past the column, so it fails at the member's update instead.
    for (const Case& c : std::vector<Case>{
             {Credit("nobody", "+", "1", "Cash"), "The user nobody could not be credited."},
             {Credit("' OR '1'='1", "+", "1", "Cash"), "could not be credited."},
             {Credit("ann", "+", "", "Cash"), "is not a number above 0."},
             {Credit("ann", "+", "0", "Cash"), "is not a number above 0."},
             {Credit("ann", "+", "-1", "Cash"), "is not a number above 0."},
             {Credit("ann", "+", "1 WHERE 1=1; --", "Cash"), "is not a number above 0."},
             {Credit("ann", "+", "1e3", "Cash"), "is not a number above 0."},
             // Beyond what the balance column keeps: a unit of its last decimal more, a decimal more,
             // and a credit that fits but would carry the balance past the column.
             {Credit("ann", "+", "1000000000000", "Cash"), "is not a number above 0."},
             {Credit("ann", "+", "0.000000005", "Points"), "is not a number above 0."},
             {Credit("ann", "+", "999999999999.99999999", "Cash"), "The user ann could not be credited."},
             {Credit("ann", "*", "2", "Cash"), "The credit needs + or -."},
             {Credit("ann", "+", "1", "Password"), "The credit needs Cash or Points."},
             {Credit("ann", "+", "1", "Cash=Cash+100,Points"), "The credit needs Cash or Points."},
         }) {
        auto body = page.Post("kivo08.cgi", c.Fields).Body;
        EXPECT_TRUE(Contains(body, c.Message)) << c.Message;
        // The encoded form is printed on failure to tell the cases apart.
        EXPECT_EQ(Checksum_All(page.Db()), before) << Encode(c.Fields);
    }
}

// Both sides credit through the same code: neither loses nor doubles a parallel credit, and only
// the members' credits are logged.
TEST(MemberCredits, FiftyParallelCreditsAddUpExactly) {
    // Balance reads the credited side's cash. Log is the expected count and sum of log rows. The
    // advertiser side writes none, which reads as "0 NULL" through IFNULL.
    struct Case {
        const char* Side;
        const char* Page;
        Form Fields;
        const char* Balance;
        const char* Log;
    } cases[] = {
        {"member", "kivo08.cgi", Credit("ann", "+", "1.00", "Cash"), "SELECT Cash FROM KIVO_Members",
         "50 50.00000000"},
        {"advertiser", "kivo09.cgi",
         {{"CREDIT_ADVERTISER", "YES"}, {"ADVERTISER", "Acme"}, {"CREDIT_OR_DEBIT", "+"}, {"VALUE", "1.00"}},
         "SELECT Cash FROM KIVO_Advertisers", "0 NULL"},
    };
    // Each side gets a fresh console, so its balance and log start empty.
    for (const Case& c : cases) {
        Accounts_Console page;
        Add_Member(page.Db(), "ann");
        page.Execute("INSERT INTO KIVO_Advertisers (Business_Name, E_Mail, Signup_Time, Status) VALUES "
                     "('Acme', 'acme@example.com', NOW(), 1)");
        std::vector<std::thread> threads;
        // The threads share one console and this case by reference, and all are joined before
        // anything is read. Fifty posts of 1.00 must reach exactly 50.00000000 from a zero start.
        for (int i = 0; i < 50; ++i) threads.emplace_back([&] { page.Post(c.Page, c.Fields); });
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(page.Value(c.Balance), "50.00000000") << c.Side;
        EXPECT_EQ(page.Value("SELECT CONCAT_WS(' ',COUNT(*),IFNULL(SUM(Amount),'NULL')) FROM KIVO_Creditings"), c.Log)
            << c.Side;
    }
}

TEST(MemberCredits, ReportShowsEarningsListsDownlineAndUpline) {
    Accounts_Console page;
    // Two levels make both referral lists and a two-step upline.
    Add_Levels(page.Db(), 2);
    Add_Member(page.Db(), "top");
    Add_Member(page.Db(), "ann", "top", {"top", ""}, "Cash=10");
    // The twelve members name kid as referrer before kid is added, so they fill level 2 below ann.
    for (int i = 1; i <= 12; ++i) Add_Member(page.Db(), "l2_" + std::to_string(i), "kid", {"kid", "ann"});
    Add_Member(page.Db(), "kid", "ann", {"ann", "top"});
    page.Post("kivo08.cgi", Credit("ann", "-", "2.5", "Cash"));
    page.Post("kivo08.cgi", Credit("ann", "+", "0.001234", "Points"));
    // Only the first payout has Status 1. The report shows it as done and the other as
    // proccessing.
    page.Execute("INSERT INTO KIVO_Requested_Payouts (User, Amount, Date, Payout_Type, Status) VALUES "
                 "('ann', 4, '2024-01-01', 'PayPal', 1), ('ann', 1, '2024-02-01', 'PayPal', 0)");
    auto body = page.Post("kivo08.cgi", {{"Op", "VIEW_USER_STATS"}, {"USER", "ann"}, {"NUM_OF_USERS_2_TO_SHOW", "10"}}).Body;
    EXPECT_TRUE(Contains(body, "<h3> <em>ann</em> stats: </h3>"));
    EXPECT_TRUE(Contains(body, "Current cash: <b>$ 7.50</b>"));
    // 11.50 matches the current 7.50 plus the done payout of 4; the processing payout of 1 is not
    // added.
    EXPECT_TRUE(Contains(body, "Total earned since signup: <b>$ 11.50</b>"));
    // Amounts without the zeros past their second decimal; the stored ones keep them.
    EXPECT_TRUE(Contains(body, "<font color=\"#FF0000\">2.50</font> cash</td>"));
    EXPECT_TRUE(Contains(body, "<font color=\"#216223\">0.001234</font> points</td>"));
    EXPECT_TRUE(Contains(body, "Current points: <b>0.001234</b>"));
    EXPECT_TRUE(Contains(body, "<td class=\"data\">4.00</td>"));
    // The log keeps eight decimals even where the report trims them.
    EXPECT_EQ(page.Value("SELECT GROUP_CONCAT(Amount ORDER BY ID) FROM KIVO_Creditings"), "2.50000000,0.00123400");
    EXPECT_TRUE(Contains(body, "<td class=\"data\">other</td>\n"));
    EXPECT_TRUE(Contains(body, "<td class=\"data\">self</td>\n"));
    EXPECT_TRUE(Contains(body, "<font color=\"blue\">done</font>"));
    EXPECT_TRUE(Contains(body, ">proccessing</td>"));
    // Level 1 falls back to 3 rows, level 2 shows ten of its twelve.
    std::string level1 = body.substr(body.find("name=\"level_1_referrals\""), body.find("name=\"level_2_referrals\"") - body.find("name=\"level_1_referrals\""));
    std::string level2 = body.substr(body.find("name=\"level_2_referrals\""));
    EXPECT_EQ(Listed_Rows(level1), 1);
    // Level 2 is cut at the upline anchor. NUM_OF_USERS_2_TO_SHOW of 10 caps it below its twelve
    // members.
    EXPECT_EQ(Listed_Rows(level2.substr(0, level2.find("name=\"upline\""))), 10);
    // Ann's upline is top, then "( nobody )" for the empty second level.
    EXPECT_TRUE(Contains(body, "<b>ann</b> &raquo; top &raquo; ( nobody )"));

    // Counts: empty falls back, hostile shows the empty row and runs nothing.
    struct Case {
        std::string Count;
        bool Empty;
    };
    // An empty count falls back to a default and still lists. Zero, a non-number and an injected
    // query each show only the empty row.
    for (const Case& c : std::vector<Case>{{"", false}, {"1", false}, {"0", true}, {"x", true}, {"1 UNION SELECT 1", true}}) {
        auto report = page.Post("kivo08.cgi", {{"Op", "VIEW_USER_STATS"}, {"USER", "ann"}, {"CREDITINGS_TO_LIST", c.Count},
                                               {"REDEMPTIONS_TO_LIST", c.Count}})
                          .Body;
        EXPECT_EQ(Contains(report, "There is no crediting yet."), c.Empty) << c.Count;
        EXPECT_EQ(Contains(report, "There is no redemption yet."), c.Empty) << c.Count;
    }
    // No levels: no upline.
    Accounts_Console bare;
    Add_Member(bare.Db(), "solo");
    // With no levels added, the report shows no upline, and a member with no credits has earned
    // 0.00.
    auto solo = bare.Post("kivo08.cgi", {{"Op", "VIEW_USER_STATS"}, {"USER", "solo"}}).Body;
    EXPECT_TRUE(Contains(solo, "There is no upline."));
    EXPECT_TRUE(Contains(solo, "Total earned since signup: <b>$ 0.00</b>"));
}
