// The totals the database keeps beside the logs (a member's credits per kind, level and day; the
// visits and logins per day) stay what the logs give after every kind of writer: statements
// written by hand, the members page's credits, renames and deletions, a restore of a backup and
// the setup script run again, and after a setup whose count was cut short.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "accounts_fixture.h"
#include "kivo/log_totals.h"

using namespace kivo_test;

namespace {

Form Task(const Admin_Pair& pair, const std::string& task, Form more = {}) {
    more.insert(more.begin(), {"MYSQL_TASK", task});
    return With_Pair(pair, more);
}

struct Log_Change {
    const char* Name;
    std::function<void(const Accounts_Console&)> Change;
};

void Sql(const Accounts_Console& page, const std::string& statement) { page.Execute(statement); }

// The setup script run again on the page's database, as the serve script runs it.
void Setup_Again(const Accounts_Console& page) {
    Cgi_Response run = kivo_test::Run_Setup_Script(page.Db().Name);
    ASSERT_EQ(run.Exit_Status, 0) << run.Errors;
}

const Log_Change Changes[] = {
    {"credits and debits written by hand, around midnight and on a zero date",
     [](const Accounts_Console& page) {
         Sql(page, "INSERT INTO KIVO_Creditings (Credit_Time,Credit_Type,Amount,Amount_Type,Credited_User,Source,Level) "
                   "VALUES (CURDATE() - INTERVAL 1 SECOND,0,5,0,'ann',0,0),(CURDATE(),0,1.25,0,'ann',0,1),"
                   "(CURDATE(),1,2,0,'ann',3,0),(NOW(),0,3,1,'ann',1,2),(NOW(),0,0.00000001,0,'Ann',2,0),"
                   "('0000-00-00 00:00:00',0,7,0,'bob',0,0),(NOW(),0,4,0,'bob',0,1),(NOW(),3,1,0,'bob',0,1)");
     }},
    {"a credit changed by hand: amount, kind, level, day and member",
     [](const Accounts_Console& page) {
         Sql(page, "UPDATE KIVO_Creditings SET Amount=6 WHERE Amount=5");
         Sql(page, "UPDATE KIVO_Creditings SET Amount_Type=1,Level=3,Credit_Time=Credit_Time - INTERVAL 2 DAY "
                   "WHERE Amount=1.25");
         Sql(page, "UPDATE KIVO_Creditings SET Credited_User='bob',Credit_Type=1 WHERE Amount=3");
     }},
    {"credits deleted by hand", [](const Accounts_Console& page) { Sql(page, "DELETE FROM KIVO_Creditings WHERE Amount=4"); }},
    {"a credit and a debit of cash and points from the members page",
     [](const Accounts_Console& page) {
         for (const auto& [sign, value, type] : {std::tuple{"+", "2.5", "Cash"}, std::tuple{"-", "1", "Cash"},
                                                  std::tuple{"+", "0.001234", "Points"}})
             page.Post("kivo08.cgi", {{"CREDIT_USER", "YES"}, {"USER", "ann"}, {"CREDIT_OR_DEBIT", sign},
                                      {"VALUE", value}, {"TYPE", type}});
         EXPECT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_Creditings WHERE Source=3 AND Credited_User='ann'"), "4");
     }},
    {"a member renamed on the members page",
     [](const Accounts_Console& page) {
         page.Post("kivo08.cgi", {{"STORE_NEW_USER_IN_DB", "YES"}, {"STORE_OP", "STORE_USER_DETAILS"}, {"USER", "bob"},
                                  {"USERNAME", "robert"}, {"EMAIL", "robert@example.com"}, {"PASSWORD", "pw"},
                                  {"USER_TYPE", "default"}, {"STATUS", "1"}, {"VACATION_END", ""}, {"NOTES", ""}});
         EXPECT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_Creditings_Days WHERE Credited_User='bob' AND Entries>0"), "0");
     }},
    {"the uplines tied up again on the members page",
     [](const Accounts_Console& page) {
         page.Post("kivo08.cgi", {{"RESTORE_UPLINES", "YES"}, {"RESTORE_OPTION", "TIE_UP"}});
     }},
    {"a member deleted on the members page, his credits kept",
     [](const Accounts_Console& page) { page.Post("kivo08.cgi", {{"DEL_USER", "YES"}, {"USER", "robert"}}); }},
    {"visits and logins written and deleted by hand",
     [](const Accounts_Console& page) {
         Sql(page, "INSERT INTO KIVO_PTC_Stats (Time,PTC,User) VALUES (NOW(),'a','ann'),(NOW() - INTERVAL 40 DAY,'a','ann')");
         Sql(page, "INSERT INTO KIVO_PTR_Stats (Time,PTR,User) VALUES (NOW(),'m','ann')");
         Sql(page, "INSERT INTO KIVO_PTS_Stats (Time,PTS,User) VALUES (NOW(),'s','ann'),(NOW(),'s','ann')");
         Sql(page, "INSERT INTO KIVO_Users_Login_Sessions (User,Login_Time) VALUES ('ann',NOW()),('ann',NOW() - INTERVAL 1 DAY)");
         Sql(page, "INSERT INTO KIVO_Advertisers_Login_Sessions (Advertiser,Login_Time) VALUES ('shop',NOW())");
         Sql(page, "INSERT INTO KIVO_Online_Visitors (Action_Time,IP,Browser) VALUES (NOW(),'1.2.3.4','')");
         Sql(page, "UPDATE KIVO_Users_Login_Sessions SET Logout_Time=NOW()");
         Sql(page, "UPDATE KIVO_PTC_Stats SET Time=Time - INTERVAL 1 DAY WHERE Time>NOW() - INTERVAL 1 DAY");
         Sql(page, "DELETE FROM KIVO_PTS_Stats LIMIT 1");
     }},
    {"a backup restored after the logs went on",
     [](const Accounts_Console& page) {
         auto backup = page.Site.Post("kivo03.cgi", Task(page.Pair, "BACKUP_DB", {{"BACKUP_DEST_FILE", "logs.sql"}}));
         EXPECT_TRUE(Contains(backup.Body, "Backup done.")) << backup.Body;
         Sql(page, "INSERT INTO KIVO_Creditings (Credit_Time,Amount,Credited_User) VALUES (NOW(),9,'ann')");
         Sql(page, "INSERT INTO KIVO_PTC_Stats (Time,PTC,User) VALUES (NOW(),'later','ann')");
         Sql(page, "DELETE FROM KIVO_PTR_Stats");
         // A totals table made wrong by hand is counted again too.
         Sql(page, "UPDATE KIVO_Creditings_Days SET Amount=Amount+1");
         auto restore = page.Site.Post("kivo03.cgi", Task(page.Pair, "RESTORE_DB", {{"BACKUP_SOURCE_FILE", "logs.sql"}}));
         EXPECT_TRUE(Contains(restore.Body, "restored successfully")) << restore.Body;
         EXPECT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_Creditings WHERE Amount=9"), "0");
         EXPECT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_PTR_Stats"), "1");
     }},
    {"the site's writes after the restore, and a second restore",
     [](const Accounts_Console& page) {
         Sql(page, "INSERT INTO KIVO_Creditings (Credit_Time,Amount,Credited_User) VALUES (NOW(),9,'ann')");
         Sql(page, "INSERT INTO KIVO_Online_Visitors (Action_Time,IP,Browser) VALUES (NOW(),'5.6.7.8','')");
         auto restore = page.Site.Post("kivo03.cgi", Task(page.Pair, "RESTORE_DB", {{"BACKUP_SOURCE_FILE", "logs.sql"}}));
         EXPECT_TRUE(Contains(restore.Body, "restored successfully")) << restore.Body;
         Sql(page, "INSERT INTO KIVO_Creditings (Credit_Time,Amount,Credited_User) VALUES (NOW(),8,'ann')");
     }},
    {"the setup script run again",
     [](const Accounts_Console& page) {
         Setup_Again(page);
         EXPECT_EQ(page.Value("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA=DATABASE()"), "27");
     }},
    {"a log emptied and its triggers lost, then the setup script run again",
     [](const Accounts_Console& page) {
         Sql(page, "DROP TRIGGER IF EXISTS KIVO_PTC_Stats_Added");
         Sql(page, "DROP TRIGGER IF EXISTS Restoring_KIVO_PTC_Stats_Added");
         Sql(page, "DROP TRIGGER IF EXISTS KIVO_PTC_Stats_Changed");
         Sql(page, "DROP TRIGGER IF EXISTS Restoring_KIVO_PTC_Stats_Changed");
         Sql(page, "DROP TRIGGER IF EXISTS KIVO_PTC_Stats_Deleted");
         Sql(page, "DROP TRIGGER IF EXISTS Restoring_KIVO_PTC_Stats_Deleted");
         Sql(page, "INSERT INTO KIVO_PTC_Stats (Time,PTC,User) VALUES (NOW(),'untold','ann')");
         Setup_Again(page);
     }},
};

}  // namespace

