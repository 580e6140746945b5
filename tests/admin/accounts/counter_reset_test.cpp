// A counter's reset renumbers the members where they stand, in short steps of ascending numbers,
// while the site goes on writing: every member is kept with his latest values, the numbers run
// 1..n in the old order with n+1 next, and the totals kept beside the table are never touched.
// Cut short at any moment, it leaves a table the site writes on and whose next reset finishes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "accounts_fixture.h"
#include "kivo/number_jobs.h"
#include "kivo/schema.h"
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

// Whether the members are numbered 1..n but for `gaps` at most, and the next one added takes the
// number after the last.
void Expect_Numbered(const Accounts_Console& page, long long gaps = 0) {
    Rows figures = page.Query("SELECT MIN(Number),MAX(Number),COUNT(*) FROM KIVO_Members");
    long long last = std::stoll(figures[0][1]), count = std::stoll(figures[0][2]);
    EXPECT_EQ(figures[0][0], "1");
    EXPECT_LE(last - count, gaps);
    page.Execute("INSERT INTO KIVO_Members (Username,Signup_Time,Status) VALUES ('next',NOW(),1)");
    EXPECT_EQ(page.Value("SELECT Number FROM KIVO_Members WHERE Username='next'"), std::to_string(last + 1));
    page.Execute("DELETE FROM KIVO_Members WHERE Username='next'");
}

// Whether the members of each kind of name ("m" added by the fixture, "w" by writers) stand in
// the order they were added: a reset keeps the order of the numbers.
void Expect_Order_Kept(const Accounts_Console& page) {
    for (const char* kind : {"m", "w"})
        EXPECT_EQ(page.Value(std::string("SELECT COUNT(*) FROM (SELECT CAST(SUBSTR(Username,2) AS UNSIGNED) AS Seq,LAG("
                                         "CAST(SUBSTR(Username,2) AS UNSIGNED)) OVER (ORDER BY Number) AS Before_It FROM "
                                         "KIVO_Members WHERE Username REGEXP '^") + kind + "[0-9]+$') AS Kind WHERE "
                                         "Seq<Before_It"),
                  "0")
            << kind;
}

void Expect_Totals_Right(const Accounts_Console& page) {
    for (const std::string& line : Log_Totals_Disagreements(page.Db())) ADD_FAILURE() << line;
}

// The connection of the reset in progress: the holder of the members' reset gate; empty when none.
std::string Reset_Connection(const Accounts_Console& page) {
    return page.Value("SELECT IFNULL(IS_USED_LOCK(" + kivo::Lock_Name(kivo::Reset_Lock("KIVO_Members")) + "),'')");
}

std::string Post_Reset(const Accounts_Console& page) {
    return page.Post("kivo08.cgi", {{"RESET_USERS_COUNTER", "YES"}}).Body;
}

// The sign-ups of every writer so far: each takes a name of its own.
std::atomic<int> Signed_Up{0};

// Writers of the site's kinds, each a program that writes as the site's programs do, until
// stopped: sign-ups (w1, w2, ...), changes of two members' status in one statement, deletes (of
// the fixture's members and of the sign-ups), and credits in a transaction with their credit row,
// picked across the fixture's members. A write the database refuses is counted, and named.
class Writers {
public:
    Writers(const Accounts_Console& page, int members) : Page(page) {
        for (int kind = 0; kind < 4; ++kind)
            Threads.emplace_back([this, kind, members] {
                std::mt19937 pick(kind + 1);
                while (!Stop) {
                    int seq = 1 + static_cast<int>(pick() % members);
                    std::string name = "m" + std::to_string(seq);
                    std::string write;
                    if (kind == 0)
                        write = "kind=signup&name=w" + std::to_string(++Signed_Up);
                    else if (kind == 1)
                        write = "kind=status&status=" + std::to_string(seq % 3) + "&name=" + name + "&other=m" +
                                std::to_string(members + 1 - seq);
                    else if (kind == 2)  // the fixture's members and the sign-ups in turn, so that gaps keep coming
                        write = "kind=delete&name=" + (pick() % 2 ? name : "w" + std::to_string(1 + pick() % (Signed_Up + 1)));
                    else
                        write = "kind=credit&name=" + name;
                    Cgi_Response written = Run_Cgi("kivo-site-writes.cgi", {.Query = write}, Page.Site.Folder);
                    if (Contains(written.Body, "written\n")) {
                        ++Written;
                    } else {
                        std::lock_guard<std::mutex> noted(Noting);
                        Refused.push_back(write + ": " + written.Body + written.Errors);
                    }
                }
            });
    }
    ~Writers() { Stopped(); }
    // Stops them; the writes refused.
    std::vector<std::string> Stopped() {
        Stop = true;
        for (auto& thread : Threads)
            if (thread.joinable()) thread.join();
        return Refused;
    }
    std::atomic<long long> Written{0};

private:
    const Accounts_Console& Page;
    std::atomic<bool> Stop{false};
    std::mutex Noting;
    std::vector<std::string> Refused;
    std::vector<std::jthread> Threads;
};

}  // namespace

