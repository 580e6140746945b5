// kivocrdt.cgi: a pending timed visit redeemed once after its timer, credited to the member and
// his stored uplines in one transaction with its statistics and counters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <thread>

#include "kivo/database.h"
#include "kivo/transaction.h"
#include "kivo/visits/crediting.h"
#include "visit_site.h"

using namespace kivo_test;

namespace {

// The log as "user level amount kind source" lines, in any order.
std::multiset<std::string> Log(const Visit_Site& site) {
    std::multiset<std::string> lines;
    for (const auto& row : site.Database.Query(
             "SELECT Credited_User,Level,Amount*1e0,Amount_Type,Source,Credit_Type FROM KIVO_Creditings"))
        lines.insert(row[0] + " " + row[1] + " " + row[2] + " " + row[3] + " " + row[4] + " " + row[5]);
    return lines;
}

// Ann and Dan are default members, Ben is Gold (his own percentages) and Gil too (GOLD), Cid is
// Silver (no percentage column); Max clicks.
struct Crediting_Case {
    const char* Name;
    std::vector<std::string> Chain;  // Max's uplines at levels 1 to 3; none: no KIVO_Uplines row
    std::string Commission, Kind, Upline;
    std::map<std::string, std::string> Balances;  // every account's Cash (or Points) afterwards
    std::multiset<std::string> Log;
    std::string Owed;
    std::string Rates = "";  // a change of the percentages first
};

const Crediting_Case Crediting_Cases[] = {
    {"uplines not credited", {"Ann", "Ben", "Dan"}, "1", "0", "0",
     {{"Max", "1"}, {"Ann", "0"}, {"Ben", "0"}, {"Dan", "0"}}, {"Max 0 1 0 0 0"}, "1"},
    {"an empty level between two", {"Ann", "", "Dan"}, "1", "0", "1",
     {{"Max", "1"}, {"Ann", "0.1"}, {"Dan", "0.02"}}, {"Max 0 1 0 0 0", "Ann 1 0.1 0 0 0", "Dan 3 0.02 0 0 0"}, "1.12"},
    {"each upline by his own type", {"Ben", "Ann"}, "1", "0", "1",
     {{"Max", "1"}, {"Ben", "0.2"}, {"Ann", "0.05"}}, {"Max 0 1 0 0 0", "Ben 1 0.2 0 0 0", "Ann 2 0.05 0 0 0"}, "1.25"},
    {"points campaign", {"Ann", "Ben", "Dan"}, "4", "1", "1",
     {{"Max", "4"}, {"Ann", "0.4"}, {"Ben", "0.4"}, {"Dan", "0.08"}},
     {"Max 0 4 1 0 0", "Ann 1 0.4 1 0 0", "Ben 2 0.4 1 0 0", "Dan 3 0.08 1 0 0"}, "4.88"},
    {"member without a chain", {}, "1", "0", "1", {{"Max", "1"}, {"Ann", "0"}}, {"Max 0 1 0 0 0"}, "1"},
    {"upline without a percentage and a deleted upline", {"Cid", "Ghost", "Dan"}, "1", "0", "1",
     {{"Max", "1"}, {"Cid", "0"}, {"Dan", "0.02"}}, {"Max 0 1 0 0 0", "Dan 3 0.02 0 0 0"}, "1.02"},
    {"a share finer than a cent", {"Ann"}, "0.0003", "0", "1",
     {{"Max", "0.0003"}, {"Ann", "0.00003"}}, {"Max 0 0.0003 0 0 0", "Ann 1 0.00003 0 0 0"}, "0.00033"},
    {"a type written in other letters", {"Gil"}, "1", "0", "1", {{"Max", "1"}, {"Gil", "0.2"}},
     {"Max 0 1 0 0 0", "Gil 1 0.2 0 0 0"}, "1.2"},
    {"a chain that names one upline twice", {"Ann", "Ann", "Ben"}, "1", "0", "1",
     {{"Max", "1"}, {"Ann", "0.15"}, {"Ben", "0.04"}},
     {"Max 0 1 0 0 0", "Ann 1 0.1 0 0 0", "Ann 2 0.05 0 0 0", "Ben 3 0.04 0 0 0"}, "1.19"},
    // The upline's level is logged with its share of 0; the member's own 0 changes nothing.
    {"a campaign that pays nothing is still counted", {"Ann"}, "0", "0", "1", {{"Max", "0"}, {"Ann", "0"}},
     {"Ann 1 0 0 0 0"}, "0"},
    {"a level of 0 % for the upline's type", {"Ann", "Ben"}, "1", "0", "1", {{"Max", "1"}, {"Ann", "0.1"}, {"Ben", "0"}},
     {"Max 0 1 0 0 0", "Ann 1 0.1 0 0 0", "Ben 2 0 0 0 0"}, "1.1", "UPDATE KIVO_Members_Downline SET Gold_Comission=0"},
};

TEST(Timer_Credit, Credits_The_Member_And_His_Uplines_By_Their_Types) {
    for (const auto& c : Crediting_Cases) {
        SCOPED_TRACE(c.Name);
        Visit_Site site;
        for (const char* name : {"Ann", "Dan"}) site.Member(name);
        site.Member("Ben", "Gold");
        site.Member("Gil", "GOLD");
        site.Member("Cid", "Silver");
        if (!c.Rates.empty()) site.Database.Execute(c.Rates);
        if (c.Chain.empty()) site.Member("Max");
        else site.Member("Max", "default", "1", c.Chain);
        site.Ptc_Campaign("Shop", c.Commission, c.Kind, c.Upline, {{"Amount_To_Pay", "0"}});
        site.Pending_Timer(123, 456, "Shop", "Max");

        auto response = site.Run("kivocrdt.cgi", "sid=123&vc=456");
        EXPECT_EQ(response.Body, "special:Timer_Pos_Confirm\n");
        for (const auto& [name, amount] : c.Balances)
            EXPECT_EQ(c.Kind == "1" ? site.Points(name) : site.Cash(name), amount) << name;
        EXPECT_EQ(Log(site), c.Log);
        EXPECT_EQ(site.Value("SELECT Amount_To_Pay*1e0 FROM KIVO_PTC_Campaigns"), c.Owed);
        EXPECT_EQ(site.Value("SELECT Clicks FROM KIVO_PTC_Campaigns"), "1");
        EXPECT_EQ(site.Query_Row("SELECT PTC,User,IP,Domain,Redirected_From FROM KIVO_PTC_Stats"),
                  (std::vector<std::string>{"Shop", "Max", "10.0.0.9", "host.test",
                                            "http://kivo.test/cgi-bin/kivo.cgi?page=Member_Ads"}));
        EXPECT_EQ(site.Value("SELECT GROUP_CONCAT(Username) FROM KIVO_Members WHERE Last_Click IS NOT NULL"), "Max");
        EXPECT_EQ(site.Count("KIVO_Timer_Verification"), 0);
    }
}

// Each upline's share is the exact decimal of his percentage's text times the commission, rounded
// as the balance column rounds; the visit owes the commission and the shares. Clicks and readings.
TEST(Timer_Credit, Shares_Are_Exact_Decimals_Rounded_As_The_Balance_Rounds) {
    for (const char* kind : {"PTC", "PTR"})
        for (const Share_Case& c : Share_Cases) {
            SCOPED_TRACE(std::string(kind) + " " + c.Percentage + "% of " + c.Commission);
            Visit_Site site;
            site.Member("Ann");
            site.Member("Max", "default", "1", {"Ann"});
            site.Database.Execute("UPDATE KIVO_Members_Downline SET Comission=" + std::string(c.Percentage) +
                                  " WHERE Level=1");
            site.Campaign("KIVO_" + std::string(kind) + "_Campaigns", "Shop", c.Commission, "0", "1");
            site.Pending_Timer(3, 4, "Shop", "Max", 30, 20, kind == std::string("PTC") ? "0" : "1");
            EXPECT_EQ(site.Run("kivocrdt.cgi", "sid=3&vc=4").Body, "special:Timer_Pos_Confirm\n");
            EXPECT_EQ(site.Value("SELECT Cash FROM KIVO_Members WHERE Username='Ann'"), c.Share);
            EXPECT_EQ(site.Value("SELECT GROUP_CONCAT(Amount) FROM KIVO_Creditings WHERE Credited_User='Ann' AND Level=1"),
                      c.Share);
            EXPECT_EQ(site.Value("SELECT Amount_To_Pay FROM KIVO_" + std::string(kind) + "_Campaigns"), c.Owed);
        }
}

TEST(Timer_Credit, A_Paid_Read_Is_Recorded_As_A_Reading) {
    Visit_Site site;
    site.Member("Max");
    site.Campaign("KIVO_PTR_Campaigns", "Letter", "0.5", "0", "0");
    site.Pending_Timer(7, 8, "Letter", "Max", 30, 20, "1");
    auto response = site.Run("kivocrdt.cgi", "sid=7&vc=8");
    EXPECT_EQ(response.Body, "special:Timer_Pos_Confirm\n");
    EXPECT_EQ(site.Cash("Max"), "0.5");
    EXPECT_EQ(site.Query_Row("SELECT PTR,User,IP,Domain FROM KIVO_PTR_Stats"),
              (std::vector<std::string>{"Letter", "Max", "10.0.0.9", "host.test"}));
    EXPECT_EQ(site.Value("SELECT Source FROM KIVO_Creditings"), "1");
    EXPECT_EQ(site.Value("SELECT CONCAT(Clicks,' ',Amount_To_Pay*1e0) FROM KIVO_PTR_Campaigns"), "1 0.5");
    EXPECT_EQ(site.Value("SELECT Last_Read IS NOT NULL AND Last_Click IS NULL FROM KIVO_Members"), "1");
    EXPECT_EQ(site.Count("KIVO_PTC_Stats"), 0);
}

// Requests that redeem nothing: the pair stays pending and nothing is written.
struct Refusal_Case {
    const char* Query;
    long long Age, Timer;
};

TEST(Timer_Credit, Refuses_Unknown_Forged_And_Early_Pairs) {
    const Refusal_Case cases[] = {
        {"", 30, 20},
        {"sid=123", 30, 20},
        {"sid=123&vc=", 30, 20},
        {"sid=123&vc=457", 30, 20},
        {"sid=124&vc=456", 30, 20},
        {"sid=123%20OR%201=1&vc=456", 30, 20},
        {"sid=123&vc=456%20OR%201", 30, 20},
        {"sid=-123&vc=456", 30, 20},
        {"sid=0x7B&vc=456", 30, 20},
        {"sid=123.0&vc=456", 30, 20},
        {"sid=10000123&vc=456", 30, 20},
        {"sid=123&vc=456'", 30, 20},
        {"sid=123&vc=456", 5, 20},   // its timer has not run
        {"sid=123&vc=456", 15, 20},  // five seconds short
        {"sid=123&vc=456", 0, 3600}, // an hour's timer just begun
    };
    Visit_Site site;
    site.Member("Max");
    site.Ptc_Campaign("Shop");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Query) + " age " + std::to_string(c.Age));
        site.Database.Execute("DELETE FROM KIVO_Timer_Verification");
        site.Pending_Timer(123, 456, "Shop", "Max", c.Age, c.Timer);
        auto response = site.Run("kivocrdt.cgi", c.Query);
        EXPECT_TRUE(Is_Cheat_Page(response)) << response.Raw;
        EXPECT_EQ(site.Count("KIVO_Timer_Verification WHERE Session_ID=123 AND Code=456"), 1);
    }
    EXPECT_EQ(site.Count("KIVO_Creditings"), 0);
    EXPECT_EQ(site.Count("KIVO_PTC_Stats"), 0);
    EXPECT_EQ(site.Cash("Max"), "0");
}