TEST(LogTotals, StayTheLogsSumsWhateverWritesTheLogs) {
    Accounts_Console page;
    Add_Levels(page.Db(), 3);
    Add_Member(page.Db(), "ann");
    Add_Member(page.Db(), "bob", "ann", {"ann", "", ""});
    EXPECT_TRUE(Log_Totals_Disagreements(page.Db()).empty());
    for (const auto& c : Changes) {
        SCOPED_TRACE(c.Name);
        c.Change(page);
        for (const std::string& line : Log_Totals_Disagreements(page.Db())) ADD_FAILURE() << line;
    }
}

namespace {

void Drop_Triggers(const Test_Database& db, const std::string& log) {
    for (const auto& row : db.Query("SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA="
                                    "DATABASE() AND EVENT_OBJECT_TABLE='" + log + "'"))
        db.Execute("DROP TRIGGER `" + row[0] + "`");
}

// The statements that write that many credits, or paid clicks, spread over 40 members and many days.
std::string Credits(int rows) {
    return "INSERT INTO KIVO_Creditings (Credit_Time,Credit_Type,Amount,Amount_Type,Credited_User,Source,Level) SELECT "
           "NOW() - INTERVAL seq MOD 720 DAY,seq MOD 4,0.125,seq MOD 2,CONCAT('member',seq MOD 40),0,seq MOD 3 FROM "
           "seq_1_to_" + std::to_string(rows);
}
std::string Paid_Clicks(int rows) {
    return "INSERT INTO KIVO_PTC_Stats (Time,PTC,User) SELECT NOW() - INTERVAL seq MOD 90 DAY,'ad',CONCAT('member',seq MOD 40) "
           "FROM seq_1_to_" + std::to_string(rows);
}

// Rows enough for a count to be caught midway.
constexpr int Logged_Rows = 100000;

// The site whose log the setup script counts: one set up before the totals (no totals, triggers or
// marks of finished counts at all), or one whose log was emptied by TRUNCATE and is being repaired
// (its triggers dropped, its totals still those of the rows it had).
enum class Site { Before_The_Totals, Log_Under_Repair };
// What cuts the setup script short: the database client as the serve script runs it, or as the
// setup page runs it, killed; or the database server killed.
enum class Cut { Serve_Client, Setup_Page_Client, Database };

struct Cut_Short {
    const char* What;
    std::string Log;
    std::string (*Fill)(int);
    Site Of;
    Cut By;
};

// The log filled while its triggers are away, the setup script started and cut short during the
// log's count, then run again as the next start runs it: every total equals the log. The count is
// held midway (a row of its totals waits for a named lock of the test's) until it is cut, so that
// it cannot end first however fast it runs: the cut site's totals table is kept empty for that
// (as a start cut short after making it leaves it).
void Cut_Then_Start_Again(const Cut_Short& c, const Own_Database_Server* server = nullptr) {
    SCOPED_TRACE(c.What);
    Test_Database db;
    const std::string totals_table = kivo::Totals_Table(c.Log);
    if (c.Of == Site::Before_The_Totals) {
        for (const kivo::Kept_Log& log : kivo::Kept_Logs()) {
            Drop_Triggers(db, std::string(log.Log));
            for (const std::string& totals : kivo::Totals_Tables(log))
                db.Execute((totals == totals_table ? "TRUNCATE TABLE " : "DROP TABLE ") + totals);
        }
        db.Execute("DROP TABLE " + std::string(kivo::Counted_Logs_Table));
    } else {
        db.Execute(c.Fill(500));
        db.Execute("TRUNCATE TABLE " + c.Log);
        Drop_Triggers(db, c.Log);
    }
    db.Execute(c.Fill(Logged_Rows));
    Site_Folder site(db.Name);
    Setup_Script_Without_Countries(site.Path);
    const std::string lock = db.Name + " count held", held = "'" + lock + "'";
    db.Execute("CREATE TRIGGER Count_Held BEFORE INSERT ON " + totals_table +
               " FOR EACH ROW BEGIN SET @rows_counted = IFNULL(@rows_counted, 0) + 1; "
               "IF @rows_counted = 20 THEN DO GET_LOCK(" + held + ", 600); END IF; END");
    auto count_held = std::make_unique<Held_Rows>(db.Name, "SELECT GET_LOCK(" + held + ", 0)");

    Cgi_Response run;
    std::atomic<bool> done{false};
    std::thread setup([&] {
        run = c.By == Cut::Setup_Page_Client
                  ? Run_Cgi("kivosetup.cgi",
                            {.Method = "POST", .Body = "USERNAME=" + std::string(Admin_User) + "&PASSWORD=" + Admin_Password,
                             .Env = {{"REMOTE_ADDR", "127.0.0.1"}, {"HTTP_SEC_FETCH_SITE", "same-origin"}}},
                            site.Path)
                  : Run_Setup_Script(db.Name);
        done = true;
    });
    bool counting = false;
    std::string seen;
    for (int i = 0; i < 1200 && !done && !counting; ++i) {
        seen.clear();
        for (const auto& row : db.Query("SELECT CONCAT(IFNULL(STATE,''),': ',LEFT(IFNULL(INFO,''),80)) FROM "
                                        "information_schema.PROCESSLIST WHERE DB='" + db.Name + "'"))
            seen += row[0] + "\n";
        // The count's row waits in the trigger's statement.
        counting = db.Value("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB='" + db.Name +
                            "' AND STATE='User lock' AND INFO LIKE 'DO GET_LOCK(''" + lock + "''%'") != "0";
        if (!counting) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (counting && c.By == Cut::Database) server->Kill();
    if (counting && c.By != Cut::Database)
        for (pid_t client : Clients_Of(db.Name)) kill(client, SIGKILL);
    // The count, let go, finds its client gone, and its transaction is rolled back.
    count_held.reset();
    setup.join();
    if (c.By == Cut::Database) server->Resume();
    ASSERT_TRUE(counting) << "the count was not seen held within a minute:\n" << seen;
    db.Execute("DROP TRIGGER Count_Held");
    if (c.By == Cut::Setup_Page_Client) EXPECT_FALSE(Contains(run.Body, "Setup Done!")) << run.Body.substr(0, 3000);
    else EXPECT_NE(run.Exit_Status, 0);

    Cgi_Response start = Run_Setup_Script(db.Name);
    ASSERT_EQ(start.Exit_Status, 0) << start.Errors;
    for (const std::string& line : Log_Totals_Disagreements(db)) ADD_FAILURE() << line;
}

}  // namespace

TEST(LogTotals, ACountCutShortIsCountedAgainAtTheNextStart) {
    const Cut_Short cases[] = {
        {"the credits of a site set up before the totals, the serve script's client killed", "KIVO_Creditings", Credits,
         Site::Before_The_Totals, Cut::Serve_Client},
        {"the paid clicks under repair, the setup page's client killed", "KIVO_PTC_Stats", Paid_Clicks,
         Site::Log_Under_Repair, Cut::Setup_Page_Client},
    };
    for (const Cut_Short& c : cases) Cut_Then_Start_Again(c);
}

TEST(LogTotals, ACountCutShortByTheDatabaseIsCountedAgainAtTheNextStart) {
    Own_Database_Server server;
    const Cut_Short cases[] = {
        {"the credits under repair", "KIVO_Creditings", Credits, Site::Log_Under_Repair, Cut::Database},
        {"the paid clicks of a site set up before the totals", "KIVO_PTC_Stats", Paid_Clicks, Site::Before_The_Totals,
         Cut::Database},
    };
    for (const Cut_Short& c : cases) Cut_Then_Start_Again(c, &server);
}

// A log whose count was finished is not counted again (a total changed by hand shows it), and one
// whose mark is taken away is.
TEST(LogTotals, TheSetupCountsOnlyTheLogsWithoutAFinishedCount) {
    Test_Database db;
    db.Execute(Credits(50));
    db.Execute(Paid_Clicks(50));
    db.Execute("UPDATE KIVO_Creditings_Days SET Amount=Amount+1 WHERE Credited_User='member7'");
    db.Execute("UPDATE KIVO_PTC_Stats_Days SET Entries=Entries+1");
    db.Execute("DELETE FROM " + std::string(kivo::Counted_Logs_Table) + " WHERE Log='KIVO_PTC_Stats'");
    Cgi_Response start = Run_Setup_Script(db.Name);
    ASSERT_EQ(start.Exit_Status, 0) << start.Errors;
    std::vector<std::string> wrong = Log_Totals_Disagreements(db);
    EXPECT_FALSE(wrong.empty());
    for (const std::string& line : wrong) EXPECT_EQ(line.rfind("credits member7 ", 0), 0u) << line;
}

// The setup script run while the site writes a credit and a paid click, again and again, until it
// ends: its answer, how many times they were written and why a write failed (empty: none did). A
// write that fails ends the writing, never the test before the script's thread is joined.
namespace {

struct Setup_Run {
    Cgi_Response Start;
    int Written = 0;
    std::string Write_Failed;
};
Setup_Run Setup_Beside_Writers(const Test_Database& db) {
    Setup_Run run;
    std::atomic<bool> done{false};
    std::jthread setup([&] {
        run.Start = Run_Setup_Script(db.Name);
        done = true;
    });
    for (; !done && run.Write_Failed.empty(); ++run.Written) {
        try {
            db.Execute("INSERT INTO KIVO_Creditings (Credit_Time,Amount,Credited_User,Level) VALUES (NOW(),0.5,'member3',1);"
                       "INSERT INTO KIVO_PTC_Stats (Time,PTC,User) VALUES (NOW(),'ad','member3')");
        } catch (const std::exception& failed) {
            run.Write_Failed = failed.what();
        }
    }
    setup.join();
    return run;
}

}  // namespace

// The site writes on while the setup script gives two logs their triggers and counts them: each
// row is counted once, whether written before the triggers, between them and the count, or after.
TEST(LogTotals, RowsWrittenDuringACountAreCountedOnce) {
    Test_Database db;
    Drop_Triggers(db, "KIVO_Creditings");
    Drop_Triggers(db, "KIVO_PTC_Stats");
    db.Execute(Credits(Logged_Rows / 2));
    db.Execute(Paid_Clicks(Logged_Rows / 2));
    auto [start, written, write_failed] = Setup_Beside_Writers(db);
    ASSERT_EQ(start.Exit_Status, 0) << start.Errors;
    EXPECT_GT(written, 1);
    for (const std::string& line : Log_Totals_Disagreements(db)) ADD_FAILURE() << line;
}

// A reader holding a log open (a long query, an operator's open transaction) while the setup runs:
// the count's lock waits for it seconds, not the server's day, so the site's statements on the log
// never queue long behind it; the script stops with the server's lock wait error and runs whole
// once the reader has let go.
TEST(LogTotals, ACountWaitsForALogInUseSecondsNotADay) {
    using namespace std::chrono;
    Test_Database db;
    db.Execute(Credits(40));
    auto reader = std::make_unique<Held_Rows>(db.Name, "SELECT COUNT(*) FROM KIVO_Creditings");
    Cgi_Response run;
    std::atomic<bool> done{false};
    std::thread setup([&] {
        run = Run_Setup_Script(db.Name);
        done = true;
    });
    auto start = steady_clock::now();
    while (!done && steady_clock::now() - start < seconds(30)) std::this_thread::sleep_for(milliseconds(50));
    bool ended = done;
    // The old way it would wait a day: the test ends it.
    if (!ended)
        for (pid_t client : Clients_Of(db.Name)) kill(client, SIGKILL);
    setup.join();
    EXPECT_TRUE(ended) << "the setup script still waited for the log after 30 seconds";
    EXPECT_NE(run.Exit_Status, 0);
    EXPECT_TRUE(Contains(run.Errors, "Lock wait timeout")) << run.Errors;

    reader.reset();
    Cgi_Response again = Run_Setup_Script(db.Name);
    ASSERT_EQ(again.Exit_Status, 0) << again.Errors;
    for (const std::string& line : Log_Totals_Disagreements(db)) ADD_FAILURE() << line;
}

namespace {

// Each trigger of the database as it works: its name, table, timing, change, place, statement and
// what its statement was read under (the sql_mode, character sets and collations).
Rows Triggers_At_Work(const Test_Database& db) {
    return db.Query("SELECT TRIGGER_NAME,EVENT_OBJECT_TABLE,ACTION_TIMING,EVENT_MANIPULATION,ACTION_ORDER,ACTION_STATEMENT,"
                    "SQL_MODE,CHARACTER_SET_CLIENT,COLLATION_CONNECTION,DATABASE_COLLATION FROM "
                    "information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA=DATABASE() ORDER BY TRIGGER_NAME");
}

// The trigger made again, the same, as the account's, under the session's settings given.
void Give_Trigger(const Test_Database& db, const std::string& name, const std::string& account,
                  const std::string& session = "") {
    Rows trigger = db.Query("SELECT EVENT_OBJECT_TABLE,ACTION_TIMING,EVENT_MANIPULATION,ACTION_STATEMENT FROM "
                            "information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA=DATABASE() AND TRIGGER_NAME='" + name + "'");
    ASSERT_EQ(trigger.size(), 1u) << name;
    db.Execute(session + "DROP TRIGGER " + name + "; CREATE DEFINER=" + account + " TRIGGER " + name + " " + trigger[0][1] + " " +
               trigger[0][2] + " ON " + trigger[0][0] + " FOR EACH ROW " + trigger[0][3]);
}

// A site whose triggers other accounts own, as the setup script finds it: as a start left it, or
// as a run of the script cut short between a trigger's drop and its making leaves it, the log
// then written without that trigger.
struct Owned_Elsewhere {
    const char* What;
    const char* Dropped;  // the trigger that the cut took away, or none
};

}  // namespace

// A site whose triggers other accounts own (the site's programs' login, on the logs written
// meanwhile, and an account gone, as a move renames the system user's account away): the setup
// script makes each again, the same (its place, its sql_mode, character sets and collations too),
// as the account that runs it, while the site writes on; every write is counted once, and the log
// whose trigger's owner was gone takes writes again. A run cut short while it makes them again
// leaves a site that the next run sets right.
TEST(LogTotals, TriggersOfOtherAccountsAreMadeAgainAsTheScriptsWhileTheSiteWrites) {
    const Owned_Elsewhere cases[] = {
        {"as a start of an earlier version left them", ""},
        {"a run cut short between a trigger's drop and its making, the log written meanwhile", "KIVO_PTC_Stats_Added"},
    };
    for (const Owned_Elsewhere& c : cases) {
        SCOPED_TRACE(c.What);
        Test_Database db;
        db.Execute(Credits(Logged_Rows / 10));
        db.Execute(Paid_Clicks(Logged_Rows / 10));
        // The credits' under settings of their own, lenient and in utf8mb4, where the script's
        // session is strict and in latin1.
        for (const char* log : {"KIVO_Creditings", "KIVO_PTC_Stats"})
            for (const char* ending : {"_Added", "_Changed", "_Deleted"})
                Give_Trigger(db, log + std::string(ending), "'" + std::string(Db_User) + "'@'localhost'",
                             log == std::string("KIVO_Creditings") ? "SET SESSION sql_mode='NO_ENGINE_SUBSTITUTION',"
                                                                     "character_set_client=utf8mb4,collation_connection="
                                                                     "utf8mb4_general_ci;"
                                                                   : "");
        Give_Trigger(db, "KIVO_Members_Added", "'kivo_gone'@'localhost'");
        const Rows before = Triggers_At_Work(db);
        if (*c.Dropped) {
            db.Execute("DROP TRIGGER " + std::string(c.Dropped));
            db.Execute(Paid_Clicks(50));
        }
        const std::string signup = "INSERT INTO KIVO_Members (Username,Signup_Time,Status) VALUES ";
        try {
            db.Execute(signup + "('early',NOW(),1)");
            ADD_FAILURE() << "a sign-up passed a trigger whose owner is gone";
        } catch (const std::exception& refused) {
            EXPECT_TRUE(Contains(refused.what(), "definer")) << refused.what();
        }
        EXPECT_NE(db.Value("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA=DATABASE() AND "
                           "DEFINER<>'root@localhost'"),
                  "0");

        auto [start, written, write_failed] = Setup_Beside_Writers(db);
        ASSERT_EQ(start.Exit_Status, 0) << start.Errors;
        EXPECT_EQ(write_failed, "");
        EXPECT_GT(written, 1);
        EXPECT_EQ(db.Value("SELECT GROUP_CONCAT(DISTINCT DEFINER) FROM information_schema.TRIGGERS WHERE "
                           "EVENT_OBJECT_SCHEMA=DATABASE()"),
                  "root@localhost");
        EXPECT_EQ(Triggers_At_Work(db), before);
        db.Execute(signup + "('later',NOW(),1)");
        for (const std::string& line : Log_Totals_Disagreements(db)) ADD_FAILURE() << line;
    }
}
