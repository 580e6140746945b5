// A connection waits for a row or a table that another connection holds a few seconds at a time,
// and all its waiting, its transactions' tries included, ends within the request's bound: then
// every wait ends at once, nothing is changed, and a new connection goes through once the row is
// free. A long job's waits are each bounded instead.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db_fixture.h"
#include "kivo/database.h"
#include "kivo/exclusive_statement.h"
#include "kivo/schema.h"
#include "kivo/transaction.h"
#include "kivo/waits.h"

using namespace kivo;
using namespace std::chrono;

using Waits = Library_Database;

namespace {

double Seconds_Since(steady_clock::time_point start) { return duration<double>(steady_clock::now() - start).count(); }

// What a loaded two-core machine may add to a wait's end, beyond the bound itself: far less than a
// wait that no bound ends (the holders here hold until the test ends).
constexpr double Load_Slack = 2.5;

}  // namespace

TEST_F(Waits, AConnectionsWaitingEndsWithinItsBoundTriesIncluded) {
    database->Execute(
        "CREATE TABLE T (Id INT PRIMARY KEY, N INT NOT NULL) ENGINE=InnoDB; INSERT INTO T VALUES (1,0),(2,0);"
        "CREATE TABLE Locked (Id INT) ENGINE=InnoDB");
    auto row = std::make_unique<kivo_test::Held_Rows>(database->Name, "SELECT * FROM T WHERE Id=1 FOR UPDATE");
    kivo_test::Held_Rows table(database->Name, "LOCK TABLES Locked WRITE");
    kivo_test::Held_Rows named(database->Name, "SELECT GET_LOCK(" + Lock_Name("named") + ",0)");
    const auto start = steady_clock::now();

    // One wait for the row, with a statement sent behind it: that one's answer is still its own
    // after the connection's waits were lowered in between.
    std::vector<bool> accepted;
    Db_Query_Together({{1, "UPDATE T SET N=1 WHERE Id=1"}, {2, "SELECT 'behind'"}},
                      [&](std::size_t, bool done) { accepted.push_back(done); });
    EXPECT_EQ(accepted, (std::vector<bool>{false, true}));
    EXPECT_TRUE(Db_Table_In_Use(1));
    EXPECT_EQ(Db_Field(2, 0, 0), "behind");
    // A wait ends when the server gives up on it, on a loaded machine some while after.
    double one_wait = Seconds_Since(start);
    EXPECT_GT(one_wait, Row_Wait_Seconds - 0.5);
    EXPECT_LT(one_wait, Row_Wait_Seconds + Load_Slack);

    // A transaction tries again while waiting is left, and no more.
    int tries = 0;
    bool done = Run_Transaction([&] {
        ++tries;
        return Db_Query(3, "UPDATE T SET N=N+1 WHERE Id=2") && Db_Query(3, "UPDATE T SET N=N+1 WHERE Id=1");
    });
    EXPECT_FALSE(done);
    EXPECT_GE(tries, 2);
    // The last wait may end up to a second past the bound (kivo/waits.h).
    double all = Seconds_Since(start);
    EXPECT_GT(all, Request_Wait_Seconds - 2.5);
    EXPECT_LT(all, Request_Wait_Seconds + 1 + Load_Slack);

    // The waiting spent, nothing held elsewhere is waited for any more.
    const struct {
        const char* what;
        std::function<bool()> wait;
    } spent[] = {
        {"a row", [] { return Db_Query(1, "UPDATE T SET N=1 WHERE Id=1"); }},
        {"a table", [] { return Db_Query(1, "SELECT COUNT(*) FROM Locked"); }},
        {"a table taken for itself", [] { return Db_Exclusive(1, "ALTER TABLE Locked ADD COLUMN A INT"); }},
        {"a named lock", [] { return Db_Get_Lock(1, "named"); }},
        {"a transaction", [] { return Run_Transaction([] { return Db_Query(3, "DELETE FROM T WHERE Id=1"); }); }},
    };
    for (const auto& c : spent) {
        SCOPED_TRACE(c.what);
        auto asked = steady_clock::now();
        EXPECT_FALSE(c.wait());
        // At once: well below any wait's bound, whatever the load.
        EXPECT_LT(Seconds_Since(asked), Load_Slack);
    }
    EXPECT_EQ(database->Value("SELECT GROUP_CONCAT(N ORDER BY Id) FROM T"), "0,0");

    // The next request, the row free, goes through.
    row.reset();
    Reconnect();
    EXPECT_TRUE(Run_Transaction([] { return Db_Query(3, "UPDATE T SET N=N+1 WHERE Id=1"); }));
    EXPECT_EQ(database->Value("SELECT GROUP_CONCAT(N ORDER BY Id) FROM T"), "1,0");
}

