// A counter's reset copies the members in the order of their numbers into a new table and swaps it
// in with one rename, while the site goes on writing: every member is kept once with his latest
// values, the numbers run 1..n in the old order, the totals kept beside the table stay those of its
// rows. Cut short at any step, it leaves a site whose start counts right and whose next reset
// finishes and leaves nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "accounts_fixture.h"
#include "kivo/waits.h"

using namespace kivo_test;
using namespace std::chrono_literals;

namespace {

// The members' names in the order of their numbers.
std::string Order(const Accounts_Console& page) {
    return page.Value("SELECT GROUP_CONCAT(Username ORDER BY Number) FROM KIVO_Members");
}

// Put before a test's own statements: the isolation the site's connections have.
const std::string Site_Isolation = "SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED; ";

// Whether the members are numbered 1..n but for `gaps` at most, each by one number, and the next
// one added takes the number after the last.
void Expect_Numbered(const Accounts_Console& page, int gaps = 0) {
    Rows figures = page.Query("SELECT MIN(Number),MAX(Number),COUNT(*),COUNT(DISTINCT Number) FROM KIVO_Members");
    long long last = std::stoll(figures[0][1]), count = std::stoll(figures[0][2]);
    EXPECT_EQ(figures[0][0], "1");
    EXPECT_EQ(figures[0][3], figures[0][2]);
    EXPECT_LE(last - count, gaps);
    page.Execute("INSERT INTO KIVO_Members (Username,Signup_Time,Status) VALUES ('next',NOW(),1)");
    EXPECT_EQ(page.Value("SELECT Number FROM KIVO_Members WHERE Username='next'"), std::to_string(last + 1));
    page.Execute("DELETE FROM KIVO_Members WHERE Username='next'");
}

// The members' own triggers (those that keep their totals), wherever a reset may have moved them.
std::string Own_Triggers(const Accounts_Console& page) {
    return page.Value("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA=DATABASE() AND "
                      "EVENT_OBJECT_TABLE='KIVO_Members' AND TRIGGER_NAME NOT LIKE '%Renumbering%'");
}

void Expect_Totals_Right(const Accounts_Console& page) {
    for (const std::string& line : Log_Totals_Disagreements(page.Db())) ADD_FAILURE() << line;
}

// Whether a statement like the pattern comes and stays a while: it waits for what another
// connection holds.
bool Held_Up(const Accounts_Console& page, const std::string& pattern) {
    if (Waiting_Connection(page.Db(), pattern).empty()) return false;
    std::this_thread::sleep_for(300ms);
    return !Connections_Like(page.Db(), pattern).empty();
}

// The name a table would take held by another connection that makes a table of it slowly: a
// rename to that name waits. The making is cut short at the end, so that no table of that name is
// left.
class Name_Held {
public:
    Name_Held(const Accounts_Console& page, const std::string& table) : Page(page) {
        Making = std::jthread([this, table] {
            try {
                Page.Execute("CREATE TABLE " + table + " SELECT SLEEP(60) AS Held");
            } catch (const std::exception&) {
            }
        });
        Id = Waiting_Connection(Page.Db(), "CREATE TABLE " + table + "%");
    }
    ~Name_Held() {
        if (!Id.empty()) Page.Execute("KILL QUERY " + Id);
        Making.join();
    }
    bool Held() const { return !Id.empty(); }

private:
    const Accounts_Console& Page;
    std::jthread Making;
    std::string Id;
};

// A reset of the members (m1..m5000 less every seventh) started in a thread of its own, a step of
// its copy held: the first, while it waits to number m1000, or the second (its members those after
// the first 2000), while it waits to number m2605, whose number another connection takes
// meanwhile; until let go.
class Reset_Held_At_Step {
public:
    Reset_Held_At_Step(const Accounts_Console& page, int step) : Page(page) {
        auto table = std::make_unique<Table_In_Use>(page.Db().Name, "KIVO_Members");
        Reset = std::jthread([this] { Body = Page.Post("kivo08.cgi", {{"RESET_USERS_COUNTER", "YES"}}).Body; });
        EXPECT_NE(Waiting_Connection(page.Db(), "%CREATE TRIGGER `KIVO_Members_Renumbering_Changed`%"), "");
        Numbered = std::make_unique<Held_Rows>(page.Db().Name, "INSERT INTO KIVO_Members_Renumbering (Old,New) VALUES (" +
                                                                   std::string(step == 1 ? "1000" : "2605") + ",0)");
        table.reset();
        Held = Held_Up(page, "%INSERT INTO `KIVO_Members_Renumbering` (Old,New) SELECT Number," +
                                 std::string(step == 1 ? "0" : "2000") + "+%");
    }
    ~Reset_Held_At_Step() { Ended(); }
    void Let_Go() { Numbered.reset(); }
    // The reset's page, once it has ended.
    const std::string& Ended() {
        Let_Go();
        if (Reset.joinable()) Reset.join();
        return Body;
    }
    bool Held = false;

private:
    const Accounts_Console& Page;
    std::jthread Reset;
    std::unique_ptr<Held_Rows> Numbered;
    std::string Body;
};

}  // namespace

