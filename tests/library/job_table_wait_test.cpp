// A long job's statement that takes a table a moment at a time (a step of a counter's reset) tries
// for Job_Table_Wait_Seconds, well past a request's bound of waiting, which its connection's
// session keeps: the site's statements wait a moment at most behind each try, the job is told
// between tries (where its page writes a line), and it is refused, naming the table, only at the
// end of its bound, the server's own wait for a table when the operator set that shorter.
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "db_fixture.h"
#include "kivo/exclusive_statement.h"

using namespace kivo;
using namespace std::chrono;

using Job_Table_Waits = Library_Database;

TEST_F(Job_Table_Waits, AJobTriesAsLongAsItsBoundTellingItselfBetweenTries) {
    database->Execute("CREATE TABLE T (Id INT AUTO_INCREMENT PRIMARY KEY) ENGINE=InnoDB");
    const double brief = duration<double>(Brief_Exclusive_Wait).count();
    const struct {
        const char* what;
        bool short_server_wait;  // the server's own wait for a table as an operator may set it
        std::optional<milliseconds> lets_go_after;
        bool done;
        double least_seconds, most_seconds;
    } cases[] = {
        {"held past a request's bound, then let go", false, milliseconds(20000), true, 20, 22.5},
        {"held past the server's own shorter wait", true, std::nullopt, false, kivo_test::Short_Table_Wait_Seconds - 1.0,
         kivo_test::Short_Table_Wait_Seconds + 1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Db_Close();
        Db_Connect("localhost", c.short_server_wait ? kivo_test::Short_Table_Wait_Database_User() : kivo_test::Db_User,
                   kivo_test::Db_Password, database->Name);
        ASSERT_TRUE(Db_Connected);
        Db_Wait_As_Job();
        // Counted from before the hold begins: its let-go time runs from there.
        const auto began = steady_clock::now();
        std::optional<kivo_test::Table_In_Use> reader(std::in_place, database->Name, "T", c.lets_go_after);
        // Another connection's read, sent once a request's bound has passed, queued behind a try.
        double queued = -1;
        std::thread queued_read([&] {
            std::this_thread::sleep_for(seconds(c.short_server_wait ? 5 : Request_Wait_Seconds + 1));
            auto start = steady_clock::now();
            database->Value("SELECT COUNT(*) FROM T");
            queued = duration<double>(steady_clock::now() - start).count();
        });
        int told = 0;
        bool done = Db_Exclusive_Briefly(1, "ALTER TABLE T AUTO_INCREMENT=5", [&] { ++told; });
        double took = duration<double>(steady_clock::now() - began).count();
        bool in_use = Db_Table_In_Use(1);
        queued_read.join();
        reader.reset();
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(in_use, !c.done);
        EXPECT_GE(took, c.least_seconds);
        EXPECT_LT(took, c.most_seconds);
        // A try and its pause take three quarters of a second: told between them all along, whatever
        // the machine's pace.
        EXPECT_GE(told, static_cast<int>(c.least_seconds / (3 * brief) / 2));
        EXPECT_GE(queued, 0);
        // Behind a try and a connect, never behind the hold.
        EXPECT_LT(queued, brief + 1.5);
        if (!done)
            EXPECT_EQ(Refusal_With_Cause("The counter could not be reset", in_use, "T"),
                      "The counter could not be reset: the table T is in use by another connection (a long query or "
                      "an open transaction). Try again once it has ended.");
    }
}
