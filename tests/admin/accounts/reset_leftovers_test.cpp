// What an earlier version's counter reset left (it renumbered a copy of the table that followed the
// live table by triggers, then swapped it in) is taken away by a start or a restore, and the kept
// totals are counted again. A change of the table's columns or a restore never crosses a reset
// that runs: it waits for it, or is refused naming it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "accounts_fixture.h"

using namespace kivo_test;
using namespace std::chrono_literals;

namespace {

constexpr int Members = 2500;

// A member held by another connection: a reset's step waits for the members' lock.
const std::string Member_Held = "SELECT * FROM KIVO_Members WHERE Username='m2451' FOR UPDATE";
const std::string Step_Waiting = "%LOCK TABLES `KIVO_Members` WRITE%";

Cgi_Response Post_Reset(const Accounts_Console& page) {
    return page.Post("kivo08.cgi", {{"RESET_USERS_COUNTER", "YES"}});
}

Form Add_Group(const std::string& name) {
    return {{"STORE_NEW_GROUP_IN_DB", "YES"}, {"STORE_OP", "ADD_A_GROUP"}, {"GROUP_NAME", name}, {"GROUP_CRITERIA", "Status=1"}};
}

const std::string Group_Columns_Count =
    "(SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME='KIVO_Members' AND "
    "COLUMN_NAME LIKE 'Group\\_%')";

// The members' numbers in their order, and their names in it.
std::string Numbers(const Accounts_Console& page) {
    return page.Value("SELECT GROUP_CONCAT(CONCAT(Number,':',Username,':',Status) ORDER BY Number) FROM KIVO_Members");
}

void Back_Up(const Accounts_Console& page) {
    auto backup = page.Site.Post("kivo03.cgi", Database_Task(page.Pair, "BACKUP_DB", {{"BACKUP_DEST_FILE", "m.sql"}}));
    ASSERT_TRUE(Contains(backup.Body, "Backup done.")) << backup.Body;
}

std::string Post_Restore(const Accounts_Console& page) {
    return page.Site.Post("kivo03.cgi", Database_Task(page.Pair, "RESTORE_DB", {{"BACKUP_SOURCE_FILE", "m.sql"}})).Body;
}

// The table's own triggers (those that keep its totals), by whatever name.
std::string Own_Triggers(const Accounts_Console& page, const std::string& table) {
    return page.Value("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA=DATABASE() AND "
                      "EVENT_OBJECT_TABLE='" + table + "' AND TRIGGER_NAME NOT LIKE '%Renumbering%'");
}

// The members' writes as the site makes them: a statement that changes members across the table
// at the site's isolation level, and a credit through the members page. Nothing of a reset is
// left, and the totals are those of the rows.
void Expect_Members_Written(const Accounts_Console& page) {
    EXPECT_EQ(Reset_Leftovers(page.Db()), "0 tables, 0 triggers");
    try {
        page.Execute("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED;"
                     "UPDATE KIVO_Members SET Status=2 WHERE Number<=100 OR Username IN ('m2451','m2452');"
                     "INSERT INTO KIVO_Members (Username,Signup_Time,Status) VALUES ('late',NOW(),1);"
                     "DELETE FROM KIVO_Members WHERE Username='m3'");
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
    }
    EXPECT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_Members WHERE (Number<=100 OR Username IN ('m2451','m2452')) "
                         "AND Status<>2"),
              "0");
    page.Post("kivo08.cgi",
              {{"CREDIT_USER", "YES"}, {"USER", "m2451"}, {"CREDIT_OR_DEBIT", "+"}, {"VALUE", "1.5"}, {"TYPE", "Cash"}});
    EXPECT_EQ(page.Value("SELECT Cash FROM KIVO_Members WHERE Username='m2451'"), "1.50000000");
    for (const std::string& line : Log_Totals_Disagreements(page.Db())) ADD_FAILURE() << line;
}

