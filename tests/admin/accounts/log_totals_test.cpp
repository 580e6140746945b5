// The totals the database keeps beside the logs (a member's credits per kind, level and day; the
// visits and logins per day) stay what the logs give after every kind of writer: statements
// written by hand, the members page's credits, renames and deletions, a restore of a backup and
// the setup script run again.
#include <gtest/gtest.h>

#include <functional>

#include "accounts_fixture.h"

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

// The setup script run again on the page's database as the setup runs it, through the mysql client
// (its country rows left out).
void Run_Setup_Script(const Accounts_Console& page) {
    std::string script = Read_File(Cgi_Bin() + "/kivo.sql");
    Cgi_Response run = Run_Command({"/usr/bin/mariadb", "--no-defaults", "--batch", "--socket=" + Server_Socket(),
                                    "-uroot", page.Db().Name},
                                   Cgi_Bin(), script.substr(0, script.find("\n-- Rows of KIVO_Countries_Info")));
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
         Run_Setup_Script(page);
         EXPECT_EQ(page.Value("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA=DATABASE()"), "21");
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
         Run_Setup_Script(page);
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
