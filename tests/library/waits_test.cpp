// A connection waits for a row or a table that another connection holds a few seconds at a time,
// and all its waiting, its transactions' tries included, ends within the request's bound: then
// every wait ends at once, nothing is changed, and a new connection goes through once the row is
// free.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db_fixture.h"
#include "kivo/exclusive_statement.h"
#include "kivo/schema.h"
#include "kivo/transaction.h"
#include "kivo/waits.h"

using namespace kivo;
using namespace std::chrono;

using Waits = Library_Database;

namespace {

double Seconds_Since(steady_clock::time_point start) { return duration<double>(steady_clock::now() - start).count(); }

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
    double one_wait = Seconds_Since(start);
    EXPECT_GT(one_wait, Row_Wait_Seconds - 0.5);
    EXPECT_LT(one_wait, Row_Wait_Seconds + 1.5);

    // A transaction tries again while waiting is left, then at once to the last try.
    int tries = 0;
    bool done = Run_Transaction([&] {
        ++tries;
        return Db_Query(3, "UPDATE T SET N=N+1 WHERE Id=2") && Db_Query(3, "UPDATE T SET N=N+1 WHERE Id=1");
    });
    EXPECT_FALSE(done);
    EXPECT_EQ(tries, 8);
    double all = Seconds_Since(start);
    EXPECT_GT(all, Request_Wait_Seconds - 2.5);
    EXPECT_LT(all, Request_Wait_Seconds + 1.5);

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
        EXPECT_LT(Seconds_Since(asked), 1.0);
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
    EXPECT_LT(Seconds_Since(start), left + 1.0);
    EXPECT_LE(Wait_Seconds_Left(), 1);
    EXPECT_EQ(database->Value("SELECT N FROM T"), "1");
}
