// What a counter's reset cut short leaves never fails a write, whatever comes after it: a change of
// the table's columns and a restore undo it before they act. Neither crosses a reset that runs: it
// waits for it, or is refused naming it.
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "accounts_fixture.h"

using namespace kivo_test;
using namespace std::chrono_literals;

namespace {

// More members than a step of the reset's copy: the copy is cut after its first step.
constexpr int Members = 2500;

const std::string Reset_Started = "%CREATE TRIGGER `KIVO_Members_Renumbering_Changed`%";
// A member that the copy's second step takes: a row of its name added to the copy by another
// connection and held keeps that step waiting.
const std::string Second_Step_Held = "INSERT INTO KIVO_Members_Renumbered (Number,Username) VALUES (9999,'m2451')";

Cgi_Response Post_Reset(const Accounts_Console& page) {
    return page.Post("kivo08.cgi", {{"RESET_USERS_COUNTER", "YES"}});
}

Form Add_Group(const std::string& name) {
    return {{"STORE_NEW_GROUP_IN_DB", "YES"}, {"STORE_OP", "ADD_A_GROUP"}, {"GROUP_NAME", name}, {"GROUP_CRITERIA", "Status=1"}};
}

const std::string Group_Columns_Count =
    "(SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME='KIVO_Members' AND "
    "COLUMN_NAME LIKE 'Group\\_%')";

std::string Group_Columns(const Accounts_Console& page) { return page.Value("SELECT " + Group_Columns_Count); }

// The members' numbers in their order, and their names in it.
std::string Numbers(const Accounts_Console& page) {
    return page.Value("SELECT GROUP_CONCAT(CONCAT(Number,':',Username) ORDER BY Number) FROM KIVO_Members");
}

void Back_Up(const Accounts_Console& page) {
    auto backup = page.Site.Post("kivo03.cgi", Database_Task(page.Pair, "BACKUP_DB", {{"BACKUP_DEST_FILE", "m.sql"}}));
    ASSERT_TRUE(Contains(backup.Body, "Backup done.")) << backup.Body;
}

std::string Post_Restore(const Accounts_Console& page) {
    return page.Site.Post("kivo03.cgi", Database_Task(page.Pair, "RESTORE_DB", {{"BACKUP_SOURCE_FILE", "m.sql"}})).Body;
}

// The backup restored: the members as they were when it was taken.
void Restore(const Accounts_Console& page) {
    const std::string numbers = Numbers(page);
    std::string restore = Post_Restore(page);
    EXPECT_TRUE(Contains(restore, "restored successfully")) << restore;
    EXPECT_EQ(Numbers(page), numbers);
}

// A reset of the members' counter cut short during its copy, the first step's rows copied: its
// program killed and then its connection, as a web server ends the program of a page that was left.
void Cut_Reset_During_Copy(const Accounts_Console& page) {
    auto table = std::make_unique<Table_In_Use>(page.Db().Name, "KIVO_Members");
    auto job = page.Site.Post_Streamed("kivo08.cgi", With_Pair(page.Pair, {{"RESET_USERS_COUNTER", "YES"}}));
    ASSERT_NE(Waiting_Connection(page.Db(), Reset_Started), "");
    Held_Rows copied(page.Db().Name, Second_Step_Held);
    table.reset();
    for (auto end = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < end && page.Value("SELECT COUNT(*) FROM KIVO_Members_Renumbering") != "2000";)
        std::this_thread::sleep_for(10ms);
    std::string reset = Waiting_Connection(page.Db(), "%INSERT INTO `KIVO_Members_Renumbered`%");
    ASSERT_NE(reset, "") << job->So_Far();
    Kill_Job_And_Connection(page, *job, reset);
    ASSERT_EQ(Reset_Leftovers(page.Db()), "2 tables, 2 triggers");
}

// The members' writes as the site makes them: a statement that changes members of both steps at
// the site's isolation level, and a credit through the members page. Nothing of a reset is left.
void Expect_Members_Written(const Accounts_Console& page) {
    EXPECT_EQ(Reset_Leftovers(page.Db()), "0 tables, 0 triggers");
    try {
        page.Execute("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED;"
                     "UPDATE KIVO_Members SET Status=2 WHERE Number<=100 OR Username IN ('m2451','m2452')");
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

}  // namespace

// A reset cut during its copy leaves triggers that follow every write of the members onto its copy,
// naming every column. A group's delete (which drops a column they name) and a backup's restore
// (which replaces the members' table, and may bring the reset's tables back) undo them first: the
// members' writes go on, and nothing of the reset is left.
TEST(ResetLeftovers, ACopyCutShortFailsNoWriteAfterAGroupsDeleteOrARestore) {
    const struct {
        const char* what;
        std::function<void(const Accounts_Console&)> before;  // before the reset
        std::function<void(const Accounts_Console&)> after;   // after it was cut short
    } cases[] = {
        {"a group's delete",
         [](const Accounts_Console& page) {
             auto body = page.Post("kivo08.cgi", Add_Group("g1")).Body;
             ASSERT_EQ(Group_Columns(page), "1") << body.substr(0, 3000);
         },
         [](const Accounts_Console& page) {
             auto body = page.Post("kivo08.cgi", {{"DEL_GROUP", "YES"}, {"GROUP", "g1"}}).Body;
             EXPECT_FALSE(Contains(body, "could not")) << body.substr(0, 3000);
             EXPECT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_Groups_of_Users"), "0");
             EXPECT_EQ(Group_Columns(page), "0");
         }},
        {"a backup's restore", Back_Up, Restore},
        // The backup holds the reset's copy and its numbers as tables of the site.
        {"a backup taken after the cut, restored", [](const Accounts_Console&) {},
         [](const Accounts_Console& page) {
             ASSERT_NO_FATAL_FAILURE(Back_Up(page));
             Restore(page);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Accounts_Console page;
        Add_Numbered_Members(page.Db(), Members);
        ASSERT_NO_FATAL_FAILURE(c.before(page));
        ASSERT_NO_FATAL_FAILURE(Cut_Reset_During_Copy(page));
        c.after(page);
        Expect_Members_Written(page);
    }
}

// A change of the members' columns, or a restore, meets a reset in the middle of its copy: it waits
// for the reset's end and is then made; or, its wait ending first, it is refused naming the reset,
// with nothing changed. The reset finishes either way.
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
                auto table = std::make_unique<Table_In_Use>(page.Db().Name, "KIVO_Members");
                std::jthread resetting([&] { reset = Post_Reset(page).Body; });
                bool copying = Waiting_Connection(page.Db(), Reset_Started) != "";
                std::unique_ptr<Held_Rows> copied;
                if (copying) copied = std::make_unique<Held_Rows>(page.Db().Name, Second_Step_Held);
                table.reset();
                copying = copying && Waiting_Connection(page.Db(), "%INSERT INTO `KIVO_Members_Renumbered`%") != "";
                EXPECT_TRUE(copying);
                if (copying && impatient) {
                    page.Site.Use_Impatient_Waits();
                    post();
                    page.Site.Use_Good_Login();
                    copied.reset();
                } else if (copying) {
                    std::jthread changing(post);
                    EXPECT_NE(Waiting_Connection(page.Db(), "%GET_LOCK(%numbers of KIVO\\_Members'%"), "");
                    copied.reset();
                    changing.join();
                }
                copied.reset();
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

// A restore takes away, after its swap, what a reset left beside each counter's table (a backup
// taken during a reset brings its copy back). When it cannot (here a copy with a trigger left of
// the groups' reset, held in use by another connection while the restore puts its tables in
// place), the tables are restored all the same and its page says what is left, naming the table
// and the cause; the next start takes it away.
TEST(ResetLeftovers, ARestoreThatCannotTakeAwayWhatAResetLeftSaysSo) {
    Accounts_Console page;
    Add_Numbered_Members(page.Db(), Members);
    ASSERT_NO_FATAL_FAILURE(Back_Up(page));
    page.Site.Use_Short_Table_Wait();
    std::string restore;
    {
        // The restore's swap waits for the members in use, its first undo done.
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
    EXPECT_TRUE(Contains(restore, "Kivoforge tables restored successfully. What a counter's reset cut short left beside "
                                  "KIVO_Groups_of_Users: " + Table_In_Use_Text +
                                  " The next reset of that counter, a change of its table's columns or the site's next "
                                  "start takes it away."))
        << restore;
    EXPECT_EQ(Reset_Leftovers(page.Db()), "1 tables, 0 triggers");
    Cgi_Response script = Run_Setup_Script(page.Db().Name);
    EXPECT_EQ(script.Exit_Status, 0) << script.Errors;
    Expect_Members_Written(page);
}