TEST(Timer_Credit, An_Early_Pair_Credits_Once_Its_Time_Has_Run_And_Never_Twice) {
    Visit_Site site;
    site.Member("Max");
    site.Ptc_Campaign("Shop");
    site.Pending_Timer(123, 456, "Shop", "Max", 0, 20);
    EXPECT_TRUE(Is_Cheat_Page(site.Run("kivocrdt.cgi", "sid=123&vc=456")));
    EXPECT_EQ(site.Count("KIVO_Timer_Verification"), 1);
    // The row ages instead of the test sleeping.
    site.Database.Execute("UPDATE KIVO_Timer_Verification SET Created=Created-INTERVAL 20 SECOND");
    EXPECT_EQ(site.Run("kivocrdt.cgi", "sid=123&vc=456").Body, "special:Timer_Pos_Confirm\n");
    EXPECT_TRUE(Is_Cheat_Page(site.Run("kivocrdt.cgi", "sid=123&vc=456")));
    EXPECT_EQ(site.Cash("Max"), "1");
    EXPECT_EQ(site.Count("KIVO_PTC_Stats"), 1);
}

// A second session of one campaign opened before the first was credited: with a reclick
// interval only the first pays, the second is spent; without one (once per member) the same.
TEST(Timer_Credit, Two_Sessions_Of_One_Campaign_Pay_Once_Within_The_Interval) {
    const std::pair<const char*, std::string> intervals[] = {{"2", "Timer_Already_Clicked"},
                                                            {"NULL", "Timer_Already_Clicked"}};
    for (const auto& [interval, second_answer] : intervals) {
        SCOPED_TRACE(interval);
        Visit_Site site;
        site.Member("Max");
        site.Ptc_Campaign("Shop", "1", "0", "0", {{"Reclicking_Time_Interval", interval}});
        site.Pending_Timer(1, 1, "Shop", "Max");
        site.Pending_Timer(2, 2, "Shop", "Max");
        EXPECT_EQ(site.Run("kivocrdt.cgi", "sid=1&vc=1").Body, "special:Timer_Pos_Confirm\n");
        auto second = site.Run("kivocrdt.cgi", "sid=2&vc=2");
        EXPECT_EQ(second.Header("Location"), "http://kivo.test/cgi-bin/kivo.cgi?page=" + second_answer);
        EXPECT_EQ(site.Count("KIVO_Timer_Verification"), 0);
        EXPECT_EQ(site.Cash("Max"), "1");
        EXPECT_EQ(site.Count("KIVO_PTC_Stats"), 1);
    }
}

