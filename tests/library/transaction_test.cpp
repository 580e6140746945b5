// A transaction's work runs again when it loses a race for a row lock, after a short pause, for as
// long as the connection's waiting lasts, and for nothing else: a failed statement or an asked
// rollback ends it at once. What a try changed before it ended is undone every time. A real
// deadlock between two connections is such a race.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "db_fixture.h"
#include "kivo/transaction.h"
#include "kivo/waits.h"

using namespace kivo;
using namespace std::chrono;

using Transactions = Library_Database;

TEST_F(Transactions, ALockLostIsTriedAgainAndNothingElseIs) {
    database->Execute("CREATE TABLE T (Id INT PRIMARY KEY, N INT NOT NULL) ENGINE=InnoDB");
    struct Case {
        const char* what;
        int locked_tries;  // tries that find the row held by another connection (-1: every one)
        int held_ms;       // else: how long the other connection holds it, whatever the tries (0: not so)
        Transaction_End asked;
        const char* last_statement;
        Transaction_End end;
        int tries;  // 0: several, as many as the waiting allows
        double least_took, most_took;  // seconds
        const char* stored;  // N of both rows afterwards
        bool lock_lost_before = false;  // a statement on another slot lost a lock before the transaction
    } cases[] = {
        {"a lock lost once", 1, 0, Transaction_End::Commit, "SELECT 1", Transaction_End::Commit, 2, 0, 1.0, "1,1"},
        {"a lock lost every time", -1, 0, Transaction_End::Commit, "SELECT 1", Transaction_End::Failed, 0, 0, 3.0, "0,0"},
        {"a failed statement", 0, 0, Transaction_End::Commit, "UPDATE T SET No_Such=1", Transaction_End::Failed, 1, 0, 1.0,
         "0,0"},
        {"a failed statement after a lock lost elsewhere", 0, 0, Transaction_End::Commit, "UPDATE T SET No_Such=1",
         Transaction_End::Failed, 1, 0, 1.0, "0,0", true},
        {"a rollback asked for", 0, 0, Transaction_End::Rollback, "SELECT 1", Transaction_End::Rollback, 1, 0, 1.0, "0,0"},
        // Tries back to back would all be lost within the second: they go on after pauses until
        // the row is free, then the work is done once.
        {"a row held a second", -1, 1000, Transaction_End::Commit, "SELECT 1", Transaction_End::Commit, 0, 0.9, 4.0, "1,1"},
        // The try that finds the row free fails otherwise: that failure ends the tries.
        {"a row held a second, then a failed statement", -1, 1000, Transaction_End::Commit, "UPDATE T SET No_Such=1",
         Transaction_End::Failed, 0, 0.9, 4.0, "0,0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reconnect();
        // A lock not granted at once is lost at once, as a lost race ends after the server's wait.
        ASSERT_TRUE(Db_Query(1, "SET SESSION innodb_lock_wait_timeout=0"));
        // A second of waiting left: the tries after lost races end with it.
        if (c.locked_tries < 0 && c.held_ms == 0) Db_Waited(seconds(Request_Wait_Seconds - 1));
        database->Execute("DELETE FROM T; INSERT INTO T VALUES (1,0),(2,0)");
        auto held = std::make_unique<kivo_test::Held_Rows>(
            database->Name, "SELECT * FROM T WHERE Id=1 FOR UPDATE",
            c.held_ms > 0 ? std::optional<milliseconds>(c.held_ms) : std::nullopt);
        // Its error stays in slot 2, which the transaction's work never uses.
        if (c.lock_lost_before) {
            ASSERT_FALSE(Db_Query(2, "UPDATE T SET N=N WHERE Id=1"));
            ASSERT_TRUE(Db_Lock_Conflict(2));
        }
        int tries = 0;
        const auto start = steady_clock::now();
        Transaction_End end = Run_Transaction(
            [&] {
                if (++tries > c.locked_tries && c.locked_tries >= 0) held.reset();
                // The row changed first is undone with the try that meets the held one.
                bool done = Db_Query(1, "UPDATE T SET N=N+1 WHERE Id=2") && Db_Query(1, "UPDATE T SET N=N+1 WHERE Id=1") &&
                            Db_Query(1, c.last_statement);
                return done ? c.asked : Transaction_End::Failed;
            },
            1);
        const double took = duration<double>(steady_clock::now() - start).count();
        held.reset();
        EXPECT_EQ(end, c.end);
        if (c.tries > 0) EXPECT_EQ(tries, c.tries);
        else EXPECT_GE(tries, 2);
        // The pauses between tries are short, and end with the waiting or once the row is free.
        EXPECT_GE(took, c.least_took);
        EXPECT_LT(took, c.most_took);
        EXPECT_EQ(database->Value("SELECT GROUP_CONCAT(N ORDER BY Id) FROM T"), c.stored);
    }
}

// Two connections each hold a row the other then asks for: the server ends the one that has
// changed less, here the library's, which runs its work again after a pause and commits once the
// other has let go (undoing its own).
TEST_F(Transactions, ADeadlockIsTriedAgainAfterAPause) {
    database->Execute("CREATE TABLE T (Id INT PRIMARY KEY, N INT NOT NULL) ENGINE=InnoDB;"
                      "INSERT INTO T SELECT seq, 0 FROM seq_1_to_20; CREATE TABLE Taken (Id INT) ENGINE=InnoDB");
    auto waiting_for_a_lock = [&] {
        return database->Value("SELECT COUNT(*) FROM information_schema.INNODB_TRX JOIN information_schema.PROCESSLIST ON "
                               "ID=trx_mysql_thread_id WHERE trx_state='LOCK WAIT' AND DB=DATABASE()") != "0";
    };
    std::unique_ptr<kivo_test::Held_Rows> other;
    std::thread taking;
    int tries = 0;
    std::string first_error;
    bool done = Run_Transaction([&] {
        if (!Db_Query(1, "UPDATE T SET N=N+1 WHERE Id=1")) return false;
        if (++tries == 1) {
            // The other takes rows 20 down to 2, writing a row for each, then waits for row 1; it
            // lets go a moment after it has it.
            taking = std::thread([&] {
                other = std::make_unique<kivo_test::Held_Rows>(
                    database->Name, "INSERT INTO Taken SELECT Id FROM T ORDER BY Id DESC FOR UPDATE", milliseconds(300));
            });
            for (int i = 0; i < 1000 && !waiting_for_a_lock(); ++i) std::this_thread::sleep_for(milliseconds(5));
        }
        if (Db_Query(1, "UPDATE T SET N=N+1 WHERE Id=2")) return true;
        if (first_error.empty()) first_error = Db_Error(1);
        return false;
    }, 1);
    taking.join();
    other.reset();
    EXPECT_TRUE(done);
    EXPECT_EQ(tries, 2);
    EXPECT_TRUE(first_error.find("Deadlock") != std::string::npos) << first_error;
    EXPECT_EQ(database->Value("SELECT GROUP_CONCAT(N ORDER BY Id) FROM T WHERE Id<=3"), "1,1,0");
}
