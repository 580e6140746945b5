// A walk of a table by its numbers takes the rows in steps of the size asked, by ranges of the
// key, the last open above so that rows added meanwhile come in it; it tells how far it got after
// each step, and a step that says stop ends it.
#include <string>
#include <utility>
#include <vector>

#include "db_fixture.h"
#include "kivo/database.h"
#include "kivo/key_walk.h"

using namespace kivo;

using Key_Walks = Library_Database;

TEST_F(Key_Walks, StepsByRangesOfTheKeyTellingHowFarTheyGot) {
    // Rows numbered 1..1250 with every fifth missing: 1000 rows.
    database->Execute("INSERT INTO KIVO_Groups_of_Users (Number,Name,Criteria) SELECT seq,CONCAT('g',seq),'1' FROM "
                      "seq_1_to_1250 WHERE seq MOD 5<>0");
    const struct {
        const char* what;
        long long step_rows, stop_after;  // the step that says stop (0: none)
        bool add_at_first_step;           // a row numbered 2000 added during the first step
        std::vector<std::string> ranges;
        std::vector<long long> told;
        bool walked;
    } cases[] = {
        {"steps of 400, a row added meanwhile", 400, 0, true,
         {"Number>0 AND Number<=499", "Number>499 AND Number<=999", "Number>999"},
         {400, 800, 1001}, true},
        {"a step as large as the table, then an empty last one", 1000, 0, false,
         {"Number>0 AND Number<=1249", "Number>1249"}, {1000, 1000}, true},
        {"a step larger than the table", 5000, 0, false, {"Number>0"}, {1000}, true},
        {"stopped at the second step", 400, 2, false, {"Number>0 AND Number<=499", "Number>499 AND Number<=999"},
         {400}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> ranges;
        std::vector<long long> told;
        bool walked = Walk_By_Number(1, "KIVO_Groups_of_Users", c.step_rows, [&](const Key_Step& step) {
            ranges.push_back(step.Range());
            if (c.add_at_first_step && ranges.size() == 1)
                database->Execute("INSERT INTO KIVO_Groups_of_Users (Number,Name,Criteria) VALUES (2000,'late','1')");
            return static_cast<long long>(ranges.size()) != c.stop_after;
        }, [&](long long done) { told.push_back(done); });
        EXPECT_EQ(walked, c.walked);
        EXPECT_EQ(ranges, c.ranges);
        EXPECT_EQ(told, c.told);
        database->Execute("DELETE FROM KIVO_Groups_of_Users WHERE Number=2000");
    }
    // A name that is not a table's refuses before any step.
    EXPECT_FALSE(Walk_By_Number(1, "bad`name", 400, [](const Key_Step&) { return true; }));
}
