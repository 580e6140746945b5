#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include "console.h"
#include "kivo/scramble.h"

using namespace kivo_test;
namespace fs = std::filesystem;

namespace {

// Every table of the database, or only the site's own, with the checksum of its rows.
std::map<std::string, std::string> Checksums(const Test_Database& db, bool site_tables_only = false) {
    std::map<std::string, std::string> sums;
    for (const auto& row : db.Query(site_tables_only ? "SHOW TABLES LIKE 'KIVO\\_%'" : "SHOW TABLES"))
        sums[row[0]] = db.Query("CHECKSUM TABLE " + row[0])[0][1];
    return sums;
}

Form Task(const Admin_Pair& pair, const std::string& task, Form more = {}) {
    more.insert(more.begin(), {"MYSQL_TASK", task});
    return With_Pair(pair, more);
}

const char* const Restored = "<p class=\"blacktext\">Kivoforge tables restored successfully.</p>";
const char* const Not_Restored = "<p class=\"redtext\">Can't restore tables.</p>";
const char* const Database_Lost = "<p class=\"redtext\">Can't restore tables: the database went away during the restore.";

// Members with balances and the creditings that record them, backed up into "members.sql"; then
// both tables change, as the site goes on. Each member's notes make the dump large enough for a
// restore that lasts a while. The creditings come before the members in the dump. Gives the
// tables as the backup holds them.
std::map<std::string, std::string> Backup_Then_Change_Members(const Console& console, const Admin_Pair& pair,
                                                              int members, int notes_size) {
    std::string rows, creditings;
    for (int i = 0; i < members; ++i) {
        std::string name = "m" + std::to_string(i);
        rows += (i ? ",('" : "('") + name + "'," + std::to_string(i) + ".5,'" + std::string(notes_size, 'n') + "')";
        creditings += (i ? ",(NOW(),'" : "(NOW(),'") + name + "'," + std::to_string(i) + ".5)";
    }
    console.Db.Execute("INSERT INTO KIVO_Members (Username, Cash, Notes) VALUES " + rows);
    console.Db.Execute("INSERT INTO KIVO_Creditings (Credit_Time, Credited_User, Amount) VALUES " + creditings);
    auto page = console.Post("kivo03.cgi", Task(pair, "BACKUP_DB", {{"BACKUP_DEST_FILE", "members.sql"}}));
    EXPECT_TRUE(Contains(page.Body, "<p class=\"blacktext\">Backup done.</p>"));
    auto backed_up = Checksums(console.Db);
    console.Db.Execute("UPDATE KIVO_Members SET Cash=Cash+1; INSERT INTO KIVO_Creditings (Credit_Time, Credited_User, "
                       "Amount) SELECT NOW(), Username, 1 FROM KIVO_Members; DELETE FROM KIVO_Members WHERE Username='m1'");
    return backed_up;
}

// A restore of "members.sql" running in a thread of its own.
struct Restore_In_Background {
    Cgi_Response Page;
    std::atomic<bool> Done{false};
    std::thread Thread;
    Restore_In_Background(const Console& console, const Admin_Pair& pair)
        : Thread([this, &console, pair] {
              Page = console.Post("kivo03.cgi", Task(pair, "RESTORE_DB", {{"BACKUP_SOURCE_FILE", "members.sql"}}));
              Done = true;
          }) {}
    ~Restore_In_Background() {
        if (Thread.joinable()) Thread.join();
    }
    // Waits until the condition holds while the restore still runs; false when it ended first.
    template <typename Condition>
    bool Reaches(Condition condition) {
        for (int i = 0; i < 6000 && !Done; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    const Cgi_Response& Finished() {
        Thread.join();
        return Page;
    }
};

// Whether the restore has begun loading the members' rows.
bool Loading_Members(const Test_Database& db) {
    return !db.Query("SHOW TABLES LIKE 'Restoring\\_KIVO\\_Members'").empty();
}

// The process ids of the mysql clients working on the database.
std::vector<pid_t> Clients_Of(const std::string& database) {
    std::vector<pid_t> clients;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string command_line = Read_File(entry.path().string() + "/cmdline");
        if (Contains(command_line, std::string(1, '\0') + "--database=" + database + std::string(1, '\0')))
            clients.push_back(std::stoi(name));
    }
    return clients;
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

// A dump that ends with its completion line but holds a bad statement before the members' table:
// whether the staging refuses it or the server does, no table changes, the creditings no more than
// the balances, and no staging table stays behind. The whole dump then restores every table.
TEST(DatabasePage, ADumpWithABadStatementInItsMiddleChangesNoTable) {
    Console console;
    Admin_Pair pair = console.Login();
    auto backed_up = Backup_Then_Change_Members(console, pair, 50, 10);
    std::string folder = console.Site.Path + "/backup";
    std::string dump = Read_File(folder + "/members.sql");
    std::size_t members = dump.find("DROP TABLE IF EXISTS `KIVO_Members`");
    ASSERT_NE(members, std::string::npos);
    ASSERT_LT(dump.find("INSERT INTO `KIVO_Creditings`"), members);
    const std::string bad_statements[] = {
        "THIS IS NO STATEMENT;\n",
        "INSERT INTO `KIVO_Members` VALUES ('x',;\n",
        "UPDATE KIVO_Members SET Cash=0;\n",
        "INSERT INTO `KIVO_Members` VALUES ('x',0);DELETE FROM KIVO_Creditings;\n",
        "DROP TABLE IF EXISTS `Other_Table`;\n",
        "\\! touch /tmp/kivo-restore-command\n",
    };
    auto before = Checksums(console.Db);
    for (const std::string& bad : bad_statements) {
        SCOPED_TRACE(bad);
        { std::ofstream(folder + "/bad.sql") << dump.substr(0, members) << bad << dump.substr(members); }
        auto page = console.Post("kivo03.cgi", Task(pair, "RESTORE_DB", {{"BACKUP_SOURCE_FILE", "bad.sql"}}));
        EXPECT_TRUE(Contains(page.Body, Not_Restored)) << page.Body.substr(0, 3000);
        EXPECT_EQ(Checksums(console.Db), before);
    }
    EXPECT_FALSE(fs::exists("/tmp/kivo-restore-command"));

    // A table that the dump does not hold stays as it is.
    console.Db.Execute("CREATE TABLE KIVO_Added (A INT); INSERT INTO KIVO_Added VALUES (7)");
    auto page = console.Post("kivo03.cgi", Task(pair, "RESTORE_DB", {{"BACKUP_SOURCE_FILE", "members.sql"}}));
    EXPECT_TRUE(Contains(page.Body, Restored));
    EXPECT_EQ(console.Db.Value("SELECT A FROM KIVO_Added"), "7");
    auto restored = Checksums(console.Db);
    restored.erase("KIVO_Added");
    EXPECT_EQ(restored, backed_up);
}

// The restore's client killed midway through the members' rows: every table stays as it was.
TEST(DatabasePage, ARestoreWhoseClientIsKilledMidwayChangesNoTable) {
    Console console;
    Admin_Pair pair = console.Login();
    Backup_Then_Change_Members(console, pair, 20000, 200);
    auto before = Checksums(console.Db);
    Restore_In_Background restore(console, pair);
    std::vector<pid_t> clients;
    bool midway = restore.Reaches([&] {
        clients = Clients_Of(console.Db.Name);
        return !clients.empty() && Loading_Members(console.Db);
    });
    for (pid_t client : clients) kill(client, SIGKILL);
    const Cgi_Response& page = restore.Finished();
    ASSERT_TRUE(midway) << "the restore ended before its client could be killed";
    EXPECT_TRUE(Contains(page.Body, Not_Restored)) << page.Body.substr(0, 3000);
    EXPECT_EQ(Checksums(console.Db), before);
}

// The site's own tables of the checksums.
std::map<std::string, std::string> Site_Tables(std::map<std::string, std::string> sums) {
    std::erase_if(sums, [](const auto& table) { return table.first.rfind("KIVO_", 0) != 0; });
    return sums;
}

// The database server stopped midway, while the rows load and while the swap waits for a table
// that a request holds: the page says so, no table is half restored after the restart, and
// restoring the file again puts every table of it back.
TEST(DatabasePage, ADatabaseStoppedMidwayLeavesNoTableHalfRestored) {
    Own_Database_Server server;
    Console console;
    Admin_Pair pair = console.Login();
    auto backed_up = Backup_Then_Change_Members(console, pair, 5000, 200);
    auto before = Checksums(console.Db, true);
    struct Moment {
        const char* Name;
        bool Swapping;
    } moments[] = {{"while the rows load", false}, {"while the swap waits", true}};
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.Name);
        // A request's open transaction on the members: the swap waits for it.
        auto held = std::make_unique<Held_Rows>(console.Db.Name, "SELECT Username FROM KIVO_Members LIMIT 1 FOR UPDATE");
        Restore_In_Background restore(console, pair);
        bool midway = restore.Reaches([&] {
            if (!moment.Swapping) return Loading_Members(console.Db);
            return console.Db.Value("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE 'RENAME TABLE%'") != "0";
        });
        server.Halt();
        const Cgi_Response& page = restore.Finished();
        held.reset();
        server.Resume();
        ASSERT_TRUE(midway) << page.Body.substr(0, 3000);
        EXPECT_TRUE(Contains(page.Body, Database_Lost)) << page.Body.substr(0, 3000);
        // The server's stop may end the request's transaction before the swap's connection, and
        // the swap then goes through: every table restored is the other whole outcome.
        auto now = Checksums(console.Db, true);
        EXPECT_TRUE(now == before || now == Site_Tables(backed_up));
    }
    auto page = console.Post("kivo03.cgi", Task(pair, "RESTORE_DB", {{"BACKUP_SOURCE_FILE", "members.sql"}}));
    EXPECT_TRUE(Contains(page.Body, Restored)) << page.Body.substr(0, 3000);
    EXPECT_EQ(Checksums(console.Db), backed_up);
}