// A wait that ends with its row counts as one that ends without: every later wait is held to what
// is left, a statement's own waits and the statements sent together too, which share it.
TEST_F(Waits, EachWaitIsHeldToWhatIsLeftWhetherTheWaitsBeforeGotTheirLockOrNot) {
    database->Execute("CREATE TABLE T (Id INT PRIMARY KEY, N INT NOT NULL) ENGINE=InnoDB; INSERT INTO T VALUES (1,0);"
                      "CREATE TABLE Locked (Id INT) ENGINE=InnoDB");
    {
        kivo_test::Held_Rows row(database->Name, "SELECT * FROM T WHERE Id=1 FOR UPDATE", milliseconds(3000));
        EXPECT_TRUE(Db_Query(1, "UPDATE T SET N=1 WHERE Id=1"));
    }
    const long long left = Wait_Seconds_Left();
    EXPECT_GE(left, Request_Wait_Seconds - 4);
    EXPECT_LE(left, Request_Wait_Seconds - 2);

    const std::string seconds = std::to_string(left);
    const struct {
        const char* what;
        std::string statement, sent;
    } own[] = {
        {"a row's wait shorter than what is left", With_Own_Waits("SELECT 1", 1),
         "SET STATEMENT innodb_lock_wait_timeout=1 FOR SELECT 1"},
        {"waits longer than what is left", With_Own_Waits("SELECT 1", 60, 60),
         "SET STATEMENT lock_wait_timeout=" + seconds + ",innodb_lock_wait_timeout=" + seconds + " FOR SELECT 1"},
        {"beside the statement's own settings", With_Own_Waits("SET STATEMENT sql_mode='' FOR SELECT 1", 60),
         "SET STATEMENT innodb_lock_wait_timeout=" + seconds + ",sql_mode='' FOR SELECT 1"},
    };
    for (const auto& c : own) EXPECT_EQ(c.statement, c.sent) << c.what;

    // Three statements sent together, each meeting the table locked, wait no longer in all.
    kivo_test::Held_Rows table(database->Name, "LOCK TABLES Locked WRITE");
    const auto start = steady_clock::now();
    std::vector<bool> accepted;
    Db_Query_Together(1, {"SELECT COUNT(*) FROM Locked", "SELECT COUNT(*) FROM Locked", "SELECT COUNT(*) FROM Locked"},
                      [&](std::size_t, bool done) { accepted.push_back(done); });
    EXPECT_EQ(accepted, (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(Db_Table_In_Use(1));
    EXPECT_LT(Seconds_Since(start), left + 1 + Load_Slack);
    EXPECT_LE(Wait_Seconds_Left(), 1);
    EXPECT_EQ(database->Value("SELECT N FROM T"), "1");
}

// A long job's waits are each bounded by themselves: the work it did before shortens none, a wait
// for a row held throughout ends at its bound each time, and a transaction's tries wait within a
// bound of their own, after which the connection's waits are as before. A request's waits, after
// the same work, end at once.
TEST_F(Waits, AJobBoundsEachWaitByItselfNotTheirSum) {
    database->Execute("CREATE TABLE T (Id INT PRIMARY KEY, N INT NOT NULL) ENGINE=InnoDB; INSERT INTO T VALUES (1,0),(2,0)");
    // A row's wait of a second, as a server set so shortens it.
    ASSERT_TRUE(Db_Query(1, "SET SESSION innodb_lock_wait_timeout=1"));
    const std::string waits = "SELECT CONCAT(@@SESSION.innodb_lock_wait_timeout,'/',@@SESSION.lock_wait_timeout)";
    ASSERT_TRUE(Db_Query(1, waits));
    const std::string session_waits = Db_Field(1, 0, 0);
    Db_Wait_As_Job();
    // Twenty seconds of work before, as a long job's load and count.
    Db_Waited(seconds(20));
    EXPECT_EQ(Wait_Seconds_Left(), Request_Wait_Seconds);
    {
        kivo_test::Held_Rows row(database->Name, "SELECT * FROM T WHERE Id=1 FOR UPDATE");
        for (int wait = 0; wait < 3; ++wait) {
            auto start = steady_clock::now();
            EXPECT_FALSE(Db_Query(1, "UPDATE T SET N=1 WHERE Id=1"));
            EXPECT_GT(Seconds_Since(start), 0.8) << wait;
        }
    }
    // A row held a moment, past a try's wait: tried again until it is free.
    {
        kivo_test::Held_Rows row(database->Name, "SELECT * FROM T WHERE Id=1 FOR UPDATE", milliseconds(1500));
        int tries = 0;
        EXPECT_TRUE(Run_Transaction([&] { return ++tries && Db_Query(3, "UPDATE T SET N=N+1 WHERE Id=1"); }));
        EXPECT_GE(tries, 2);
    }
    // A transaction that worked past its bound leaves the connection's waits as they were.
    EXPECT_TRUE(Run_Transaction([] {
        Db_Waited(seconds(Request_Wait_Seconds - 1));
        return Db_Query(3, "UPDATE T SET N=N+1 WHERE Id=2");
    }));
    ASSERT_TRUE(Db_Query(1, waits));
    EXPECT_EQ(Db_Field(1, 0, 0), session_waits);
    EXPECT_EQ(database->Value("SELECT GROUP_CONCAT(N ORDER BY Id) FROM T"), "1,1");

    // A request after the same work waits for nothing.
    Reconnect();
    Db_Waited(seconds(20));
    kivo_test::Held_Rows row(database->Name, "SELECT * FROM T WHERE Id=1 FOR UPDATE");
    auto start = steady_clock::now();
    EXPECT_FALSE(Db_Query(1, "UPDATE T SET N=1 WHERE Id=1"));
    // Well short of the row's wait, which a request with waiting left would spend.
    EXPECT_LT(Seconds_Since(start), Load_Slack);
}