// A credit of three hours ago lies outside an interval of two hours, inside one of a day.
TEST(Timer_Credit, The_Reclick_Interval_Counts_Hours) {
    const std::pair<const char*, bool> cases[] = {{"2", true}, {"24", false}, {"3", false}};
    for (const auto& [interval, credited] : cases) {
        SCOPED_TRACE(interval);
        Visit_Site site;
        site.Member("Max");
        site.Ptc_Campaign("Shop", "1", "0", "0", {{"Reclicking_Time_Interval", interval}});
        site.Database.Execute("INSERT INTO KIVO_PTC_Stats (Time,PTC,User) VALUES (NOW()-INTERVAL 3 HOUR+INTERVAL 5 SECOND,"
                              "'Shop','Max')");
        site.Pending_Timer(1, 1, "Shop", "Max");
        site.Run("kivocrdt.cgi", "sid=1&vc=1");
        EXPECT_EQ(site.Cash("Max"), credited ? "1" : "0");
    }
}

// A confirmation page missing, or named by its row outside the page folder (the configuration
// file, a system file): the error page, never that file.
TEST(Timer_Credit, Without_Its_Confirmation_File_The_Visit_Stays_Credited) {
    Visit_Site site;
    site.Ptc_Campaign("Shop");
    long long sid = 0;
    for (const char* location :
         {"/nonexistent/confirm.html", "/etc/passwd", "kivoaux.cgi", "../templates/../programs/kivoaux.cgi"}) {
        SCOPED_TRACE(location);
        const std::string member = "Max" + std::to_string(++sid);
        site.Member(member);
        site.Database.Execute("UPDATE KIVO_Pages_Locations SET Location=" + Sql_Text(location) +
                              " WHERE Name='Timer_Pos_Confirm'");
        site.Pending_Timer(sid, 1, "Shop", member);
        auto response = site.Run("kivocrdt.cgi", "sid=" + std::to_string(sid) + "&vc=1");
        EXPECT_TRUE(Contains(response.Body, "Page not found!")) << response.Body;
        EXPECT_FALSE(Contains(response.Body, "root:")) << response.Body;
        EXPECT_FALSE(Contains(response.Body, site.Database.Name)) << response.Body;  // as the configuration names it
        EXPECT_EQ(site.Cash(member), "1");
    }
}

