// A counter's reset that finds the members in use by another connection (a long read, an open
// transaction, the database's purge) for longer than a request may wait tries again a moment at
// a time for up to its job's bound, its page writing its line every few seconds meanwhile: it
// ends once the table is let go, or, past the bound (the server's own wait for a table, as an
// operator may set it shorter), is refused for the table in use.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "accounts_fixture.h"
#include "kivo/progress_page.h"

using namespace kivo_test;
using namespace std::chrono;

TEST(JobTableWaitPage, AResetWaitsPastARequestsBoundWritingItsLinesThenEndsOrIsRefused) {
    const struct {
        const char* what;
        bool short_server_wait;
        std::optional<milliseconds> lets_go_after;  // else held until the reset has ended
        double watched_seconds;                     // how long its page is read while held
        std::string ending;
        double least_seconds, most_seconds;
    } cases[] = {
        {"held 20 seconds, then let go", false, milliseconds(20000), 19, "The rows were renumbered.", 20, 30},
        {"held past the server's own wait", true, std::nullopt, Short_Table_Wait_Seconds - 1.0,
         "The counter could not be reset", Short_Table_Wait_Seconds - 1.0, Short_Table_Wait_Seconds + 5.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Accounts_Console page;
        Add_Numbered_Members(page.Db(), 50);
        if (c.short_server_wait) page.Site.Use_Short_Table_Wait();
        // Counted from before the hold begins: its let-go time runs from there.
        const auto start = steady_clock::now();
        std::optional<Table_In_Use> reader(std::in_place, page.Db().Name, "KIVO_Members", c.lets_go_after);
        auto job = page.Site.Post_Streamed("kivo08.cgi", With_Pair(page.Pair, {{"RESET_USERS_COUNTER", "YES"}}));
        // Its lines of how far it got while the table is held, one every few seconds, and no end yet.
        job->Read_Until("The counter", duration_cast<milliseconds>(duration<double>(c.watched_seconds)));
        const int lines_while_held = Occurrences(job->So_Far(), " rows renumbered.<br>");
        EXPECT_FALSE(job->Ended());
        EXPECT_GE(lines_while_held, static_cast<int>(c.watched_seconds / kivo::Progress_Interval.count() / 2));
        Cgi_Response reset = job->Finish();
        const double took = duration<double>(steady_clock::now() - start).count();
        reader.reset();
        EXPECT_EQ(reset.Exit_Status, 0);
        EXPECT_TRUE(Contains(reset.Body, c.ending)) << reset.Body.substr(0, 3000);
        EXPECT_GE(took, c.least_seconds);
        EXPECT_LT(took, c.most_seconds);
        if (c.short_server_wait)
            EXPECT_TRUE(Contains(reset.Body, "the table KIVO_Members is in use by another connection")) << reset.Body;
        else EXPECT_EQ(page.Value("SELECT CONCAT(MIN(Number),'-',MAX(Number),'/',COUNT(*)) FROM KIVO_Members"),
                       "1-" + page.Value("SELECT COUNT(*) FROM KIVO_Members") + "/" +
                           page.Value("SELECT COUNT(*) FROM KIVO_Members"));
    }
}