// Writers, at the site's isolation, change statuses (two members a statement), credit cash in
// transactions with their credit rows, sign members up and delete others while the members'
// counter is reset, a member held a moment so that the writes meet every part of it: no
// write is refused, every member is kept with his latest values, in the old order (the sign-ups
// last), numbered 1..n but for the members deleted after their step, n+1 next, and the totals
// are those of the rows.
TEST(CounterReset, BesideWritersKeepsEveryRowWithItsLatestValues) {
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
        {
            // A member held: the reset's step waits for its lock, the writers going on.
            Held_Rows held(page.Db().Name, "SELECT * FROM KIVO_Members WHERE Username='m2605' FOR UPDATE");
            std::jthread reset([&] { body = Post_Reset(page); });
            EXPECT_NE(Waiting_Connection(page.Db(), "%LOCK TABLES `KIVO_Members` WRITE%"), "");
            std::this_thread::sleep_for(1500ms);
            held.Release();
        }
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
    for (const auto& [name, value] : expected)
        EXPECT_EQ(values.count(name) ? values[name] : "missing", value) << name;
    EXPECT_EQ(values.size(), expected.size());
    Expect_Numbered(page, static_cast<long long>(deleted.size()));
    Expect_Totals_Right(page);
}

// The kept totals are never touched by a reset: its steps are updates that change no counted
// value, which the table's own triggers pass over. Every write of the totals of each account table
// is noted by triggers of the test's: none is noted while the reset renumbers the table, and the
// totals equal a count of the rows.
TEST(CounterReset, ItsStepsTouchNoKeptTotal) {
    const struct {
        const char* table;
        const char* program;
        const char* flag;
        const char* rows;  // the fixture's rows, every seventh deleted
    } cases[] = {
        {"KIVO_Members", "kivo08.cgi", "RESET_USERS_COUNTER", ""},
        {"KIVO_Advertisers", "kivo09.cgi", "RESET_ADVERTISERS_COUNTER",
         "INSERT INTO KIVO_Advertisers (Business_Name,E_Mail,Signup_Time,Status) SELECT CONCAT('a',seq),CONCAT('a',seq,"
         "'@example.com'),NOW()-INTERVAL seq MOD 20 DAY,seq MOD 3 FROM seq_1_to_3000; DELETE FROM KIVO_Advertisers WHERE "
         "Number MOD 7=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        Accounts_Console page;
        if (*c.rows) page.Execute(c.rows);
        else Add_Numbered_Members(page.Db(), 3000);
        const std::string table = c.table;
        page.Execute("CREATE TABLE Totals_Written (Totals VARCHAR(64), Event VARCHAR(8))");
        for (const std::string& totals : {table + "_Days", table + "_Statuses"})
            for (const char* event : {"INSERT", "UPDATE", "DELETE"})
                page.Execute("CREATE TRIGGER Noted_" + totals + "_" + event + " BEFORE " + event + " ON " + totals +
                             " FOR EACH ROW INSERT INTO Totals_Written VALUES ('" + totals + "','" + event + "')");
        const std::string order = page.Value("SELECT GROUP_CONCAT(Number ORDER BY Number) FROM " + table);
        std::string body = page.Post(c.program, {{c.flag, "YES"}}).Body;
        EXPECT_TRUE(Contains(body, "renumbered")) << body.substr(0, 3000);
        EXPECT_FALSE(Contains(body, "could not")) << body.substr(0, 3000);
        EXPECT_NE(page.Value("SELECT GROUP_CONCAT(Number ORDER BY Number) FROM " + table), order);
        EXPECT_EQ(page.Value("SELECT MAX(Number)=COUNT(*) FROM " + table), "1");
        EXPECT_EQ(page.Value("SELECT COUNT(*) FROM Totals_Written"), "0");
        Expect_Totals_Right(page);
        // The notes are written when the totals are: a change of status is noted.
        page.Execute("UPDATE " + table + " SET Status=Status+1 ORDER BY Number LIMIT 1");
        EXPECT_NE(page.Value("SELECT COUNT(*) FROM Totals_Written"), "0");
    }
}

// The reset cut (its program killed, then its connection) at random moments and while it waits
// for its lock (the members in use by another connection), with
// writers of every kind running: no write fails, the members stay in their order, the totals equal
// a count after each cut, and the next reset or a start takes the site on from there; a last reset
// numbers the members 1..n with n+1 next. KIVO_TEST_RESET_CUTS sets the random cuts (for a run by
// hand).
TEST(CounterReset, CutAtAnyMomentLeavesATableTheSiteWritesAndTheNextResetFinishes) {
    constexpr int Members = 20000;
    Accounts_Console page;
    Add_Numbered_Members(page.Db(), Members);
    const char* asked = std::getenv("KIVO_TEST_RESET_CUTS");
    const int random_cuts = asked ? std::atoi(asked) : 8;
    // A run by hand cuts at moments of its own each time.
    const unsigned seed = asked ? std::random_device{}() : 76;
    std::mt19937 pick(seed);
    enum class Waits { Nothing, At_The_Lock };
    std::vector<Waits> cuts = {Waits::At_The_Lock};
    for (int cut = 0; cut < random_cuts; ++cut) cuts.push_back(Waits::Nothing);
    // How long an uncut reset takes here, to cut within it.
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Contains(Post_Reset(page), "The rows were renumbered."));
    const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    int cut_numbered = 0, starts = 0, resets = 0, cut_running = 0;
    long long written = 0;
    for (std::size_t at = 0; at < cuts.size(); ++at) {
        SCOPED_TRACE("cut " + std::to_string(at));
        {
            Writers writers(page, Members);
            std::unique_ptr<Table_In_Use> in_use;
            if (cuts[at] == Waits::At_The_Lock) in_use = std::make_unique<Table_In_Use>(page.Db().Name, "KIVO_Members");
            auto job = page.Site.Post_Streamed("kivo08.cgi", With_Pair(page.Pair, {{"RESET_USERS_COUNTER", "YES"}}));
            if (cuts[at] == Waits::At_The_Lock) {
                EXPECT_NE(Waiting_Connection(page.Db(), "%LOCK TABLES `KIVO_Members` WRITE%"), "");
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(pick() % (whole.count() + 100)));
            }
            std::string running = Reset_Connection(page);
            cut_running += !running.empty();
            Kill_Job_And_Connection(page, *job, running);
            in_use.reset();
            // Then, in turn, the setup script's start, the next reset, or the writers alone.
            if (at % 3 == 1) {
                ++starts;
                Cgi_Response script = Run_Setup_Script(page.Db().Name);
                EXPECT_EQ(script.Exit_Status, 0) << script.Errors;
            } else if (at % 3 == 2) {
                ++resets;
                std::string body = Post_Reset(page);
                EXPECT_TRUE(Contains(body, "The rows were renumbered.")) << body.substr(0, 3000);
            }
            for (const std::string& write : writers.Stopped()) ADD_FAILURE() << write;
            written += writers.Written;
        }
        cut_numbered += page.Value("SELECT MAX(Number)=COUNT(*) FROM KIVO_Members") == "1";
        Expect_Order_Kept(page);
        Expect_Totals_Right(page);
    }
    EXPECT_GT(written, 0);
    // The cut while it waits for its lock, at least, killed a reset's connection.
    EXPECT_GT(cut_running, 0);
    ASSERT_TRUE(Contains(Post_Reset(page), "The rows were renumbered."));
    Expect_Numbered(page);
    Expect_Order_Kept(page);
    Expect_Totals_Right(page);
    std::printf("%zu cuts (%d of them while the reset ran, seed %u), %lld writes beside them; %d starts and %d resets "
                "after them; %d times numbered 1..n after\n",
                cuts.size(), cut_running, seed, written, starts, resets, cut_numbered);
}