// What an earlier version's reset of the table left where it was cut.
enum class Cut {
    Copying,   // a copy of the first rows, its numbers, and triggers on the live table that follow it
    Moved,     // caught up: a follower of added rows too, and the table's own triggers moved onto the copy
    On_Both,   // the same, one of the table's own triggers on both tables (a move cut between its halves)
    Replaced,  // renamed: the table it replaced (with the followers) and the numbers beside the live one
};

// Makes that state beside the table (its rows numbered by `Number`, named by `name`), as the
// earlier version made it.
void Leave_Earlier_Reset(const Accounts_Console& page, const std::string& table, const std::string& name, Cut cut) {
    const std::string copy = table + "_Renumbered", numbers = table + "_Renumbering";
    page.Execute("CREATE TABLE " + copy + " LIKE " + table + "; CREATE TABLE " + numbers +
                 " (Old INT UNSIGNED NOT NULL, New INT UNSIGNED NOT NULL, PRIMARY KEY (Old), UNIQUE KEY New (New));"
                 "INSERT INTO " + numbers + " (Old,New) SELECT Number,ROW_NUMBER() OVER (ORDER BY Number) FROM " + table +
                 " WHERE Number<=1000; INSERT INTO " + copy + " (Number," + name + ") SELECT New," + name + " FROM " +
                 numbers + " JOIN " + table + " ON Number=Old");
    const std::string found = " WHERE Number=(SELECT New FROM " + numbers + " WHERE Old=OLD.Number)";
    const std::string follows = cut == Cut::Replaced ? table + "_Old" : table;
    if (cut == Cut::Replaced) page.Execute("CREATE TABLE " + follows + " LIKE " + table);
    page.Execute("CREATE TRIGGER " + table + "_Renumbering_Changed AFTER UPDATE ON " + follows + " FOR EACH ROW UPDATE " +
                 copy + " SET " + name + "=NEW." + name + found + "; CREATE TRIGGER " + table +
                 "_Renumbering_Deleted AFTER DELETE ON " + follows + " FOR EACH ROW DELETE FROM " + copy + found);
    if (cut == Cut::Copying) return;
    page.Execute("CREATE TRIGGER " + table + "_Renumbering_Added AFTER INSERT ON " + follows + " FOR EACH ROW INSERT INTO " +
                 copy + " (" + name + ") VALUES (NEW." + name + ")");
    // The table's own triggers, onto the copy (renamed: on the live table under their copies' names).
    const std::string onto = cut == Cut::Replaced ? table : copy;
    for (const auto& trigger : page.Query("SELECT TRIGGER_NAME,ACTION_TIMING,EVENT_MANIPULATION,ACTION_STATEMENT FROM "
                                          "information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA=DATABASE() AND "
                                          "EVENT_OBJECT_TABLE='" + table + "' AND TRIGGER_NAME NOT LIKE '%Renumbering%' "
                                          "ORDER BY ACTION_ORDER")) {
        bool kept = cut == Cut::On_Both && trigger[2] == "INSERT";
        if (!kept) page.Execute("DROP TRIGGER " + trigger[0]);
        page.Execute("CREATE TRIGGER Renumbered_" + trigger[0] + " " + trigger[1] + " " + trigger[2] + " ON " + onto +
                     " FOR EACH ROW " + trigger[3]);
    }
    if (cut == Cut::Replaced) page.Execute("DROP TABLE " + copy);
}

}  // namespace

