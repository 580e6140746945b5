#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "console.h"
#include "kivo/scramble.h"

using namespace kivo_test;
namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> Checksums(const Test_Database& db) {
    std::map<std::string, std::string> sums;
    for (const auto& row : db.Query("SHOW TABLES")) sums[row[0]] = db.Query("CHECKSUM TABLE " + row[0])[0][1];
    return sums;
}

Form Task(const Admin_Pair& pair, const std::string& task, Form more = {}) {
    more.insert(more.begin(), {"MYSQL_TASK", task});
    return With_Pair(pair, more);
}

}  // namespace

TEST(DatabasePage, ShowsTheConnectionTheTablesAndNoPassword) {
    Console console;
    Admin_Pair pair = console.Login();
    auto page = console.Post("kivo03.cgi", With_Pair(pair));
    EXPECT_TRUE(Contains(page.Body, "<h3 class=\"inlineh\">MySQL<sup>&reg;</sup> admin</h3>"));
    EXPECT_TRUE(Contains(page.Body, "Current database:<div class=\"showtext\">" + console.Db.Name + "</div>"));
    EXPECT_TRUE(Contains(page.Body, "\nKIVO_Members\n"));
    EXPECT_TRUE(Contains(page.Body, "name=\"MYSQL_USERNAME\" value=\"kivo\""));
    EXPECT_TRUE(Contains(page.Body, "name=\"MYSQL_PASSWORD\" value=\"\""));
    EXPECT_FALSE(Contains(page.Body, Db_Password));
    EXPECT_FALSE(Contains(page.Body, kivo::Scramble(Db_Password, 1, 0)));
    EXPECT_TRUE(Contains(page.Body, "<input type=hidden name=\"VC\" value=\"" + pair.VC + "\">"));
    EXPECT_TRUE(Contains(page.Body, "value=\"<< Back <<\""));
}

TEST(DatabasePage, BackupThenRestoreGivesBackEveryTableAndRow) {
    Console console;
    Admin_Pair pair = console.Login();
    console.Db.Execute("INSERT INTO KIVO_Members (Username, E_Mail, Notes) VALUES ('ann', 'ann@example.com', 'a \\'quoted\\'\\nnote'),"
                       "('bob', 'bob@example.com', NULL)");
    console.Db.Execute("INSERT INTO KIVO_Contact (Time, Sender, E_Mail, Subject, Message) VALUES "
                       "(NOW(), 'Ann', 'ann@example.com', 'Hello', 'A long\\nmessage \\\\ with a backslash')");
    auto before = Checksums(console.Db);

    auto page = console.Post("kivo03.cgi", Task(pair, "BACKUP_DB", {{"BACKUP_DEST_FILE", "site backup.sql"}}));
    EXPECT_TRUE(Contains(page.Body, "<p class=\"blacktext\">Backup done.</p>")) << page.Body.substr(0, 3000);
    std::string file = console.Site.Path + "/backup/site backup.sql";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::status(console.Site.Path + "/backup").permissions() & fs::perms::others_all, fs::perms::none);
    EXPECT_FALSE(Contains(Read_File(file), Db_Password));

    // Rows changed, deleted and added, a table dropped: the restore brings every one back.
    console.Db.Execute("UPDATE KIVO_Members SET E_Mail='changed' WHERE Username='ann';"
                       "DELETE FROM KIVO_Members WHERE Username='bob';"
                       "INSERT INTO KIVO_Members (Username) VALUES ('carl');"
                       "DELETE FROM KIVO_Default_Config WHERE Opt='Site_Name';"
                       "DROP TABLE KIVO_Contact");
    page = console.Post("kivo03.cgi", Task(pair, "RESTORE_DB", {{"BACKUP_SOURCE_FILE", "site backup.sql"}}));
    EXPECT_TRUE(Contains(page.Body, "<p class=\"blacktext\">Kivoforge tables restored successfully.</p>"));
    EXPECT_EQ(Checksums(console.Db), before);
    // The session that restored goes on.
    EXPECT_TRUE(Is_Menu(console.Post("kivo00.cgi", With_Pair(pair, {{"STEP", "2"}}))));
}

