// A transaction's work runs again when it loses a race for a row lock, up to its tries, and for
// nothing else: a failed statement or an asked rollback ends it at once. What a try changed before
// it ended is undone every time.
#include <memory>
#include <string>

#include "db_fixture.h"
#include "kivo/transaction.h"

using namespace kivo;

using Transactions = Library_Database;

TEST_F(Transactions, ALockLostIsTriedAgainAndNothingElseIs) {
    database->Execute("CREATE TABLE T (Id INT PRIMARY KEY, N INT NOT NULL) ENGINE=InnoDB");
    // A lock not granted at once is lost at once, as a lost race ends after the server's wait.
    ASSERT_TRUE(Db_Query(1, "SET SESSION innodb_lock_wait_timeout=0"));
    struct Case {
        const char* what;
        int locked_tries;  // tries that find the row held by another connection (-1: every one)
        Transaction_End asked;
        const char* last_statement;
        Transaction_End end;
        int tries;
        const char* stored;  // N of both rows afterwards
    } cases[] = {
        {"a lock lost once", 1, Transaction_End::Commit, "SELECT 1", Transaction_End::Commit, 2, "1,1"},
        {"a lock lost every time", -1, Transaction_End::Commit, "SELECT 1", Transaction_End::Failed, 8, "0,0"},
        {"a failed statement", 0, Transaction_End::Commit, "UPDATE T SET No_Such=1", Transaction_End::Failed, 1, "0,0"},
        {"a rollback asked for", 0, Transaction_End::Rollback, "SELECT 1", Transaction_End::Rollback, 1, "0,0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        database->Execute("DELETE FROM T; INSERT INTO T VALUES (1,0),(2,0)");
        auto held = std::make_unique<kivo_test::Held_Rows>(database->Name, "SELECT * FROM T WHERE Id=1 FOR UPDATE");
        int tries = 0;
        Transaction_End end = Run_Transaction(
            [&] {
                if (++tries > c.locked_tries && c.locked_tries >= 0) held.reset();
                // The row changed first is undone with the try that meets the held one.
                bool done = Db_Query(1, "UPDATE T SET N=N+1 WHERE Id=2") && Db_Query(1, "UPDATE T SET N=N+1 WHERE Id=1") &&
                            Db_Query(1, c.last_statement);
                return done ? c.asked : Transaction_End::Failed;
            },
            1);
        held.reset();
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(tries, c.tries);
        EXPECT_EQ(database->Value("SELECT GROUP_CONCAT(N ORDER BY Id) FROM T"), c.stored);
    }
}