// A pending visit whose member's row is gone meanwhile still counts for its campaign, which is
// charged as for any visit; his uplines get their shares.
TEST(Timer_Credit, A_Visit_Whose_Member_Is_Gone_Still_Counts_For_Its_Campaign) {
    struct Case {
        const char* name;
        std::vector<std::string> chain;
        std::string owed;
        std::multiset<std::string> log;
    } cases[] = {
        {"with an upline", {"Ann"}, "1.1", {"Ann 1 0.1 0 0 0"}},
        {"alone", {}, "1", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Visit_Site site;
        site.Member("Ann");
        site.Member("Max", "default", "1", c.chain);
        site.Ptc_Campaign("Shop", "1", "0", "1", {{"Amount_To_Pay", "0"}});
        site.Pending_Timer(5, 6, "Shop", "Max");
        site.Database.Execute("DELETE FROM KIVO_Members WHERE Username='Max'");
        EXPECT_EQ(site.Run("kivocrdt.cgi", "sid=5&vc=6").Body, "special:Timer_Pos_Confirm\n");
        EXPECT_EQ(site.Value("SELECT CONCAT(Clicks,' ',Amount_To_Pay*1e0) FROM KIVO_PTC_Campaigns"), "1 " + c.owed);
        EXPECT_EQ(Log(site), c.log);
        EXPECT_EQ(site.Count("KIVO_Timer_Verification"), 0);
    }
}

// A balance change that fails undoes the whole credit: no balance changes, no log row is
// written, the campaign is neither counted nor charged, the visit leaves no statistics row and
// stays pending; once the obstacle is gone, the same pair is credited. A sum beyond the balance
// column is refused by the statement, not capped (the member's own row changes its time of the
// visit too, so its affected rows alone would not show it); an upline gone shows in them.
TEST(Timer_Credit, A_Balance_That_Cannot_Change_Undoes_The_Whole_Credit) {
    const std::string Largest = "999999999999.99999999";  // the balances' DECIMAL(20,8)
    struct Case {
        const char* Name;
        std::vector<std::string> Chain;  // Max's uplines; none: no KIVO_Uplines row
        std::string Kind;                // the campaign's commission: "0" cash, "1" points
        std::string Obstacle, Removal;   // statements that set it and take it away
        std::map<std::string, std::string> Credited;  // Cash (or Points) once credited
        std::string Owed;
    } cases[] = {
        {"an upline's cash at the column's largest value", {"Ann", "Dan"}, "0",
         "UPDATE KIVO_Members SET Cash=" + Largest + " WHERE Username='Dan'",
         "UPDATE KIVO_Members SET Cash=0 WHERE Username='Dan'", {{"Max", "1"}, {"Ann", "0.1"}, {"Dan", "0.05"}},
         "1.15"},
        {"the member's own points at the column's largest value", {"Ann"}, "1",
         "UPDATE KIVO_Members SET Points=" + Largest + " WHERE Username='Max'",
         "UPDATE KIVO_Members SET Points=0 WHERE Username='Max'", {{"Max", "1"}, {"Ann", "0.1"}}, "1.1"},
        {"a member without uplines at the column's largest value", {}, "0",
         "UPDATE KIVO_Members SET Cash=" + Largest + " WHERE Username='Max'",
         "UPDATE KIVO_Members SET Cash=0 WHERE Username='Max'", {{"Max", "1"}}, "1"},
        // The shares are read in the round trip that removes the pending row, whose removal here
        // deletes an upline in the same transaction before the balances change.
        {"an upline deleted after his share was read", {"Ann", "Dan"}, "0",
         "CREATE TRIGGER Remove_Upline AFTER DELETE ON KIVO_Timer_Verification FOR EACH ROW "
         "DELETE FROM KIVO_Members WHERE Username='Dan'",
         "DROP TRIGGER Remove_Upline", {{"Max", "1"}, {"Ann", "0.1"}, {"Dan", "0.05"}}, "1.15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Visit_Site site;
        for (const char* name : {"Ann", "Dan"}) site.Member(name);
        if (c.Chain.empty()) site.Member("Max");
        else site.Member("Max", "default", "1", c.Chain);
        site.Ptc_Campaign("Shop", "1", c.Kind, "1", {{"Amount_To_Pay", "0"}});
        site.Pending_Timer(31, 41, "Shop", "Max");
        site.Database.Execute(c.Obstacle);
        const std::string balances = "SELECT Username,Cash,Points,Last_Click FROM KIVO_Members ORDER BY Username";
        auto accounts = site.Database.Query(balances);

        auto refused = site.Run("kivocrdt.cgi", "sid=31&vc=41");
        EXPECT_TRUE(Contains(refused.Body, "The visit could not be credited now; please try again.")) << refused.Raw;
        EXPECT_EQ(site.Database.Query(balances), accounts);
        EXPECT_EQ(site.Count("KIVO_Creditings"), 0);
        EXPECT_EQ(site.Value("SELECT CONCAT(Clicks,' ',Amount_To_Pay*1e0) FROM KIVO_PTC_Campaigns"), "0 0");
        EXPECT_EQ(site.Count("KIVO_PTC_Stats"), 0);
        EXPECT_EQ(site.Count("KIVO_Timer_Verification WHERE Session_ID=31 AND Code=41"), 1);

        // Later, without the obstacle, the same pair is redeemed and credited once.
        site.Database.Execute(c.Removal);
        EXPECT_EQ(site.Run("kivocrdt.cgi", "sid=31&vc=41").Body, "special:Timer_Pos_Confirm\n");
        for (const auto& [name, amount] : c.Credited)
            EXPECT_EQ(c.Kind == "1" ? site.Points(name) : site.Cash(name), amount) << name;
        EXPECT_EQ(site.Count("KIVO_Creditings"), static_cast<long long>(c.Credited.size()));
        EXPECT_EQ(site.Value("SELECT CONCAT(Clicks,' ',Amount_To_Pay*1e0) FROM KIVO_PTC_Campaigns"), "1 " + c.Owed);
        EXPECT_EQ(site.Count("KIVO_PTC_Stats"), 1);
        EXPECT_EQ(site.Count("KIVO_Timer_Verification"), 0);
    }
}

TEST(Timer_Credit, Fifty_Parallel_Redemptions_Of_One_Pair_Credit_Once) {
    Visit_Site site;
    site.Member("Ann");
    site.Member("Max", "default", "1", {"Ann"});
    site.Ptc_Campaign("Shop", "1", "0", "1");
    site.Pending_Timer(77, 88, "Shop", "Max");
    auto responses = site.Run_Parallel("kivocrdt.cgi", std::vector<std::string>(50, "sid=77&vc=88"));
    int confirmed = 0, refused = 0;
    for (const auto& response : responses) {
        if (response.Body == "special:Timer_Pos_Confirm\n") ++confirmed;
        else if (Is_Cheat_Page(response)) ++refused;
    }
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(refused, 49);
    EXPECT_EQ(site.Cash("Max"), "1");
    EXPECT_EQ(site.Cash("Ann"), "0.1");
    EXPECT_EQ(site.Count("KIVO_Creditings"), 2);
    EXPECT_EQ(site.Count("KIVO_PTC_Stats"), 1);
    EXPECT_EQ(site.Value("SELECT CONCAT(Clicks,' ',Amount_To_Pay*1e0) FROM KIVO_PTC_Campaigns"), "1 1.1");
}

// Fifty members under the same two uplines credited at once: every share arrives.
TEST(Timer_Credit, Fifty_Parallel_Credits_Under_Shared_Uplines_Leave_Exact_Sums) {
    Visit_Site site;
    site.Member("Ann");
    site.Member("Ben", "Gold");
    std::vector<std::string> queries;
    for (int i = 0; i < 50; ++i) {
        std::string name = "M" + std::to_string(i);
        site.Member(name, "default", "1", {"Ann", "Ben"});
        site.Pending_Timer(1000 + i, 2000 + i, "Shop", name);
        queries.push_back("sid=" + std::to_string(1000 + i) + "&vc=" + std::to_string(2000 + i));
    }
    site.Ptc_Campaign("Shop", "0.1", "0", "1");
    auto responses = site.Run_Parallel("kivocrdt.cgi", queries);
    for (const auto& response : responses) EXPECT_EQ(response.Body, "special:Timer_Pos_Confirm\n");
    EXPECT_EQ(site.Cash("Ann"), "0.5");   // 50 x 10% of 0.1
    EXPECT_EQ(site.Cash("Ben"), "0.5");   // 50 x Gold's 10% at level 2
    EXPECT_EQ(site.Value("SELECT SUM(Cash)*1e0 FROM KIVO_Members WHERE Username LIKE 'M%'"), "5");
    EXPECT_EQ(site.Count("KIVO_Creditings"), 150);
    EXPECT_EQ(site.Value("SELECT CONCAT(Clicks,' ',Amount_To_Pay*1e0) FROM KIVO_PTC_Campaigns"), "50 6");
    EXPECT_EQ(site.Count("KIVO_Timer_Verification"), 0);
    EXPECT_TRUE(Log_Totals_Disagreements(site.Database).empty());
}

// One member's clicks and readings credited at once, his upline's shares with them, while their
// payouts are asked and processed: the totals kept beside the credits stay the credits' sums.
TEST(Timer_Credit, Parallel_Credits_And_Payouts_Of_One_Member_Keep_His_Totals) {
    Visit_Site site;
    site.Member("Ann");
    site.Member("Max", "default", "1", {"Ann"});
    // Both clicked again at once.
    site.Ptc_Campaign("Shop", "0.25", "0", "1", {{"Reclicking_Time_Interval", "0"}});
    site.Campaign("KIVO_PTR_Campaigns", "Mail", "3", "1", "1", {{"Reclicking_Time_Interval", "0"}});
    std::vector<std::string> queries;
    for (int i = 0; i < 40; ++i) {
        site.Pending_Timer(3000 + i, 4000 + i, i % 2 ? "Mail" : "Shop", "Max", 30, 20, i % 2 ? "1" : "0");
        queries.push_back("sid=" + std::to_string(3000 + i) + "&vc=" + std::to_string(4000 + i));
    }
    std::thread payouts([&] {
        for (int i = 0; i < 20; ++i)
            site.Database.Execute("INSERT INTO KIVO_Requested_Payouts (User,Amount,Date,Payout_Type) VALUES ('" +
                                  std::string(i % 2 ? "Ann" : "Max") + "',1,CURDATE(),'PayPal');"
                                  "UPDATE KIVO_Requested_Payouts SET Status=1 WHERE Status=0");
    });
    auto responses = site.Run_Parallel("kivocrdt.cgi", queries);
    payouts.join();
    for (const auto& response : responses) EXPECT_EQ(response.Body, "special:Timer_Pos_Confirm\n");
    EXPECT_EQ(site.Count("KIVO_Creditings"), 80);
    for (const std::string& line : Log_Totals_Disagreements(site.Database)) ADD_FAILURE() << line;
    EXPECT_EQ(site.Value("SELECT CONCAT(SUM(Amount)*1e0,' ',SUM(Entries)) FROM KIVO_Creditings_Days WHERE "
                         "Credited_User='Max' GROUP BY Amount_Type ORDER BY Amount_Type LIMIT 1"),
              "5 20");  // 20 clicks of 0.25
}

// However many levels a chain has, its credit sends the same number of statements: run in this
// process on one connection, whose statement count is read before and after.
TEST(Timer_Credit, Every_Level_In_A_Fixed_Number_Of_Statements) {
    setenv("MYSQL_UNIX_PORT", Server_Socket().c_str(), 1);
    std::vector<long long> counts;
    for (int levels : {1, 3, 10}) {
        SCOPED_TRACE(levels);
        Visit_Site site;
        std::string columns;
        for (int level = 4; level <= 10; ++level) {
            columns += std::string(columns.empty() ? "" : ",") + " ADD Referrer_" + std::to_string(level) +
                       " VARCHAR(16) NOT NULL DEFAULT ''";
            site.Database.Execute("INSERT INTO KIVO_Members_Downline (Level,Comission) VALUES (" + std::to_string(level) +
                                  ",1)");
        }
        site.Database.Execute("ALTER TABLE KIVO_Uplines" + columns);
        std::string chain = "'Max'";
        for (int level = 1; level <= 10; ++level) {
            site.Member("U" + std::to_string(level));
            chain += level <= levels ? ",'U" + std::to_string(level) + "'" : ",''";
        }
        site.Member("Max");
        site.Database.Execute("INSERT INTO KIVO_Uplines VALUES (" + chain + ")");

        kivo::Db_Connect("localhost", Db_User, Db_Password, site.Database.Name);
        ASSERT_TRUE(kivo::Db_Connected);
        long long before = Session_Statements(1);
        std::string owed;
        auto end = kivo::Run_Transaction([&] {
            return kivo::Credit_Visit({"Max", "100", "0", true, kivo::Credit_Source::Paid_Click}, owed)
                       ? kivo::Transaction_End::Commit
                       : kivo::Transaction_End::Failed;
        });
        counts.push_back(Session_Statements(1) - before);
        kivo::Db_Close();
        EXPECT_EQ(end, kivo::Transaction_End::Commit);
        EXPECT_EQ(site.Cash("Max"), "100");
        for (int level = 1; level <= levels; ++level)
            EXPECT_EQ(site.Cash("U" + std::to_string(level)), level == 1 ? "10" : level == 2 ? "5" : level == 3 ? "2" : "1")
                << level;
        EXPECT_EQ(site.Count("KIVO_Creditings"), levels + 1);
    }
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_EQ(counts[1], counts[2]);
}

}  // namespace