TEST(DatabasePage, BackupAndRestoreTakePlainFileNamesOfTheBackupFolderOnly) {
    Console console;
    Admin_Pair pair = console.Login();
    fs::create_directory(console.Site.Path + "/elsewhere");
    for (const char* name : {"", "../elsewhere/x.sql", "/tmp/kivo-x.sql", ".hidden", "-rfoo", "a/b", "x;rm"}) {
        SCOPED_TRACE(name);
        auto backup = console.Post("kivo03.cgi", Task(pair, "BACKUP_DB", {{"BACKUP_DEST_FILE", name}}));
        EXPECT_TRUE(Contains(backup.Body, "<p class=\"redtext\">Can't make backup.</p>"));
        auto restore = console.Post("kivo03.cgi", Task(pair, "RESTORE_DB", {{"BACKUP_SOURCE_FILE", name}}));
        EXPECT_TRUE(Contains(restore.Body, "<p class=\"redtext\">Can't restore tables.</p>"));
    }
    EXPECT_TRUE(fs::is_empty(console.Site.Path + "/elsewhere"));
    EXPECT_FALSE(fs::exists("/tmp/kivo-x.sql"));
    auto missing = console.Post("kivo03.cgi", Task(pair, "RESTORE_DB", {{"BACKUP_SOURCE_FILE", "none.sql"}}));
    EXPECT_TRUE(Contains(missing.Body, "<p class=\"redtext\">Can't restore tables.</p>"));
}

TEST(DatabasePage, FreeSqlShowsAResultTableOrItsOutcome) {
    Console console;
    Admin_Pair pair = console.Login();
    console.Db.Execute("INSERT INTO KIVO_Members (Username, Notes) VALUES ('ann', '<b>bold</b>')");
    struct Statement {
        const char* Sql;
        std::vector<std::string> Shown;
    } statements[] = {
        {"SELECT Username, Notes FROM KIVO_Members",
         {"<div class=\"shelltext\"> mysql> SELECT Username, Notes FROM KIVO_Members; </div><br>",
          "<th class=\"data\">Username</th>", "<th class=\"data\">Notes</th>", "\n" + std::string(36, ' ') + "ann\n",
          "&lt;b&gt;bold&lt;/b&gt;"}},
        {"select * from KIVO_Members where Username='nobody'", {";<br>Empty set</div><br>"}},
        {"SHOW TABLES LIKE 'nothing'", {";<br>O.K.</div><br>"}},
        {"UPDATE KIVO_Members SET Cash=5", {"style=\"width:60%\"> mysql> UPDATE KIVO_Members SET Cash=5;<br>O.K.</div>"}},
        {"SELEC nonsense", {"<div class=\"shelltext\" style=\"width:240px\"> mysql> SELEC nonsense;<br>ERROR </div><br>"}},
    };
    for (const auto& s : statements) {
        SCOPED_TRACE(s.Sql);
        auto page = console.Post("kivo03.cgi", Task(pair, "QUERY_ENTRY", {{"MYSQL_QUERY", s.Sql}}));
        EXPECT_TRUE(Contains(page.Body, "<h3> SQL query result: </h3>"));
        for (const auto& text : s.Shown) EXPECT_TRUE(Contains(page.Body, text)) << text << "\n" << page.Body.substr(0, 4000);
        EXPECT_TRUE(Contains(page.Body, "<form action=\"kivo03.cgi#db_operations\" method=post>"));
    }
    EXPECT_EQ(console.Db.Value("SELECT Cash+0 FROM KIVO_Members"), "5.00000000");
}

TEST(DatabasePage, TheDatabaseLoginIsStoredOnlyWhenItConnects) {
    Console console;
    Admin_Pair pair = console.Login();
    std::string before = console.Config_File();
    Form login = {{"MYSQL_USERNAME", Db_User}, {"MYSQL_PASSWORD", "wrong"}, {"MYSQL_HOST", "localhost"},
                  {"MYSQL_DB", console.Db.Name}};
    auto page = console.Post("kivo03.cgi", Task(pair, "UPDATE_MYSQL_INFO", login));
    EXPECT_TRUE(Contains(page.Body, "<p class=\"redtext\">Can't update MySQL info.</p>"));
    EXPECT_EQ(console.Config_File(), before);

    // A blank password keeps the stored one; the host may be left empty.
    login[1].second = "";
    login[2].second = "";
    page = console.Post("kivo03.cgi", Task(pair, "UPDATE_MYSQL_INFO", login));
    EXPECT_TRUE(Contains(page.Body, "<p class=\"blacktext\">MySQL info successfully updated.</p>"));
    EXPECT_NE(console.Config_File(), before);
    EXPECT_TRUE(Contains(console.Config_File(), kivo::Scramble(Db_Password, 1, 0)));
    EXPECT_TRUE(Is_Menu(console.Post("kivo00.cgi", With_Pair(pair, {{"STEP", "2"}}))));
}