// Writers, at the site's isolation, change statuses (two members a statement, in two steps of the
// copy), credit cash in transactions with their credit rows, sign members up and delete others
// while the members' counter is reset, its copy held a moment midway so that the writes meet
// every part of it: no write is refused, every member is kept once
// with his latest values, in the old order (the sign-ups last), numbered 1..n but for the members
// deleted after their copy, and the totals are those of the rows.
TEST(CounterReset, BesideWritersKeepsEveryRowOnceWithItsLatestValues) {
    constexpr int Members = 5000;
    Accounts_Console page;
    Add_Numbered_Members(page.Db(), Members);
    std::vector<std::string> order;
    std::map<std::string, std::string> expected;  // name: status and cash
    for (const auto& row : page.Query("SELECT Username,Status FROM KIVO_Members ORDER BY Number")) {
        order.push_back(row[0]);
        expected[row[0]] = row[1] + "/0.00000000";
    }
    // Each writer keeps to members of its own: m<4k> change status, m<4k+1> are credited, m<4k+2>
    // deleted, picked across the table.
    std::atomic<bool> reset_done{false};
    std::atomic<int> refused{0};
    std::mutex noting;
    std::set<std::string> deleted;
    std::vector<std::string> signed_up;
    auto writer = [&](int kind) {
        std::map<std::string, int> credits;
        for (int i = 0, after_reset = 0; after_reset < 20; ++i) {
            if (reset_done) ++after_reset;
            int seq = 4 * ((i * 7919 + kind * 131) % (Members / 4)) + kind;
            std::string name = "m" + std::to_string(seq);
            try {
                std::lock_guard<std::mutex> noted(noting);
                if (!expected.count(name) && kind != 3) continue;
                if (kind == 0) {
                    std::string status = std::to_string(i % 3), other = "m" + std::to_string((seq + Members / 2) % Members);
                    page.Execute(Site_Isolation + "UPDATE KIVO_Members SET Status=" + status + " WHERE Username IN ('" +
                                 name + "','" + other + "')");
                    for (const std::string& changed : {name, other})
                        if (expected.count(changed)) expected[changed] = status + expected[changed].substr(1);
                } else if (kind == 1) {
                    page.Execute(Site_Isolation + "START TRANSACTION; UPDATE KIVO_Members SET Cash=Cash+0.25 WHERE Username='" + name +
                                 "'; INSERT INTO KIVO_Creditings (Credit_Time,Amount,Credited_User) VALUES (NOW(),0.25,'" +
                                 name + "'); COMMIT");
                    char cash[32];
                    std::snprintf(cash, sizeof cash, "%.8f", ++credits[name] * 0.25);
                    expected[name] = expected[name].substr(0, 2) + cash;
                } else if (kind == 2) {
                    page.Execute(Site_Isolation + "DELETE FROM KIVO_Members WHERE Username='" + name + "'");
                    expected.erase(name);
                    deleted.insert(name);
                } else {
                    name = "new" + std::to_string(i);
                    page.Execute(Site_Isolation + "INSERT INTO KIVO_Members (Username,Signup_Time,Status) VALUES ('" + name +
                                 "',NOW(),1)");
                    expected[name] = "1/0.00000000";
                    signed_up.push_back(name);
                }
            } catch (const std::exception& error) {
                ADD_FAILURE() << error.what();
                ++refused;
            }
        }
    };
    std::string body;
    {
        std::vector<std::jthread> writers;
        for (int kind = 0; kind < 4; ++kind) writers.emplace_back(writer, kind);
        // The writers end on every path, before they are joined.
        std::unique_ptr<std::atomic<bool>, void (*)(std::atomic<bool>*)> ending(&reset_done, [](std::atomic<bool>* done) {
            *done = true;
        });
        Reset_Held_At_Step reset(page, 2);
        EXPECT_TRUE(reset.Held);
        std::this_thread::sleep_for(1500ms);
        body = reset.Ended();
        reset_done = true;
        for (auto& thread : writers) thread.join();
    }
    EXPECT_TRUE(Contains(body, "The rows were renumbered.")) << body.substr(0, 3000);
    EXPECT_FALSE(Contains(body, "The counter")) << body.substr(0, 3000);
    EXPECT_EQ(refused, 0);
    EXPECT_GT(deleted.size(), 0u);
    EXPECT_GT(signed_up.size(), 0u);

    std::string kept_order;
    for (const std::string& name : order)
        if (!deleted.count(name)) kept_order += (kept_order.empty() ? "" : ",") + name;
    for (const std::string& name : signed_up) kept_order += "," + name;
    EXPECT_EQ(Order(page), kept_order);
    std::map<std::string, std::string> values;
    for (const auto& row : page.Query("SELECT Username,CONCAT(Status,'/',Cash) FROM KIVO_Members")) values[row[0]] = row[1];
    EXPECT_EQ(values, expected);
    Expect_Numbered(page, static_cast<int>(deleted.size()));
    Expect_Totals_Right(page);
    EXPECT_EQ(Reset_Leftovers(page.Db()), "0 tables, 0 triggers");
}