// A start (the setup script, before the web server starts) or a restore (after its swap, under its
// own lock) meets what an earlier version's reset left wherever it was cut: the copy, its numbers,
// the table it replaced and the triggers that follow the live table go, the live table has its own
// triggers (made again where they had moved), its rows are as they were, and its kept totals, made
// wrong meanwhile, are counted again; the site's writes of the members go on. The same for a
// counter table without kept totals.
TEST(ResetLeftovers, AnEarlierVersionsLeftoversGoAtAStartOrARestoreAndTheTotalsAreCountedAgain) {
    const struct {
        const char* what;
        const char* table;
        const char* name;
        Cut cut;
        bool restore;  // else a start
    } cases[] = {
        {"copying, a start", "KIVO_Members", "Username", Cut::Copying, false},
        {"moved, a start", "KIVO_Members", "Username", Cut::Moved, false},
        {"on both, a start", "KIVO_Members", "Username", Cut::On_Both, false},
        {"replaced, a start", "KIVO_Members", "Username", Cut::Replaced, false},
        {"copying, a restore", "KIVO_Members", "Username", Cut::Copying, true},
        {"moved, a restore", "KIVO_Members", "Username", Cut::Moved, true},
        {"the groups moved, a start", "KIVO_Groups_of_Users", "Name", Cut::Moved, false},
        {"the groups copying, a restore", "KIVO_Groups_of_Users", "Name", Cut::Copying, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Accounts_Console page;
        Add_Numbered_Members(page.Db(), Members);
        page.Execute("INSERT INTO KIVO_Groups_of_Users (Name,Criteria) SELECT CONCAT('g',seq),'Status=1' FROM seq_1_to_30;"
                     "DELETE FROM KIVO_Groups_of_Users WHERE Number MOD 4=0");
        const std::string table = c.table, own = Own_Triggers(page, "KIVO_Members");
        ASSERT_NO_FATAL_FAILURE(Leave_Earlier_Reset(page, table, c.name, c.cut));
        // Writes meanwhile reach the earlier reset's triggers (once, twice or not at all).
        page.Execute("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED;"
                     "UPDATE KIVO_Members SET Status=2 WHERE Username='m1'; INSERT INTO KIVO_Members (Username,Signup_Time,"
                     "Status) VALUES ('between',NOW(),1); DELETE FROM KIVO_Members WHERE Username='m2'");
        const std::string members = Numbers(page), groups = page.Value(
            "SELECT GROUP_CONCAT(CONCAT(Number,':',Name) ORDER BY Number) FROM KIVO_Groups_of_Users");
        auto start = [&] {
            Cgi_Response script = Run_Setup_Script(page.Db().Name);
            EXPECT_EQ(script.Exit_Status, 0) << script.Errors;
        };
        if (c.restore) {
            // A backup taken then holds the copy and its numbers; the site's start clears the live
            // table before any restore can run.
            ASSERT_NO_FATAL_FAILURE(Back_Up(page));
            start();
            ASSERT_EQ(Reset_Leftovers(page.Db()), "0 tables, 0 triggers");
        }
        // A kept total made wrong: the clearing counts them again.
        if (table == "KIVO_Members") {
            page.Execute("UPDATE KIVO_Members_Statuses SET Entries=Entries+5 LIMIT 1");
            EXPECT_FALSE(Log_Totals_Disagreements(page.Db()).empty());
        }
        if (c.restore) {
            std::string restore = Post_Restore(page);
            EXPECT_TRUE(Contains(restore, "Kivoforge tables restored successfully.")) << restore;
            EXPECT_FALSE(Contains(restore, "could not be taken away")) << restore;
        } else {
            start();
        }
        EXPECT_EQ(Reset_Leftovers(page.Db()), "0 tables, 0 triggers");
        EXPECT_EQ(Own_Triggers(page, "KIVO_Members"), own);
        EXPECT_EQ(Numbers(page), members);
        EXPECT_EQ(page.Value("SELECT GROUP_CONCAT(CONCAT(Number,':',Name) ORDER BY Number) FROM KIVO_Groups_of_Users"),
                  groups);
        Expect_Members_Written(page);
    }
}

// A change of the members' columns, or a restore, meets a reset in progress (its step waiting for
// the members' lock): it waits for the reset's end and is then made; or, its wait ending first, it
// is refused naming the reset, with nothing changed. The reset finishes either way.
TEST(ResetLeftovers, AColumnsChangeOrARestoreWaitsForARunningResetOrIsRefusedNamingIt) {
    const struct {
        const char* what;
        std::string program;
        Form fields;
        std::string refused;  // the page's refusal, after which the reset is named
        std::string made;     // what the change makes, counted: "0/0" before it, "1/1" after
        bool renumbered;      // the members are numbered 1..n at the end
    } changes[] = {
        {"a group's add", "kivo08.cgi", Add_Group("g1"), "The group g1 could not be added: ",
         "SELECT CONCAT((SELECT COUNT(*) FROM KIVO_Groups_of_Users),'/'," + Group_Columns_Count + ")", true},
        {"a sign-up field's add", "kivo07.cgi", {{"Op", "ADD_MEMBER_SIGNUP_INFO"}, {"MEMBER_SIGNUP_INFO_TO_ADD", "Age"}},
         "Can't add the info  Age: ",
         "SELECT CONCAT((SELECT COUNT(*) FROM KIVO_Member_Signup_Info),'/',(SELECT COUNT(*) FROM "
         "information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME='KIVO_Members' AND COLUMN_NAME='Age'))",
         true},
        // The backup holds m1, deleted since; restored, the members keep the backup's numbers.
        {"a backup's restore", "kivo03.cgi", {{"MYSQL_TASK", "RESTORE_DB"}, {"BACKUP_SOURCE_FILE", "m.sql"}},
         "Can't restore tables: ", "SELECT CONCAT(COUNT(*),'/',COUNT(*)) FROM KIVO_Members WHERE Username='m1'", false},
    };
    for (const auto& change : changes)
        for (bool impatient : {false, true}) {  // the change's waits end after two seconds
            SCOPED_TRACE(std::string(change.what) + (impatient ? ", its wait ending first" : ", waiting"));
            Accounts_Console page;
            Add_Numbered_Members(page.Db(), Members);
            if (!change.renumbered) {
                ASSERT_NO_FATAL_FAILURE(Back_Up(page));
                page.Execute("DELETE FROM KIVO_Members WHERE Username='m1'");
            }
            std::string reset, changed;
            auto post = [&] { changed = page.Post(change.program, change.fields).Body; };
            {
                auto held = std::make_unique<Held_Rows>(page.Db().Name, Member_Held);
                std::jthread resetting([&] { reset = Post_Reset(page).Body; });
                bool stepping = Waiting_Connection(page.Db(), Step_Waiting) != "";
                EXPECT_TRUE(stepping);
                if (stepping && impatient) {
                    page.Site.Use_Impatient_Waits();
                    post();
                    page.Site.Use_Good_Login();
                    held.reset();
                } else if (stepping) {
                    std::jthread changing(post);
                    EXPECT_NE(Waiting_Connection(page.Db(), "%GET_LOCK(%numbers of KIVO\\_Members'%"), "");
                    held.reset();
                    changing.join();
                }
                held.reset();
                resetting.join();
            }
            EXPECT_TRUE(Contains(reset, "The rows were renumbered.")) << reset.substr(0, 3000);
            if (impatient) {
                EXPECT_TRUE(Contains(changed, change.refused + "a reset of the counter is in progress. "
                                                                            "Try again once it has ended."))
                    << changed.substr(0, 3000);
                EXPECT_EQ(page.Value(change.made), "0/0");
            } else {
                EXPECT_FALSE(Contains(changed, change.refused)) << changed.substr(0, 3000);
                EXPECT_EQ(page.Value(change.made), "1/1");
            }
            if (change.renumbered || impatient) {
                EXPECT_EQ(page.Value("SELECT MAX(Number)=COUNT(*) FROM KIVO_Members"), "1");
            }
            Expect_Members_Written(page);
        }
}

// A restore and a reset sent together never cross: the one that comes second waits for the other
// or is refused naming it. Afterwards the members are those of the backup, in its order, numbered
// as the one that ran last left them, and their writes go on.
TEST(ResetLeftovers, ARestoreAndAResetSentTogetherRunOneAfterTheOther) {
    Accounts_Console page;
    Add_Numbered_Members(page.Db(), Members);
    ASSERT_NO_FATAL_FAILURE(Back_Up(page));
    const std::string backed_up = Numbers(page);
    const std::string order = page.Value("SELECT GROUP_CONCAT(Username ORDER BY Number) FROM KIVO_Members");
    page.Execute("DELETE FROM KIVO_Members WHERE Number MOD 5=0");
    std::string restore, reset;
    std::jthread restoring([&] { restore = Post_Restore(page); });
    std::jthread resetting([&] { reset = Post_Reset(page).Body; });
    restoring.join();
    resetting.join();
    bool restored = Contains(restore, "restored successfully"), renumbered = Contains(reset, "The rows were renumbered.");
    EXPECT_TRUE(restored || Contains(restore, "Can't restore tables: a reset of the counter is in progress. Try again "
                                              "once it has ended. No table was changed."))
        << restore;
    EXPECT_TRUE(renumbered || Contains(reset, "The counter could not be reset: a restore of a backup is in progress. "
                                              "Try again once it has ended."))
        << reset.substr(0, 3000);
    EXPECT_TRUE(restored || renumbered);
    if (restored) {
        EXPECT_EQ(page.Value("SELECT GROUP_CONCAT(Username ORDER BY Number) FROM KIVO_Members"), order);
    }
    // The backup's numbers when the restore ran last, else 1..n.
    if (!restored || Numbers(page) != backed_up) {
        EXPECT_EQ(page.Value("SELECT MAX(Number)=COUNT(*) FROM KIVO_Members"), "1");
    }
    Expect_Members_Written(page);
}

// A restore takes away, after its swap, what an earlier version's reset left beside each counter's
// table (a backup taken during such a reset brings its copy back). When it cannot (here a copy of
// the groups held in use by another connection while the restore puts its tables in place), the
// tables are restored all the same and its page says in one sentence what is left, naming the
// table and the cause; the next start takes it away.
TEST(ResetLeftovers, ARestoreThatCannotTakeAwayWhatAResetLeftSaysSo) {
    Accounts_Console page;
    Add_Numbered_Members(page.Db(), Members);
    ASSERT_NO_FATAL_FAILURE(Back_Up(page));
    page.Site.Use_Short_Table_Wait();
    std::string restore;
    {
        // The restore's swap waits for the members in use.
        auto members = std::make_unique<Table_In_Use>(page.Db().Name, "KIVO_Members");
        std::jthread restoring([&] { restore = Post_Restore(page); });
        EXPECT_NE(Waiting_Connection(page.Db(), "%RENAME TABLE %KIVO\\_Members%"), "");
        page.Execute("CREATE TABLE KIVO_Groups_of_Users_Renumbered LIKE KIVO_Groups_of_Users;"
                     "CREATE TRIGGER Renumbered_Groups_Added AFTER INSERT ON KIVO_Groups_of_Users_Renumbered FOR EACH ROW "
                     "SET @added=1");
        Table_In_Use copy(page.Db().Name, "KIVO_Groups_of_Users_Renumbered");
        members.reset();
        restoring.join();
    }
    EXPECT_TRUE(Contains(restore, "Kivoforge tables restored successfully. What an earlier version's reset of a "
                                  "counter left beside KIVO_Groups_of_Users could not be taken away while a table was in "
                                  "use by another connection; the site's next start takes it away."))
        << restore;
    EXPECT_EQ(Reset_Leftovers(page.Db()), "1 tables, 0 triggers");
    Cgi_Response script = Run_Setup_Script(page.Db().Name);
    EXPECT_EQ(script.Exit_Status, 0) << script.Errors;
    Expect_Members_Written(page);
}