// The page that stores a new login shows it at once, as the next page will.
TEST(DatabasePage, TheFormShowsTheLoginJustStored) {
    Console console;
    Admin_Pair pair = console.Login();
    Test_Database other;
    // The session lives in the database: the other one gets this session's code and clock.
    other.Execute("DELETE FROM KIVO_Secure_Login_Code; DELETE FROM KIVO_Login_Stats;"
                  "INSERT INTO KIVO_Secure_Login_Code (Code) VALUES (" + pair.VC + ");"
                  "INSERT INTO KIVO_Login_Stats (Current_Login) VALUES (NOW())");
    Form login = {{"MYSQL_USERNAME", Db_User}, {"MYSQL_PASSWORD", ""}, {"MYSQL_HOST", "localhost"},
                  {"MYSQL_DB", other.Name}};
    auto page = console.Post("kivo03.cgi", Task(pair, "UPDATE_MYSQL_INFO", login));
    EXPECT_TRUE(Contains(page.Body, "<p class=\"blacktext\">MySQL info successfully updated.</p>"));
    EXPECT_TRUE(Contains(page.Body, "name=\"MYSQL_DB\" value=\"" + other.Name + "\"")) << page.Body.substr(0, 4000);
    EXPECT_FALSE(Contains(page.Body, "name=\"MYSQL_DB\" value=\"" + console.Db.Name + "\""));
    auto next = console.Post("kivo03.cgi", With_Pair(pair));
    EXPECT_TRUE(Contains(next.Body, "name=\"MYSQL_DB\" value=\"" + other.Name + "\""));
}

// A backup that cannot be finished (the files of the folder limited to half the dump's size)
// leaves no file under its name, and an earlier backup of that name as it was; a dump cut short,
// as a full disk left it, is not restored and changes nothing.
TEST(DatabasePage, NothingHalfMadeIsKeptOrRestored) {
    Console console;
    Admin_Pair pair = console.Login();
    std::string values;
    for (int i = 0; i < 400; ++i) values += (i ? ",('m" : "('m") + std::to_string(i) + "','" + std::string(300, 'n') + "')";
    console.Db.Execute("INSERT INTO KIVO_Members (Username, Notes) VALUES " + values);
    std::string folder = console.Site.Path + "/backup";
    auto page = console.Post("kivo03.cgi", Task(pair, "BACKUP_DB", {{"BACKUP_DEST_FILE", "nightly.sql"}}));
    EXPECT_TRUE(Contains(page.Body, "<p class=\"blacktext\">Backup done.</p>"));
    std::string complete = Read_File(folder + "/nightly.sql");
    ASSERT_GT(complete.size(), 120000u);

    console.Db.Execute("DELETE FROM KIVO_Members WHERE Username='m7'");
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit half = saved;
    half.rlim_cur = complete.size() / 2;
    setrlimit(RLIMIT_FSIZE, &half);
    page = console.Post("kivo03.cgi", Task(pair, "BACKUP_DB", {{"BACKUP_DEST_FILE", "nightly.sql"}}));
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_TRUE(Contains(page.Body, "<p class=\"redtext\">Can't make backup.</p>"));
    EXPECT_EQ(Read_File(folder + "/nightly.sql"), complete);

    { std::ofstream(folder + "/cut.sql") << complete.substr(0, complete.find("INSERT INTO `KIVO_Members`") + 2000); }
    auto before = Checksums(console.Db);
    page = console.Post("kivo03.cgi", Task(pair, "RESTORE_DB", {{"BACKUP_SOURCE_FILE", "cut.sql"}}));
    EXPECT_TRUE(Contains(page.Body, "<p class=\"redtext\">Can't restore tables.</p>"));
    EXPECT_EQ(Checksums(console.Db), before);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"cut.sql", "nightly.sql"}));
}