// A reset whose lock waits for the members in use by a transaction that read them (as the
// database's purge holds them) tries it again and again, each try a moment: the members' credits
// sent meanwhile through the crediting program all go through, and a member's change waits behind
// a try, never behind the tries' sum; the reset's page writes its line between tries, and it
// finishes once the table is let go.
TEST(CounterReset, ItsLockTriesHoldAMembersRequestAMomentOnly) {
    Accounts_Console page;
    Add_Numbered_Members(page.Db(), 50);
    // A paid-click visit of each member, its timer run out, credited one every 50 ms while the reset
    // tries its lock.
    page.Execute("INSERT INTO KIVO_PTC_Campaigns (Name,URL,Comission,Comission_Type,Credit_Upline,Validity_Start,"
                 "Validity_End,Timer) VALUES ('Ad','http://ads.test/Ad',1,0,0,NOW()-INTERVAL 1 DAY,NOW()+INTERVAL 1 DAY,2);"
                 "INSERT INTO KIVO_Timer_Verification (Session_ID,Code,Campaign,Campaign_Type,User,User_Type,IP,Domain,"
                 "Redirected_From,Created,Timer) SELECT Number,Number+7,'Ad',0,Username,'default','10.0.0.9','host.test',"
                 "'',NOW()-INTERVAL 30 SECOND,20 FROM KIVO_Members");
    const Rows visits = page.Query("SELECT CONCAT('sid=',Session_ID,'&vc=',Code) FROM KIVO_Timer_Verification");
    constexpr auto Held_For = 4s;
    std::string body;
    double longest_change = -1;
    {
        auto table = std::make_unique<Table_In_Use>(page.Db().Name, "KIVO_Members");
        auto job = page.Site.Post_Streamed("kivo08.cgi", With_Pair(page.Pair, {{"RESET_USERS_COUNTER", "YES"}}));
        ASSERT_NE(Waiting_Connection(page.Db(), "%LOCK TABLES `KIVO_Members` WRITE%"), "") << job->So_Far();
        auto until = std::chrono::steady_clock::now() + Held_For;
        std::jthread credits([&] {
            for (const auto& visit : visits) {
                Cgi_Response credit = Run_Cgi("kivocrdt.cgi", {.Query = visit[0]}, page.Site.Folder);
                EXPECT_EQ(credit.Exit_Status, 0);
                EXPECT_FALSE(Contains(credit.Body, "could not be credited")) << credit.Body.substr(0, 2000);
                std::this_thread::sleep_for(50ms);
            }
        });
        // A member's change, timed on a connection of its own (no program's start in it).
        while (std::chrono::steady_clock::now() < until) {
            auto start = std::chrono::steady_clock::now();
            page.Execute(Site_Isolation + "UPDATE KIVO_Members SET Cash=Cash WHERE Username='m1'");
            longest_change = std::max(longest_change,
                                      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            std::this_thread::sleep_for(20ms);
        }
        table.reset();
        credits.join();
        body = job->Finish().Body;
    }
    // Behind the tries' sum it would wait the whole hold.
    EXPECT_GE(longest_change, 0);
    EXPECT_LT(longest_change, std::chrono::duration<double>(Held_For).count() / 2);
    EXPECT_TRUE(Contains(body, "The rows were renumbered.")) << body.substr(0, 3000);
    std::size_t lines = 0;
    for (std::size_t at = body.find(" rows renumbered.<br>"); at != std::string::npos;
         at = body.find(" rows renumbered.<br>", at + 1))
        ++lines;
    EXPECT_GE(lines, 3u) << body.substr(0, 3000);
    EXPECT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_Timer_Verification"), "0");
    Expect_Numbered(page);
    Expect_Totals_Right(page);
}

// A reset whose lock meets the members in use past its tries, midway, is refused, the cause named:
// the rows renumbered by the steps before keep their numbers, the page says so, the others keep
// theirs, and the next reset finishes.
TEST(CounterReset, ALockRefusedMidwaySaysWhatItLeft) {
    Accounts_Console page;
    Add_Numbered_Members(page.Db(), 100000);
    page.Site.Use_Short_Table_Wait();
    const std::string order = Order(page);
    std::string body;
    {
        auto job = page.Site.Post_Streamed("kivo08.cgi", With_Pair(page.Pair, {{"RESET_USERS_COUNTER", "YES"}}));
        // Held once the first steps have passed m2000.
        for (auto end = std::chrono::steady_clock::now() + 20s;
             std::chrono::steady_clock::now() < end &&
             page.Value("SELECT Number FROM KIVO_Members WHERE Username='m2000'") == "2000";)
            std::this_thread::sleep_for(5ms);
        Table_In_Use reader(page.Db().Name, "KIVO_Members");
        body = job->Finish().Body;
    }
    EXPECT_TRUE(Contains(body, "<p style=\"color:red\">The counter could not be reset: " + Table_In_Use_Text_Naming("KIVO_Members") +
                                   " The rows renumbered so far keep their new numbers, the others their old ones: the "
                                   "next reset goes on from there.</p>"))
        << body.substr(0, 3000);
    EXPECT_EQ(Order(page), order);
    EXPECT_EQ(page.Value("SELECT MAX(Number)>COUNT(*) FROM KIVO_Members"), "1");
    // The members up to m2000 at least are numbered 1..k.
    EXPECT_GT(std::stoll(page.Value("SELECT COUNT(*) FROM (SELECT Number,ROW_NUMBER() OVER (ORDER BY Number) AS Place FROM "
                                    "KIVO_Members) AS Numbered WHERE Number=Place")),
              1700);
    Expect_Totals_Right(page);
    page.Site.Use_Good_Login();
    EXPECT_TRUE(Contains(Post_Reset(page), "The rows were renumbered."));
    Expect_Numbered(page);
}