// The reset killed (its program and its connection) while it waits at each of its steps for what
// another connection holds: during the copy, at its lock to catch up, and at the rename, once the
// live table's own triggers stand on the copy. The site's rows stay whole and in order, written on
// after it with the kept totals right at once; the setup script's start (run before or after the
// next reset) leaves nothing of it; and the next reset finishes and leaves nothing behind.
TEST(CounterReset, KilledAtEachStepLeavesASiteThatCountsAndResetsRight) {
    enum class Step { Copy, Catch_Up, Rename };
    const struct {
        const char* what;
        Step step;
        std::string waiting;  // the reset's statement that waits, as the server lists it
        bool start_first;     // the setup script runs before the next reset, else after it
        const char* left;     // the reset's tables and triggers left
    } cases[] = {
        {"during the copy", Step::Copy, "%INSERT INTO `KIVO_Members_Renumbered`%", true, "2 tables, 2 triggers"},
        {"at the catch-up", Step::Catch_Up, "%LOCK TABLES `KIVO_Members` WRITE%", false,
         "2 tables, 2 triggers"},
        // A row added from the catch-up on is added to the copy too, which has the live table's
        // triggers by then.
        {"at the rename, the start first", Step::Rename, "%RENAME TABLE `KIVO_Members` TO%", true, "2 tables, 3 triggers"},
        {"at the rename, the reset first", Step::Rename, "%RENAME TABLE `KIVO_Members` TO%", false, "2 tables, 3 triggers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Accounts_Console page;
        Add_Numbered_Members(page.Db(), 2500);
        // What the step waits for is held once the reset has made its copy (and so looked for
        // what an earlier one left), while the members' table in use keeps it from going on: a
        // member added to the copy meanwhile, the numbers' table in use, the name of the table to
        // be replaced.
        auto table = std::make_unique<Table_In_Use>(page.Db().Name, "KIVO_Members");
        auto job = page.Site.Post_Streamed("kivo08.cgi", With_Pair(page.Pair, {{"RESET_USERS_COUNTER", "YES"}}));
        std::unique_ptr<Held_Rows> copied;
        std::unique_ptr<Table_In_Use> numbers;
        std::unique_ptr<Name_Held> name;
        ASSERT_NE(Waiting_Connection(page.Db(), "%CREATE TRIGGER `KIVO_Members_Renumbering_Changed`%"), "");
        if (c.step == Step::Copy)
            copied = std::make_unique<Held_Rows>(
                page.Db().Name, "INSERT INTO KIVO_Members_Renumbered (Number,Username) VALUES (9999,'m2451')");
        if (c.step == Step::Catch_Up) numbers = std::make_unique<Table_In_Use>(page.Db().Name, "KIVO_Members_Renumbering");
        if (c.step == Step::Rename) name = std::make_unique<Name_Held>(page, "KIVO_Members_Old");
        table.reset();
        // Killed in the copy's second step, the first one's rows copied.
        for (auto end = std::chrono::steady_clock::now() + 10s;
             c.step == Step::Copy && std::chrono::steady_clock::now() < end &&
             page.Value("SELECT COUNT(*) FROM KIVO_Members_Renumbering") != "2000";)
            std::this_thread::sleep_for(10ms);
        std::string reset = Waiting_Connection(page.Db(), c.waiting);
        ASSERT_NE(reset, "") << job->So_Far();
        Kill_Job_And_Connection(page, *job, reset);
        copied.reset();
        numbers.reset();
        table.reset();
        name.reset();
        EXPECT_EQ(Reset_Leftovers(page.Db()), c.left);

        // The site writes on: a sign-up, a change of status, a delete.
        std::string order = "," + Order(page) + ",";
        page.Execute("INSERT INTO KIVO_Members (Username,Signup_Time,Status) VALUES ('late',NOW(),2);"
                     "UPDATE KIVO_Members SET Status=2 WHERE Username='m1';"
                     "DELETE FROM KIVO_Members WHERE Username='m2'");
        order.replace(order.find(",m2,"), 4, ",");
        const std::string kept_order = order.substr(1) + "late";
        EXPECT_EQ(Order(page), kept_order);
        // Counted once each, by the live table's triggers or, moved, by the copy's.
        EXPECT_EQ(page.Value("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA=DATABASE() AND "
                             "EVENT_OBJECT_TABLE='KIVO_Members_Renumbered'"),
                  c.step == Step::Rename ? "3" : "0");
        for (const std::string& line : Log_Totals_Disagreements(page.Db()))
            if (!Contains(line, "triggers of")) ADD_FAILURE() << line;
        // A copy left follows the table all the same until it is undone (a row added only from the
        // catch-up on), so that the live table's triggers moved onto it count every write.
        EXPECT_EQ(page.Value("SELECT CONCAT((SELECT Status FROM KIVO_Members_Renumbered WHERE Username='m1'),'/',"
                                 "(SELECT COUNT(*) FROM KIVO_Members_Renumbered WHERE Username='m2'),'/',(SELECT "
                                 "COUNT(*) FROM KIVO_Members_Renumbered JOIN KIVO_Members_Renumbering ON New=Number "
                                 "WHERE Username='late' AND New=(SELECT MAX(New) FROM KIVO_Members_Renumbering)))"),
                      c.step == Step::Rename ? "2/0/1" : "2/0/0");
        auto start = [&] {
            Cgi_Response script = Run_Setup_Script(page.Db().Name);
            EXPECT_EQ(script.Exit_Status, 0) << script.Errors;
            // The start drops what the reset left, before or after its rename: a copy's triggers
            // on the live table would fail its every write once a column they name is dropped.
            EXPECT_EQ(Reset_Leftovers(page.Db()), "0 tables, 0 triggers");
            EXPECT_EQ(Own_Triggers(page), "3");
            for (const std::string& line : Log_Totals_Disagreements(page.Db())) ADD_FAILURE() << line;
        };
        if (c.start_first) start();
        std::string body = page.Post("kivo08.cgi", {{"RESET_USERS_COUNTER", "YES"}}).Body;
        EXPECT_TRUE(Contains(body, "The rows were renumbered.")) << body.substr(0, 3000);
        Expect_Totals_Right(page);
        if (!c.start_first) start();
        EXPECT_EQ(Reset_Leftovers(page.Db()), "0 tables, 0 triggers");
        EXPECT_EQ(Order(page), kept_order);
        EXPECT_EQ(page.Value("SELECT Status FROM KIVO_Members WHERE Username='m1'"), "2");
        Expect_Numbered(page);
        Expect_Totals_Right(page);
        EXPECT_EQ(Own_Triggers(page), "3");
    }
}

// A statement of the site's that changes several members (sent here through the console's own
// SQL, on the site's connection and isolation), its second member waiting for a step of the copy
// that holds it: the change of each member reaches his copy, and so the table after the swap.
TEST(CounterReset, AStatementOfSeveralMembersWaitingOnACopyStepChangesEveryCopy) {
    Accounts_Console page;
    Add_Numbered_Members(page.Db(), 5000);
    std::string body, query;
    {
        Reset_Held_At_Step reset(page, 2);
        EXPECT_TRUE(reset.Held);
        // m1 was copied by the first step.
        EXPECT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_Members_Renumbering"), "2000");
        std::jthread credit([&] {
            query = page.Post("kivo03.cgi", {{"MYSQL_TASK", "QUERY_ENTRY"},
                                             {"MYSQL_QUERY", "UPDATE KIVO_Members SET Cash=Cash+1 WHERE Username IN "
                                                             "('m1','m2602')"}}).Body;
        });
        EXPECT_TRUE(Held_Up(page, "%UPDATE KIVO_Members SET Cash=Cash+1%"));
        reset.Let_Go();
        credit.join();
        body = reset.Ended();
    }
    EXPECT_TRUE(Contains(body, "The rows were renumbered.")) << body.substr(0, 3000);
    EXPECT_TRUE(Contains(query, "Cash=Cash+1 WHERE Username IN (&#39;m1&#39;,&#39;m2602&#39;);<br>O.K.")) << query;
    EXPECT_EQ(page.Value("SELECT GROUP_CONCAT(Cash ORDER BY Username) FROM KIVO_Members WHERE Username IN ('m1','m2602')"),
              "1.00000000,1.00000000");
    Expect_Numbered(page, 0);
    Expect_Totals_Right(page);
    EXPECT_EQ(Reset_Leftovers(page.Db()), "0 tables, 0 triggers");
}

// A group made while the reset waits to put its copy in place (caught up, the live table's
// triggers moved onto the copy): the group waits for the reset's end, then adds its column, which
// no rename takes away.
TEST(CounterReset, AGroupMadeWhileTheResetWaitsToRenameKeepsItsColumn) {
    Accounts_Console page;
    Add_Numbered_Members(page.Db(), 2500);
    std::string reset_body, group_body;
    {
        auto table = std::make_unique<Table_In_Use>(page.Db().Name, "KIVO_Members");
        std::jthread reset([&] { reset_body = page.Post("kivo08.cgi", {{"RESET_USERS_COUNTER", "YES"}}).Body; });
        EXPECT_NE(Waiting_Connection(page.Db(), "%CREATE TRIGGER `KIVO_Members_Renumbering_Changed`%"), "");
        auto name = std::make_unique<Name_Held>(page, "KIVO_Members_Old");
        table.reset();
        // Its rename tried again and again while the name is held.
        EXPECT_NE(Waiting_Connection(page.Db(), "%RENAME TABLE `KIVO_Members` TO%"), "");
        std::jthread group([&] {
            group_body = page.Post("kivo08.cgi", {{"STORE_NEW_GROUP_IN_DB", "YES"},
                                                  {"STORE_OP", "ADD_A_GROUP"},
                                                  {"GROUP_NAME", "late"},
                                                  {"GROUP_CRITERIA", "Status=1"}}).Body;
        });
        EXPECT_TRUE(Held_Up(page, "%GET_LOCK(%numbers of KIVO_Members%"));
        name.reset();
        reset.join();
        group.join();
    }
    EXPECT_TRUE(Contains(reset_body, "The rows were renumbered.")) << reset_body.substr(0, 3000);
    EXPECT_FALSE(Contains(group_body, "could not be added")) << group_body.substr(0, 3000);
    EXPECT_EQ(page.Value("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND "
                         "TABLE_NAME='KIVO_Members' AND COLUMN_NAME='Group_late_Belonging'"),
              "1");
    EXPECT_EQ(Reset_Leftovers(page.Db()), "0 tables, 0 triggers");
    EXPECT_EQ(Own_Triggers(page), "3");
    Expect_Numbered(page);
    Expect_Totals_Right(page);
}

// A reset meeting the members' table in use by a long transaction is refused, the cause named,
// and leaves the site as it was: no table or trigger of its own left.
TEST(CounterReset, ATableInUseRefusesItAndLeavesNothing) {
    Accounts_Console page;
    Add_Numbered_Members(page.Db(), 50);
    page.Site.Use_Short_Table_Wait();
    const std::string before = Checksum_All(page.Db());
    std::string body;
    {
        Table_In_Use reader(page.Db().Name, "KIVO_Members");
        body = page.Post("kivo08.cgi", {{"RESET_USERS_COUNTER", "YES"}}).Body;
    }
    EXPECT_TRUE(Contains(body, "<p style=\"color:red\">The counter could not be reset: " + Table_In_Use_Text + "</p>"))
        << body.substr(0, 3000);
    EXPECT_EQ(Checksum_All(page.Db()), before);
    EXPECT_EQ(Reset_Leftovers(page.Db()), "0 tables, 0 triggers");
    Expect_Totals_Right(page);
}

// A reset meeting the members in use by a transaction that read them (as the database's purge
// holds them) tries its table changes again and again, each try a moment: the members' credits
// sent meanwhile through the crediting program wait behind a try no longer than the try, not
// behind the tries' sum, and all go through; the reset waits on and finishes once the table is
// let go.
TEST(CounterReset, ATableChangeWaitingForTheMembersHoldsAMembersCreditAMomentOnly) {
    Accounts_Console page;
    Add_Numbered_Members(page.Db(), 50);
    // A paid-click visit of each member, its timer run out: a few credited before the reset, for
    // the program's own pace on this machine, the others one every 50 ms for several of its tries.
    page.Execute("INSERT INTO KIVO_PTC_Campaigns (Name,URL,Comission,Comission_Type,Credit_Upline,Validity_Start,"
                 "Validity_End,Timer) VALUES ('Ad','http://ads.test/Ad',1,0,0,NOW()-INTERVAL 1 DAY,NOW()+INTERVAL 1 DAY,2);"
                 "INSERT INTO KIVO_Timer_Verification (Session_ID,Code,Campaign,Campaign_Type,User,User_Type,IP,Domain,"
                 "Redirected_From,Created,Timer) SELECT Number,Number+7,'Ad',0,Username,'default','10.0.0.9','host.test',"
                 "'',NOW()-INTERVAL 30 SECOND,20 FROM KIVO_Members");
    const Rows visits = page.Query("SELECT CONCAT('sid=',Session_ID,'&vc=',Code) FROM KIVO_Timer_Verification");
    constexpr std::size_t Alone = 5;
    const double brief = std::chrono::duration<double>(kivo::Brief_Exclusive_Wait).count();
    // The longest of the credits of the visits from..to, in seconds, each sent `pause` after the
    // last; each credited.
    std::size_t credited = 0;
    auto longest_credit = [&](std::size_t from, std::size_t to, std::chrono::milliseconds pause) {
        double longest = 0;
        for (std::size_t visit = from; visit < to && visit < visits.size(); ++visit, ++credited) {
            auto start = std::chrono::steady_clock::now();
            Cgi_Response credit = Run_Cgi("kivocrdt.cgi", {.Query = visits[visit][0]}, page.Site.Folder);
            longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            EXPECT_EQ(credit.Exit_Status, 0);
            EXPECT_FALSE(Contains(credit.Body, "could not be credited")) << credit.Body.substr(0, 2000);
            std::this_thread::sleep_for(pause);
        }
        return longest;
    };
    const double alone = longest_credit(0, Alone, 0ms);
    std::string body;
    double beside = -1;
    bool waiting = false, made_meanwhile = true;
    {
        auto table = std::make_unique<Table_In_Use>(page.Db().Name, "KIVO_Members");
        std::jthread reset([&] { body = page.Post("kivo08.cgi", {{"RESET_USERS_COUNTER", "YES"}}).Body; });
        try {
            waiting = Waiting_Connection(page.Db(), "%CREATE TRIGGER `KIVO_Members_Renumbering_Changed`%") != "";
            if (waiting) beside = longest_credit(Alone, visits.size(), 50ms);
            made_meanwhile = page.Value("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA="
                                        "DATABASE() AND TRIGGER_NAME LIKE '%Renumbering%'") != "0";
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
        table.reset();
        reset.join();
    }
    EXPECT_TRUE(waiting);
    EXPECT_FALSE(made_meanwhile);
    // The try's wait and a margin over the program's own pace.
    EXPECT_GE(beside, 0);
    EXPECT_LT(beside, alone + brief + 0.75) << "alone " << alone;
    EXPECT_EQ(credited, visits.size());
    EXPECT_TRUE(Contains(body, "The rows were renumbered.")) << body.substr(0, 3000);
    EXPECT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_Timer_Verification"), "0");
    Expect_Numbered(page);
    Expect_Totals_Right(page);
    EXPECT_EQ(Reset_Leftovers(page.Db()), "0 tables, 0 triggers");
}

// A column added to the members or dropped from them while the reset copies them (as a group or
// a sign-up field is made or deleted) would be missing from the copy or fail its steps: the reset
// is refused, the change named as the cause, and leaves the members as they were, with the change,
// and nothing of its own.
TEST(CounterReset, AColumnChangedDuringTheCopyRefusesIt) {
    const struct {
        const char* what;
        const char* before;  // made before the reset, if anything
        const char* change;
        const char* columns_after;
    } cases[] = {
        {"added", nullptr, "ALTER TABLE KIVO_Members ADD COLUMN Group_late_Belonging TINYINT(1) UNSIGNED NOT NULL DEFAULT 0",
         "1"},
        {"dropped", "ALTER TABLE KIVO_Members ADD COLUMN Group_late_Belonging TINYINT(1) UNSIGNED NOT NULL DEFAULT 0",
         "ALTER TABLE KIVO_Members DROP COLUMN Group_late_Belonging", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Accounts_Console page;
        Add_Numbered_Members(page.Db(), 5000);
        if (c.before) page.Execute(c.before);
        const std::string order = Order(page);
        std::string body;
        {
            Reset_Held_At_Step reset(page, 2);
            EXPECT_TRUE(reset.Held);
            std::jthread changed([&] { page.Execute(c.change); });
            EXPECT_NE(Waiting_Connection(page.Db(), std::string(c.change).substr(0, 30) + "%"), "");
            reset.Let_Go();
            changed.join();
            body = reset.Ended();
        }
        EXPECT_TRUE(Contains(body, "<p style=\"color:red\">The counter could not be reset: the table&#39;s columns or "
                                   "indexes were changed meanwhile. Try again.</p>"))
            << body.substr(0, 3000);
        EXPECT_EQ(Order(page), order);
        EXPECT_EQ(page.Value("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND "
                             "TABLE_NAME='KIVO_Members' AND COLUMN_NAME='Group_late_Belonging'"),
                  c.columns_after);
        EXPECT_EQ(Reset_Leftovers(page.Db()), "0 tables, 0 triggers");
        EXPECT_EQ(Own_Triggers(page), "3");
        Expect_Totals_Right(page);
    }
}

namespace {

// A reset of the members cut at its rename, the live table's own triggers moved onto the copy
// (the followers carrying the live table's writes there): its program killed, then its connection.
void Cut_At_Rename(const Accounts_Console& page) {
    auto table = std::make_unique<Table_In_Use>(page.Db().Name, "KIVO_Members");
    auto job = page.Site.Post_Streamed("kivo08.cgi", With_Pair(page.Pair, {{"RESET_USERS_COUNTER", "YES"}}));
    ASSERT_NE(Waiting_Connection(page.Db(), "%CREATE TRIGGER `KIVO_Members_Renumbering_Changed`%"), "");
    {
        Name_Held name(page, "KIVO_Members_Old");
        table.reset();
        std::string reset = Waiting_Connection(page.Db(), "%RENAME TABLE `KIVO_Members` TO%");
        ASSERT_NE(reset, "") << job->So_Far();
        Kill_Job_And_Connection(page, *job, reset);
    }
    ASSERT_EQ(Reset_Leftovers(page.Db()), "2 tables, 3 triggers");
}

// Signs up a member and changes another's status, as a writer of the site does.
void Write_Members(const Accounts_Console& page, int writer) {
    std::string name = "w" + std::to_string(writer);
    page.Execute(Site_Isolation + "INSERT INTO KIVO_Members (Username,Signup_Time,Status) VALUES ('" + name +
                 "',NOW(),1); UPDATE KIVO_Members SET Status=2 WHERE Username='m" + std::to_string(3 * writer + 10) + "'");
}

}  // namespace

// The live table's own triggers come back from the copy under the forward move's lock: writers
// queued behind the undo's lock (the next reset's) run once it has moved every trigger, and are
// counted once. A move cut short between its two statements (a KILL of the reset's connection),
// which leaves a trigger on both tables or on neither and counts writes twice or not at all, is
// found by the undo, which counts the kept totals again under that lock. Each is followed by the
// next reset and a start (either first): the kept totals equal a count after each.
TEST(CounterReset, TheUndoCountsEachWriteOnceWhereverAMoveWasCut) {
    // The states a cut inside the move leaves, made from the triggers moved onto the copy.
    enum class Cut { Moved, On_Both, On_Neither };
    const struct {
        const char* what;
        Cut cut;
        bool reset_first;
    } cases[] = {
        {"moved, the reset first", Cut::Moved, true},
        {"on both tables, the reset first", Cut::On_Both, true},
        {"on neither table, the reset first", Cut::On_Neither, true},
        {"on both tables, the start first", Cut::On_Both, false},
        {"on neither table, the start first", Cut::On_Neither, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Accounts_Console page;
        Add_Numbered_Members(page.Db(), 2500);
        ASSERT_NO_FATAL_FAILURE(Cut_At_Rename(page));
        if (c.cut == Cut::On_Both)
            page.Execute(page.Value("SELECT CONCAT('CREATE TRIGGER KIVO_Members_Added AFTER INSERT ON KIVO_Members FOR EACH "
                                    "ROW ',ACTION_STATEMENT) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA=DATABASE() "
                                    "AND TRIGGER_NAME='Renumbered_KIVO_Members_Added'"));
        if (c.cut == Cut::On_Neither) page.Execute("DROP TRIGGER Renumbered_KIVO_Members_Changed");
        if (c.cut != Cut::Moved) {
            // The cut counts a write twice or not at all: the totals no longer agree.
            Write_Members(page, 100);
            EXPECT_FALSE(Log_Totals_Disagreements(page.Db()).empty());
        }
        auto start = [&] {
            Cgi_Response script = Run_Setup_Script(page.Db().Name);
            EXPECT_EQ(script.Exit_Status, 0) << script.Errors;
        };
        auto expect_counted = [&](const char* after) {
            SCOPED_TRACE(after);
            EXPECT_EQ(Reset_Leftovers(page.Db()), "0 tables, 0 triggers");
            EXPECT_EQ(Own_Triggers(page), "3");
            Expect_Totals_Right(page);
        };
        if (!c.reset_first) {
            start();
            expect_counted("the start");
        }
        // The next reset waits for the members in use (at its undo's lock when a cut left
        // something, else at the making of its followers); writers queue behind it.
        std::string body;
        std::atomic<int> refused{0};
        {
            auto table = std::make_unique<Table_In_Use>(page.Db().Name, "KIVO_Members");
            std::jthread reset([&] { body = page.Post("kivo08.cgi", {{"RESET_USERS_COUNTER", "YES"}}).Body; });
            if (c.reset_first) {
                EXPECT_NE(Waiting_Connection(page.Db(), "%LOCK TABLES `KIVO_Members` WRITE%"), "");
            } else {
                EXPECT_NE(Waiting_Connection(page.Db(), "%CREATE TRIGGER `KIVO_Members_Renumbering_Changed`%"), "");
            }
            std::vector<std::jthread> writers;
            // The members let go on every path before the writers and the reset are joined.
            struct Let_Go {
                std::unique_ptr<Table_In_Use>& Held;
                ~Let_Go() { Held.reset(); }
            } let_go{table};
            for (int writer = 0; writer < 6; ++writer)
                writers.emplace_back([&, writer] {
                    try {
                        Write_Members(page, writer);
                    } catch (const std::exception& error) {
                        ADD_FAILURE() << error.what();
                        ++refused;
                    }
                });
            for (auto end = std::chrono::steady_clock::now() + 10s;
                 std::chrono::steady_clock::now() < end &&
                 Connections_Like(page.Db(), "%INSERT INTO KIVO_Members (Username,Signup_Time,Status) VALUES ('w%").size() < 6;)
                std::this_thread::sleep_for(10ms);
        }
        EXPECT_EQ(refused, 0);
        EXPECT_TRUE(Contains(body, "The rows were renumbered.")) << body.substr(0, 3000);
        expect_counted("the reset");
        EXPECT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_Members WHERE Username LIKE 'w%'"), c.cut == Cut::Moved ? "6" : "7");
        if (c.reset_first) {
            start();
            expect_counted("the start");
        }
        Expect_Numbered(page);
    }
}