// "_" in a LIKE pattern matches any byte: tables of other programs that merely look alike stay out.
TEST(DatabasePage, TheBackupTakesOnlyTheSitesTables) {
    Console console;
    Admin_Pair pair = console.Login();
    console.Db.Execute("CREATE TABLE KIVOX_Foreign (A INT); CREATE TABLE KIVO1 (A INT); CREATE TABLE kivo_lower (A INT)");
    auto page = console.Post("kivo03.cgi", Task(pair, "BACKUP_DB", {{"BACKUP_DEST_FILE", "mine.sql"}}));
    EXPECT_TRUE(Contains(page.Body, "<p class=\"blacktext\">Backup done.</p>"));
    std::string dump = Read_File(console.Site.Path + "/backup/mine.sql");
    EXPECT_TRUE(Contains(dump, "CREATE TABLE `KIVO_Members`"));
    for (const char* foreign : {"KIVOX_Foreign", "`KIVO1`"}) EXPECT_FALSE(Contains(dump, foreign)) << foreign;
}

// Neither the page's own connection nor the client program of a restore sends a file of the
// web host to the server.
TEST(DatabasePage, NoStatementReadsTheWebHostsFiles) {
    Console console;
    Admin_Pair pair = console.Login();
    console.Db.Execute("CREATE TABLE KIVO_Loaded (Line TEXT)");
    std::string secret = console.Site.Path + "/secret.txt";
    { std::ofstream(secret) << "root:x:0:0\n"; }
    auto page = console.Post("kivo03.cgi", Task(pair, "QUERY_ENTRY",
                                                {{"MYSQL_QUERY", "LOAD DATA LOCAL INFILE '" + secret + "' INTO TABLE KIVO_Loaded"}}));
    EXPECT_TRUE(Contains(page.Body, ";<br>ERROR </div>")) << page.Body.substr(0, 3000);
    fs::create_directories(console.Site.Path + "/backup");
    { std::ofstream(console.Site.Path + "/backup/load.sql") << "LOAD DATA LOCAL INFILE '" << secret
                                                           << "' INTO TABLE KIVO_Loaded;\n-- Dump completed\n"; }
    page = console.Post("kivo03.cgi", Task(pair, "RESTORE_DB", {{"BACKUP_SOURCE_FILE", "load.sql"}}));
    EXPECT_TRUE(Contains(page.Body, "<p class=\"redtext\">Can't restore tables.</p>"));
    EXPECT_EQ(console.Db.Value("SELECT COUNT(*) FROM KIVO_Loaded"), "0");
}

// A host is a name or an address: a connection string would run its statements at every connection.
TEST(DatabasePage, TheHostIsANameOrAnAddress) {
    Console console;
    Admin_Pair pair = console.Login();
    std::string before = console.Config_File();
    for (const char* host : {"host=localhost;init-command=CREATE TABLE KIVO_Pwned (A INT)",
                             "localhost;init-command=CREATE TABLE KIVO_Pwned (A INT)", "localhost\nx"}) {
        SCOPED_TRACE(host);
        Form login = {{"MYSQL_USERNAME", Db_User}, {"MYSQL_PASSWORD", ""}, {"MYSQL_HOST", host},
                      {"MYSQL_DB", console.Db.Name}};
        auto page = console.Post("kivo03.cgi", Task(pair, "UPDATE_MYSQL_INFO", login));
        EXPECT_TRUE(Contains(page.Body, "<p class=\"redtext\">Can't update MySQL info.</p>"));
        EXPECT_EQ(console.Config_File(), before);
    }
    // Nor in the repair of a broken login.
    auto broken = console.Good_Config();
    broken[3] = kivo::Scramble("an old password", 1, 0);
    console.Write_Config(broken);
    before = console.Config_File();
    auto page = console.Post("kivo00.cgi", {{"STEP", "6"}, {"CHECK_INFO", "YES"}, {"KIVO_USERNAME", Admin_User},
                                            {"KIVO_PASSWORD", Admin_Password}, {"MYSQL_USERNAME", Db_User},
                                            {"MYSQL_PASSWORD", Db_Password},
                                            {"MYSQL_HOST", "localhost;init-command=CREATE TABLE KIVO_Pwned (A INT)"},
                                            {"MYSQL_DB", console.Db.Name}});
    EXPECT_TRUE(Contains(page.Body, "The information you have entered is invalid"));
    EXPECT_EQ(console.Config_File(), before);
    EXPECT_TRUE(console.Db.Query("SHOW TABLES LIKE 'KIVO\\_Pwned'").empty());
}
