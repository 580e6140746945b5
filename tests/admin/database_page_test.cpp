#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "console.h"
#include "kivo/log_totals.h"
#include "kivo/scramble.h"
#include "kivo/waits.h"
#include "mail_server.h"

using namespace kivo_test;
namespace fs = std::filesystem;

namespace {

// The key column of a table of rows counted per day or per status beside a log or an account
// table; empty for any other table.
std::string Counted_Key(const std::string& table) {
    for (const kivo::Kept_Log& log : kivo::Kept_Logs())
        for (const std::string& totals : kivo::Totals_Tables(log))
            if (!log.Column.empty() && totals == table) return totals == kivo::Totals_Table(log.Log) ? "Day" : "Status";
    return "";
}

// Every table of the database, or only the site's own, with the checksum of its rows. Rows
// counted per day or status are kept in the slots of the connections that wrote them, and a
// restore counts them again into one: those tables are compared by what each key sums to.
std::map<std::string, std::string> Checksums(const Test_Database& db, bool site_tables_only = false) {
    std::map<std::string, std::string> sums;
    for (const auto& row : db.Query(site_tables_only ? "SHOW TABLES LIKE 'KIVO\\_%'" : "SHOW TABLES")) {
        std::string key = Counted_Key(row[0]);
        sums[row[0]] = key.empty() ? db.Query("CHECKSUM TABLE " + row[0])[0][1]
                                   : db.Value("SELECT CRC32(IFNULL(GROUP_CONCAT(k,':',n ORDER BY k),'')) FROM (SELECT " +
                                              key + " AS k,SUM(Entries) AS n FROM " + row[0] +
                                              " GROUP BY k HAVING n<>0) AS x");
    }
    return sums;
}

Form Task(const Admin_Pair& pair, const std::string& task, Form more = {}) {
    more.insert(more.begin(), {"MYSQL_TASK", task});
    return With_Pair(pair, more);
}

const char* const Restored = "<p class=\"blacktext\">Kivoforge tables restored successfully.</p>";
const char* const Client_Killed = "<p class=\"redtext\">Can't restore tables. The database client was stopped by a "
                                  "signal (Killed) before it ended. No table was changed.</p>";
const char* const Not_A_Dump = "<p class=\"redtext\">Can't restore tables: the file is not a dump of this site's tables: ";
const char* const Unchanged = " No table was changed.</p>";
const char* const Database_Lost = "<p class=\"redtext\">Can't restore tables: the database went away during the restore.";

// Members m0, m1, ... with notes of the size given: a dump of some size.
void Add_Members(const Test_Database& db, int members, int notes_size) {
    std::string values;
    for (int i = 0; i < members; ++i)
        values += (i ? ",('m" : "('m") + std::to_string(i) + "','" + std::string(notes_size, 'n') + "')";
    db.Execute("INSERT INTO KIVO_Members (Username, Notes) VALUES " + values);
}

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

// A restore of "members.sql" (or another task) running in a thread of its own, with the variables
// given added to its environment.
struct Restore_In_Background {
    Cgi_Response Page;
    std::atomic<bool> Done{false};
    std::thread Thread;
    Restore_In_Background(const Console& console, const Admin_Pair& pair,
                          const std::map<std::string, std::string>& env = {}, const Form& task = {})
        : Thread([this, &console, pair, env, task] {
              Form form = task.empty() ? Task(pair, "RESTORE_DB", {{"BACKUP_SOURCE_FILE", "members.sql"}}) : task;
              Page = console.Post("kivo03.cgi", form, Console_Referrer, env);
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

// Whether the restore's swap waits for a table (its statement may carry settings before it).
bool Swap_Waits(const Test_Database& db) {
    return db.Value("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID<>CONNECTION_ID() AND INFO LIKE "
                    "'%RENAME TABLE `KIVO%' AND STATE LIKE 'Waiting for table metadata lock'") != "0";
}

// The process that started the given one.
pid_t Parent_Of(pid_t pid) {
    std::string status = Read_File("/proc/" + std::to_string(pid) + "/status");
    std::size_t at = status.find("\nPPid:");
    return at == std::string::npos ? 0 : std::stoi(status.substr(at + 7));
}

// The files under the folder that hold the database password in clear.
std::vector<std::string> Files_Holding_The_Password(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::error_code ignored;
        if (entry.is_regular_file(ignored) && !entry.is_symlink(ignored) &&
            Contains(Read_File(entry.path().string()), Db_Password))
            found.push_back(entry.path().string());
    }
    return found;
}

// Sends the signal to the page program that started the database client and waits until the
// program has ended; false when the client's parent is no page program (the client ended first).
bool Stop_Program_Of(Restore_In_Background& run, pid_t client, int signal) {
    pid_t program = Parent_Of(client);
    bool is_page = program > 0 && Contains(Read_File("/proc/" + std::to_string(program) + "/cmdline"), "kivo03.cgi");
    if (is_page) kill(program, signal);
    run.Finished();
    return is_page;
}

// After a page program was stopped midway: its database clients end with it, and no file of the
// site's folder, where the test gives the program its temporary folder too, holds the database
// password.
void Expect_No_Client_Or_Password_Left(const Console& console) {
    bool gone = false;
    for (int i = 0; i < 300 && !gone; ++i) {
        gone = Clients_Of(console.Db.Name).empty();
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "a database client runs on without its page program";
    EXPECT_EQ(Files_Holding_The_Password(console.Site.Path), std::vector<std::string>{});
}

// The restore's database client held at the drop of the staging table of the dump's table that
// follows the one named (every row before it loaded), behind a transaction of the test's own: the
// staging table is made and held as soon as the client runs, before it can reach that point, so
// that the restore waits there until the test lets go, however fast it loads.
struct Client_Held_After {
    const Console& Site;
    std::string Waiting_Table;
    std::unique_ptr<Held_Rows> Held;
    std::vector<pid_t> Clients;
    Client_Held_After(const Console& console, const std::string& dump, const std::string& table) : Site(console) {
        const std::string drop = "DROP TABLE IF EXISTS `";
        std::size_t named = dump.find(drop + table + "`;");
        std::size_t next = named == std::string::npos ? named : dump.find(drop, named + 1);
        if (next == std::string::npos) throw std::runtime_error("the dump holds no table after " + table);
        next += drop.size();
        Waiting_Table = "Restoring_" + dump.substr(next, dump.find('`', next) - next);
    }
    // Whether the client is seen waiting there while the restore runs.
    bool Reached(Restore_In_Background& restore) {
        return restore.Reaches([&] {
            Clients = Clients_Of(Site.Db.Name);
            if (Clients.empty()) return false;
            if (!Held) {
                Site.Db.Execute("CREATE TABLE `" + Waiting_Table + "` (A INT)");
                Held = std::make_unique<Held_Rows>(Site.Db.Name, "SELECT * FROM `" + Waiting_Table + "` FOR UPDATE");
            }
            return Site.Db.Value("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE "
                                 "'DROP TABLE IF EXISTS `" + Waiting_Table + "`%'") != "0";
        });
    }
    void Release() { Held.reset(); }
};

// The temporary files of backups and restores in the backup folder.
std::set<std::string> Spool_Files(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(".restore-", 0) == 0 || name.rfind(".dump-", 0) == 0) names.insert(name);
    }
    return names;
}

// A small file system of its own over a folder, for as long as the value lives; read-only, an
// empty folder that cannot be written.
struct Small_Disk {
    std::string Folder;
    bool Mounted = false;
    Small_Disk(const std::string& folder, std::size_t bytes, bool read_only = false) : Folder(folder) {
        std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        Mounted = mount("tmpfs", folder.c_str(), "tmpfs", read_only ? MS_RDONLY : 0, options.c_str()) == 0;
    }
    ~Small_Disk() {
        if (Mounted) umount2(Folder.c_str(), MNT_DETACH);
    }
};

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

// A backup taken before an update holds its tables as they were then, without what the update's
// additions bring: restored, they are brought to this version's layout at once, rows kept, and the
// site works on (a sign-up's mail, which a limit counts, goes out). Without the additions beside
// the programs, the restore says that its tables are restored but not brought up to date.
TEST(DatabasePage, ABackupFromBeforeAnUpdateIsRestoredInThisVersionsLayout) {
    Console console;
    Mail_Server mail;
    Admin_Pair pair = console.Login();
    console.Db.Execute("UPDATE KIVO_Default_Config SET Val='http://site.example' WHERE Opt='Site_URL';"
                       "UPDATE KIVO_Default_Config SET Val='http://site.example/cgi-bin/kivo.cgi' WHERE Opt='kivo.cgi_Alias';"
                       "UPDATE KIVO_Default_Config SET Val='" + mail.Sendmail + "' WHERE Opt='Sendmail_Path';"
                       "UPDATE KIVO_Signup_Config SET Val='0' WHERE Opt='Verify_Member_EMail';"
                       "INSERT INTO KIVO_Members (Username,E_Mail,Password,Status) VALUES ('ann','ann@example.com','pw',1)");
    // The tables as an older version had them, without the columns that later additions bring.
    console.Db.Execute("ALTER TABLE KIVO_Login_Failures DROP COLUMN Recent_Tries;"
                       "ALTER TABLE KIVO_Members DROP COLUMN Password_Stamp;"
                       "ALTER TABLE KIVO_Advertisers DROP COLUMN Password_Stamp");
    const std::string added = "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND "
                              "COLUMN_NAME IN ('Recent_Tries','Password_Stamp')";
    ASSERT_EQ(console.Db.Value(added), "0");
    auto page = console.Post("kivo03.cgi", Task(pair, "BACKUP_DB", {{"BACKUP_DEST_FILE", "before-update.sql"}}));
    ASSERT_TRUE(Contains(page.Body, "Backup done.")) << page.Body.substr(0, 3000);
    // The update: its start runs the setup script.
    Cgi_Response update = Run_Setup_Script(console.Db.Name);
    ASSERT_EQ(update.Exit_Status, 0) << update.Errors;
    ASSERT_EQ(console.Db.Value(added), "3");

    const struct {
        const char* what;
        bool additions_there;
        const char* said;
        const char* columns;
    } restores[] = {
        {"without the additions beside the programs", false,
         "<p class=\"redtext\">Kivoforge tables restored, but the setup script's additions did not bring them to this "
         "version's layout. The database client cannot be started: No such file or directory.",
         "0"},
        {"with them", true, Restored, "3"},
        {"again", true, Restored, "3"},
    };
    for (const auto& r : restores) {
        SCOPED_TRACE(r.what);
        const std::string additions = console.Folder + "/kivo-additions.sql";
        if (!r.additions_there) fs::rename(additions, additions + ".away");
        page = console.Post("kivo03.cgi", Task(pair, "RESTORE_DB", {{"BACKUP_SOURCE_FILE", "before-update.sql"}}));
        if (!r.additions_there) fs::rename(additions + ".away", additions);
        EXPECT_TRUE(Contains(page.Body, r.said)) << page.Body.substr(0, 3000);
        EXPECT_EQ(console.Db.Value(added), r.columns);
        EXPECT_EQ(console.Db.Value("SELECT GROUP_CONCAT(Username) FROM KIVO_Members"), "ann");
    }

    auto signup = Run_Cgi("kivosignup.cgi",
                          Cgi_Request{.Method = "POST", .Body = "op=1&ut=0&E_Mail=new%40example.com",
                                      .Env = {{"REMOTE_ADDR", "10.1.2.3"},
                                              {"HTTP_REFERER", "http://site.example/cgi-bin/kivo.cgi?page=Get_EMail_To_Verify"}}},
                          console.Folder);
    const std::string sender = signup.Header("Location");
    ASSERT_EQ(sender.rfind("kivomsg.cgi?msg=0&", 0), 0u) << signup.Raw.substr(0, 2000);
    auto sent = Run_Cgi("kivomsg.cgi", Cgi_Request{.Query = sender.substr(sender.find('?') + 1),
                                                   .Env = {{"REMOTE_ADDR", "10.1.2.3"}}},
                        console.Folder);
    EXPECT_TRUE(Contains(sent.Header("Location"), "page=EMail_Verification_Code_Sent")) << sent.Raw.substr(0, 2000);
    auto mails = mail.Wait_For(1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].Header("To"), "new@example.com");
    EXPECT_EQ(mails[0].Header("Subject"), "Please confirm your e-mail address");
}

TEST(DatabasePage, BackupAndRestoreTakePlainFileNamesOfTheBackupFolderOnly) {
    Console console;
    Admin_Pair pair = console.Login();
    fs::create_directory(console.Site.Path + "/elsewhere");
    for (const char* name : {"", "../elsewhere/x.sql", "/tmp/kivo-x.sql", ".hidden", "-rfoo", "a/b", "x;rm"}) {
        SCOPED_TRACE(name);
        auto backup = console.Post("kivo03.cgi", Task(pair, "BACKUP_DB", {{"BACKUP_DEST_FILE", name}}));
        EXPECT_TRUE(Contains(backup.Body, "<p class=\"redtext\">Can't make backup. Give the file's name without a folder: "
                                          "letters, digits, blanks, dots, dashes and underscores, not beginning with a "
                                          "dot, a dash or a blank.</p>"));
        auto restore = console.Post("kivo03.cgi", Task(pair, "RESTORE_DB", {{"BACKUP_SOURCE_FILE", name}}));
        EXPECT_TRUE(Contains(restore.Body, "<p class=\"redtext\">Can't restore tables: the backup folder has no file"));
    }
    EXPECT_TRUE(fs::is_empty(console.Site.Path + "/elsewhere"));
    EXPECT_FALSE(fs::exists("/tmp/kivo-x.sql"));
    auto missing = console.Post("kivo03.cgi", Task(pair, "RESTORE_DB", {{"BACKUP_SOURCE_FILE", "none.sql"}}));
    EXPECT_TRUE(Contains(missing.Body, "<p class=\"redtext\">Can't restore tables: the backup folder has no file of "
                                       "that name (give the file's name without a folder).</p>"));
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
    Add_Members(console.Db, 400, 300);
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
    EXPECT_TRUE(Contains(page.Body, "<p class=\"redtext\">Can't make backup. The dump program was stopped by a signal "
                                    "(File size limit exceeded) before it ended.</p>"))
        << page.Body.substr(0, 3000);
    EXPECT_EQ(Read_File(folder + "/nightly.sql"), complete);

    { std::ofstream(folder + "/cut.sql") << complete.substr(0, complete.find("INSERT INTO `KIVO_Members`") + 2000); }
    auto before = Checksums(console.Db);
    page = console.Post("kivo03.cgi", Task(pair, "RESTORE_DB", {{"BACKUP_SOURCE_FILE", "cut.sql"}}));
    EXPECT_TRUE(Contains(page.Body, std::string(Not_A_Dump) + "its statement from line ")) << page.Body.substr(0, 3000);
    EXPECT_TRUE(Contains(page.Body, std::string(" is not finished.") + Unchanged));
    EXPECT_EQ(Checksums(console.Db), before);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    // Beside them only the site's secret and the administrator's stamp, made at the login to sign
    // his device cookie.
    EXPECT_EQ(names, (std::set<std::string>{".administrator-stamp", ".site-secret", "cut.sql", "nightly.sql"}));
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
    EXPECT_TRUE(Contains(page.Body, std::string(Not_A_Dump) + "its line 1 is refused: <code>LOAD DATA LOCAL INFILE "))
        << page.Body.substr(0, 3000);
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
    // The page names the first line refused; a statement of the site's form that the server
    // refuses gets the client's error.
    std::string line = "its line " + std::to_string(std::count(dump.begin(), dump.begin() + members, '\n') + 1) +
                       " is refused: <code>";
    const struct {
        std::string bad;
        std::string shown;
    } bad_statements[] = {
        {"THIS IS NO STATEMENT;\n", Not_A_Dump + line + "THIS IS NO STATEMENT;</code>." + Unchanged},
        {"INSERT INTO `KIVO_Members` VALUES ('x',;\n",
         "<p class=\"redtext\">Can't restore tables. The database client said: <code>ERROR 1064 (42000) at line "},
        {"UPDATE KIVO_Members SET Cash=0;\n", Not_A_Dump + line + "UPDATE KIVO_Members SET Cash=0;</code>." + Unchanged},
        {"INSERT INTO `KIVO_Members` VALUES ('x',0);DELETE FROM KIVO_Creditings;\n",
         Not_A_Dump + line + "INSERT INTO `KIVO_Members` VALUES ("},
        {"DROP TABLE IF EXISTS `Other_Table`;\n", Not_A_Dump + line + "DROP TABLE IF EXISTS `Other_Table`;</code>."},
        {"\\! touch /tmp/kivo-restore-command\n", Not_A_Dump + line + "\\! touch /tmp/kivo-restore-command</code>."},
    };
    auto before = Checksums(console.Db);
    for (const auto& c : bad_statements) {
        SCOPED_TRACE(c.bad);
        { std::ofstream(folder + "/bad.sql") << dump.substr(0, members) << c.bad << dump.substr(members); }
        auto page = console.Post("kivo03.cgi", Task(pair, "RESTORE_DB", {{"BACKUP_SOURCE_FILE", "bad.sql"}}));
        EXPECT_TRUE(Contains(page.Body, c.shown)) << page.Body.substr(0, 3000);
        EXPECT_EQ(Checksums(console.Db), before);
    }
    // A file that is no dump at all: its first line is named.
    { std::ofstream(folder + "/notes.txt") << "Shopping list\n-- eggs\n"; }
    auto page = console.Post("kivo03.cgi", Task(pair, "RESTORE_DB", {{"BACKUP_SOURCE_FILE", "notes.txt"}}));
    EXPECT_TRUE(Contains(page.Body, std::string(Not_A_Dump) + "its line 1 is refused: <code>Shopping list</code>."))
        << page.Body.substr(0, 3000);
    EXPECT_FALSE(fs::exists("/tmp/kivo-restore-command"));

    // A table that the dump does not hold stays as it is.
    console.Db.Execute("CREATE TABLE KIVO_Added (A INT); INSERT INTO KIVO_Added VALUES (7)");
    page = console.Post("kivo03.cgi", Task(pair, "RESTORE_DB", {{"BACKUP_SOURCE_FILE", "members.sql"}}));
    EXPECT_TRUE(Contains(page.Body, Restored));
    EXPECT_EQ(console.Db.Value("SELECT A FROM KIVO_Added"), "7");
    auto restored = Checksums(console.Db);
    restored.erase("KIVO_Added");
    EXPECT_EQ(restored, backed_up);
}

// The restore's client killed midway, the members' rows loaded and the rest of the dump not:
// every table stays as it was.
TEST(DatabasePage, ARestoreWhoseClientIsKilledMidwayChangesNoTable) {
    Console console;
    Admin_Pair pair = console.Login();
    Backup_Then_Change_Members(console, pair, 20000, 200);
    auto before = Checksums(console.Db);
    Restore_In_Background restore(console, pair);
    // Let go before the restore is waited for, whatever the test's verdict.
    Client_Held_After held(console, Read_File(console.Site.Path + "/backup/members.sql"), "KIVO_Members");
    bool midway = held.Reached(restore);
    for (pid_t client : held.Clients) kill(client, SIGKILL);
    held.Release();
    const Cgi_Response& page = restore.Finished();
    ASSERT_TRUE(midway) << "the restore's client was not seen held within half a minute";
    EXPECT_TRUE(Contains(page.Body, Client_Killed)) << page.Body.substr(0, 3000);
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
        // While the rows load: the client held after the members' rows.
        Client_Held_After loading(console, Read_File(console.Site.Path + "/backup/members.sql"), "KIVO_Members");
        bool midway = moment.Swapping ? restore.Reaches([&] { return Swap_Waits(console.Db); }) : loading.Reached(restore);
        server.Halt();
        const Cgi_Response& page = restore.Finished();
        loading.Release();
        held.reset();
        server.Resume();
        ASSERT_TRUE(midway) << page.Body.substr(0, 3000);
        // The page names the lost database, either as the restore's own words or as the database
        // client's error that the restore passes on, whichever saw the stop first; and the tables
        // are as it says: none changed, or (the restore's words) each whole, before or after.
        bool client_lost = Contains(page.Body, "Lost connection") || Contains(page.Body, "gone away");
        bool said_unchanged = client_lost && Contains(page.Body, Unchanged);
        EXPECT_TRUE(said_unchanged || Contains(page.Body, Database_Lost)) << page.Body.substr(0, 3000);
        // The server's stop may end the request's transaction before the swap's connection, and
        // the swap then goes through: every table restored is the other whole outcome.
        auto now = Checksums(console.Db, true);
        if (said_unchanged)
            EXPECT_EQ(now, before);
        else
            EXPECT_TRUE(now == before || now == Site_Tables(backed_up));
    }
    auto page = console.Post("kivo03.cgi", Task(pair, "RESTORE_DB", {{"BACKUP_SOURCE_FILE", "members.sql"}}));
    EXPECT_TRUE(Contains(page.Body, Restored)) << page.Body.substr(0, 3000);
    EXPECT_EQ(Checksums(console.Db), backed_up);
}

// The database killed while a restore's swap waits for a table that a request holds: the restore's
// tables stay behind with copies of the site's triggers, named as the setup script names them
// (the site's own bear the other name since an earlier restore). The next start serves the site
// with its totals exact, and the repair of a log emptied by TRUNCATE (its triggers dropped, the
// setup script run again) works.
TEST(DatabasePage, ARestoreCutShortByTheDatabaseStopsNeitherTheNextStartNorARepair) {
    Own_Database_Server server;
    Console console;
    Admin_Pair pair = console.Login();
    Backup_Then_Change_Members(console, pair, 2000, 50);
    const std::string clicks = "INSERT INTO KIVO_PTC_Stats (Time,PTC,User) VALUES (NOW(),'a','m2'),(NOW() - INTERVAL 40 DAY,'a','m3')";
    console.Db.Execute(clicks);
    auto page = console.Post("kivo03.cgi", Task(pair, "RESTORE_DB", {{"BACKUP_SOURCE_FILE", "members.sql"}}));
    ASSERT_TRUE(Contains(page.Body, Restored)) << page.Body.substr(0, 3000);
    console.Db.Execute(clicks);
    console.Db.Execute("INSERT INTO KIVO_Creditings (Credit_Time, Credited_User, Amount) VALUES (NOW(), 'm2', 3)");

    auto held = std::make_unique<Held_Rows>(console.Db.Name, "SELECT Username FROM KIVO_Members LIMIT 1 FOR UPDATE");
    Restore_In_Background restore(console, pair);
    bool swapping = restore.Reaches([&] {
        return Swap_Waits(console.Db);
    });
    server.Kill();
    restore.Finished();
    held.reset();
    server.Resume();
    ASSERT_TRUE(swapping);
    auto trigger_copies = [&] {
        return console.Db.Value("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA=DATABASE() "
                                "AND EVENT_OBJECT_TABLE LIKE 'Restoring\\_%' AND TRIGGER_NAME LIKE 'KIVO\\_%'");
    };
    ASSERT_NE(trigger_copies(), "0");

    Cgi_Response start = Run_Setup_Script(console.Db.Name);
    ASSERT_EQ(start.Exit_Status, 0) << start.Errors;
    EXPECT_EQ(trigger_copies(), "0");
    EXPECT_TRUE(console.Db.Query("SHOW TABLES LIKE 'Re%'").empty());
    for (const std::string& line : Log_Totals_Disagreements(console.Db)) ADD_FAILURE() << line;

    console.Db.Execute("TRUNCATE TABLE KIVO_PTC_Stats");
    for (const auto& row : console.Db.Query("SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE "
                                            "EVENT_OBJECT_SCHEMA=DATABASE() AND EVENT_OBJECT_TABLE='KIVO_PTC_Stats'"))
        console.Db.Execute("DROP TRIGGER `" + row[0] + "`");
    console.Db.Execute(clicks);
    Cgi_Response repair = Run_Setup_Script(console.Db.Name);
    ASSERT_EQ(repair.Exit_Status, 0) << repair.Errors;
    for (const std::string& line : Log_Totals_Disagreements(console.Db)) ADD_FAILURE() << line;
}

// A reader (a long statistics query, an operator's client) holds the credit log open in a
// transaction while a restore swaps the tables in: the swap waits for it a short while at a time,
// so the home and login pages answer within 5 s throughout. The database user's own wait for a
// table bounds the restore's tries: a reader that stays stops the restore with its cause and no
// table changed, one that lets go in time lets it restore every table; no restore table is left.
TEST(DatabasePage, ARestoreWaitingForATableInUseStallsNoPage) {
    using namespace std::chrono;
    Console console;
    Admin_Pair pair = console.Login();
    auto backed_up = Backup_Then_Change_Members(console, pair, 200, 10);
    // The site's own page files: the home page reads the visitor's country and who is logged in,
    // tables that the swap takes before it meets the credit log.
    fs::copy(Build_Dir() + "/templates", console.Site.Path + "/templates", fs::copy_options::recursive);
    Use_Short_Table_Wait_Database_User(console.Site, console.Db.Name);
    fs::copy_file(console.Site.File("kivoaux.cgi"), console.Folder + "/kivoaux.cgi", fs::copy_options::overwrite_existing);
    // The tables the backup and the changes since differ in (the pages write their own).
    auto members_and_credits = [](std::map<std::string, std::string> sums) {
        std::erase_if(sums, [](const auto& t) { return t.first != "KIVO_Members" && t.first != "KIVO_Creditings"; });
        return sums;
    };
    auto changed = members_and_credits(Checksums(console.Db));
    ASSERT_NE(changed, members_and_credits(backed_up));
    const struct {
        const char* what;
        std::optional<seconds> lets_go_after;
    } cases[] = {{"the reader stays", std::nullopt}, {"the reader lets go within the restore's time", seconds(3)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto reader = std::make_unique<Held_Rows>(console.Db.Name, "SELECT COUNT(*) FROM KIVO_Creditings");
        Restore_In_Background restore(console, pair);
        bool waits = restore.Reaches([&] { return Swap_Waits(console.Db); });
        std::thread letting_go;
        if (c.lets_go_after) letting_go = std::thread([&] {
            std::this_thread::sleep_for(*c.lets_go_after);
            reader->Release();
        });
        int answered = 0;
        while (waits && !restore.Done) {
            for (const char* query : {"page=Home", "page=Member_Login"}) {
                auto start = steady_clock::now();
                Cgi_Response page = Run_Cgi("kivo.cgi", {.Query = query}, console.Folder);
                double took = duration<double>(steady_clock::now() - start).count();
                EXPECT_LT(took, 5.0) << query;
                EXPECT_TRUE(Contains(page.Body, "</html>") && !Contains(page.Body, "Error!"))
                    << query << "\n" << page.Raw.substr(0, 2000);
                ++answered;
            }
        }
        const Cgi_Response& page = restore.Finished();
        if (letting_go.joinable()) letting_go.join();
        reader.reset();
        ASSERT_TRUE(waits) << page.Body.substr(0, 3000);
        EXPECT_GT(answered, 0);
        EXPECT_TRUE(console.Db.Query("SHOW TABLES LIKE 'Re%'").empty());
        if (c.lets_go_after) {
            EXPECT_TRUE(Contains(page.Body, Restored)) << page.Body.substr(0, 3000);
            EXPECT_EQ(members_and_credits(Checksums(console.Db)), members_and_credits(backed_up));
        } else {
            EXPECT_TRUE(Contains(page.Body, "<p class=\"redtext\">Can't restore tables: a table is in use by another "
                                            "connection (a long query or an open transaction). Try again once it has "
                                            "ended." + std::string(Unchanged)))
                << page.Body.substr(0, 3000);
            EXPECT_EQ(members_and_credits(Checksums(console.Db)), changed);
        }
    }
}

// A restore that has worked past a request's whole bound of waiting before its swap (here clearing
// a table that a restore cut short left, which a long reader holds most of that while) still waits
// and tries again for a table that a reader holds a moment when it puts the tables in place.
TEST(DatabasePage, ARestorePastTheRequestsBoundStillWaitsForATableInUseAMoment) {
    using namespace std::chrono;
    Console console;
    Admin_Pair pair = console.Login();
    auto backed_up = Backup_Then_Change_Members(console, pair, 20, 10);
    console.Db.Execute("CREATE TABLE Restoring_KIVO_Left (Id INT) ENGINE=InnoDB");
    Held_Rows long_reader(console.Db.Name, "SELECT COUNT(*) FROM Restoring_KIVO_Left",
                          seconds(kivo::Request_Wait_Seconds - 2));
    auto reader = std::make_unique<Held_Rows>(console.Db.Name, "SELECT COUNT(*) FROM KIVO_Creditings");
    Restore_In_Background restore(console, pair);
    bool waits = restore.Reaches([&] { return Swap_Waits(console.Db); });
    std::this_thread::sleep_for(seconds(3));
    reader.reset();
    const Cgi_Response& page = restore.Finished();
    ASSERT_TRUE(waits) << page.Body.substr(0, 3000);
    EXPECT_TRUE(Contains(page.Body, Restored)) << page.Body.substr(0, 3000);
    EXPECT_TRUE(console.Db.Query("SHOW TABLES LIKE 'Re%'").empty());
    auto members_and_credits = [](std::map<std::string, std::string> sums) {
        std::erase_if(sums, [](const auto& t) { return t.first != "KIVO_Members" && t.first != "KIVO_Creditings"; });
        return sums;
    };
    EXPECT_EQ(members_and_credits(Checksums(console.Db)), members_and_credits(backed_up));
}

// A writer holds a member's row in an open transaction (a long payout, an operator's session) while
// a backup runs: the dump reads a snapshot of its own, so it is done before the writer lets go, and
// the members' logins and paid visits answer meanwhile. The credits made while it ran are each
// wholly in the file or wholly out of it: restored, every balance and counter agrees with its log.
TEST(DatabasePage, ABackupWaitsForNoWriterAndHoldsNoneUp) {
    using namespace std::chrono;
    Console console;
    Admin_Pair pair = console.Login();
    // Enough members for a dump that lasts a while; each logs in with "pw" and has a visit pending.
    const int members = 20000, visits = 400;
    Add_Members(console.Db, members, 1);
    console.Db.Execute(
        "UPDATE KIVO_Members SET Password='pw',Status=1,E_Mail=CONCAT(Username,'@example.com'),Notes=REPEAT('n',1000);"
        "INSERT INTO KIVO_Uplines (Username) VALUES ('m19999');"
        "INSERT INTO KIVO_PTC_Campaigns (Name,URL,Comission,Comission_Type,Credit_Upline,Validity_Start,Validity_End,"
        "Timer) VALUES ('Shop','http://ads.test/Shop',1,0,0,NOW()-INTERVAL 1 DAY,NOW()+INTERVAL 1 DAY,2);"
        "INSERT INTO KIVO_Timer_Verification (Session_ID,Code,Campaign,Campaign_Type,User,User_Type,IP,Domain,"
        "Redirected_From,Created,Timer) SELECT SUBSTRING(Username,2),SUBSTRING(Username,2),'Shop',0,Username,'default',"
        "'10.0.0.9','host.test','http://127.0.0.1/cgi-bin/kivo.cgi?page=Member_Ads',NOW()-INTERVAL 30 SECOND,20 FROM "
        "KIVO_Members WHERE CAST(SUBSTRING(Username,2) AS UNSIGNED) BETWEEN 1 AND " + std::to_string(visits));
    auto writer = std::make_unique<Held_Rows>(console.Db.Name, "UPDATE KIVO_Uplines SET Username=Username WHERE "
                                                               "Username='m19999'");
    // The writer lets go after 20 seconds, or once the backup is done.
    std::atomic<bool> let_go{false}, backup_ended{false};
    std::thread letting_go([&] {
        for (auto end = steady_clock::now() + seconds(20); !backup_ended && steady_clock::now() < end;)
            std::this_thread::sleep_for(milliseconds(10));
        let_go = !backup_ended;
        writer->Release();
    });
    Restore_In_Background backup(console, pair, {}, Task(pair, "BACKUP_DB", {{"BACKUP_DEST_FILE", "during.sql"}}));
    auto timed = [](auto request) {
        auto start = steady_clock::now();
        Cgi_Response page = request();
        return std::make_pair(page, duration<double>(steady_clock::now() - start).count());
    };
    int visit = 0, credited_during = 0;
    while (visit < visits && (visit == 0 || !backup.Done)) {
        ++visit;
        std::string name = "m" + std::to_string(visit);
        auto [login, login_took] = timed([&] {
            return Run_Cgi("kivologin.cgi",
                           {.Method = "POST", .Body = "op=0&ut=0&id=" + name + "&email=&pass=pw",
                            .Env = {{"REMOTE_ADDR", "10.1." + std::to_string(visit / 250) + "." + std::to_string(visit % 250 + 1)},
                                    {"HTTP_SEC_FETCH_SITE", "same-origin"}}},
                           console.Folder);
        });
        EXPECT_LT(login_took, 5.0) << name;
        EXPECT_EQ(login.Header("Location"), "http://127.0.0.1:8080") << login.Raw.substr(0, 2000);
        auto [credit, credit_took] = timed([&] {
            return Run_Cgi("kivocrdt.cgi", {.Query = "sid=" + std::to_string(visit) + "&vc=" + std::to_string(visit)},
                           console.Folder);
        });
        EXPECT_LT(credit_took, 5.0) << name;
        credited_during += !backup.Done;
    }
    const Cgi_Response& page = backup.Finished();
    backup_ended = true;
    letting_go.join();
    EXPECT_FALSE(let_go) << "the backup waited for the writer";
    EXPECT_TRUE(Contains(page.Body, "<p class=\"blacktext\">Backup done.</p>")) << page.Body.substr(0, 3000);
    EXPECT_GT(credited_during, 0);
    writer.reset();
    const std::string credited = std::to_string(visit);
    EXPECT_EQ(console.Db.Value("SELECT COUNT(*) FROM KIVO_Creditings"), credited);

    // The backup holds some of the credits, each with its balance, click and counter.
    auto restore = console.Post("kivo03.cgi", Task(pair, "RESTORE_DB", {{"BACKUP_SOURCE_FILE", "during.sql"}}));
    ASSERT_TRUE(Contains(restore.Body, Restored)) << restore.Body.substr(0, 3000);
    const std::string restored = console.Db.Value("SELECT COUNT(*) FROM KIVO_Creditings");
    EXPECT_LE(std::stoi(restored), visit);
    EXPECT_EQ(console.Db.Value("SELECT COUNT(*) FROM KIVO_Members WHERE Cash<>(SELECT IFNULL(SUM(Amount),0) FROM "
                               "KIVO_Creditings WHERE Credited_User=Username)"),
              "0");
    EXPECT_EQ(console.Db.Value("SELECT SUM(Cash>0) FROM KIVO_Members"), restored);
    EXPECT_EQ(console.Db.Value("SELECT Clicks FROM KIVO_PTC_Campaigns"), restored);
    EXPECT_EQ(console.Db.Value("SELECT COUNT(*) FROM KIVO_PTC_Stats"), restored);
    for (const std::string& line : Log_Totals_Disagreements(console.Db)) ADD_FAILURE() << line;
}

// The restore program killed midway, as a web server kills a request it gives up on (or stops
// it): its database client ends with it, no table changes, no file of its holds the database
// password, and the next backup or restore removes the copy of the dump that it left in the
// backup folder. A backup made while a restore runs leaves that restore's copy alone.
TEST(DatabasePage, ARestoreKilledMidwayLeavesNothingBehind) {
    Console console;
    Admin_Pair pair = console.Login();
    auto backed_up = Backup_Then_Change_Members(console, pair, 40000, 200);
    auto before = Checksums(console.Db, true);
    std::string folder = console.Site.Path + "/backup";
    // The killed restores' temporary folder, where a file of theirs would stay.
    std::string temporary = console.Site.Path + "/tmp";
    fs::create_directory(temporary);
    struct Next {
        const char* what;
        int signal;
        Form task;
        std::string shows;
    } nexts[] = {
        {"killed, then a backup", SIGKILL, Task(pair, "BACKUP_DB", {{"BACKUP_DEST_FILE", "after.sql"}}),
         "<p class=\"blacktext\">Backup done.</p>"},
        {"stopped, then a restore", SIGTERM, Task(pair, "RESTORE_DB", {{"BACKUP_SOURCE_FILE", "members.sql"}}), Restored},
    };
    // The client is made to wait after the members' rows, so that it would run on for as long as
    // the test holds it.
    const std::string dump = Read_File(folder + "/members.sql");
    for (const auto& next : nexts) {
        SCOPED_TRACE(next.what);
        Restore_In_Background restore(console, pair, {{"TMPDIR", temporary}});
        Client_Held_After held(console, dump, "KIVO_Members");
        bool waiting = held.Reached(restore);
        bool stopped = waiting && Stop_Program_Of(restore, held.Clients[0], next.signal);
        ASSERT_TRUE(waiting) << "the restore's client was not seen held within half a minute";
        ASSERT_TRUE(stopped);
        Expect_No_Client_Or_Password_Left(console);
        held.Release();
        EXPECT_EQ(Checksums(console.Db, true), before);
        // The killed restore's copy of the dump stays for the next run to remove; a TERM takes it along.
        EXPECT_EQ(Spool_Files(folder).size(), next.signal == SIGKILL ? 1u : 0u);

        auto page = console.Post("kivo03.cgi", next.task);
        EXPECT_TRUE(Contains(page.Body, next.shows)) << page.Body.substr(0, 3000);
        EXPECT_TRUE(Spool_Files(folder).empty());
    }
    EXPECT_EQ(Checksums(console.Db), backed_up);

    Restore_In_Background restore(console, pair);
    Client_Held_After held(console, dump, "KIVO_Members");
    bool waiting = held.Reached(restore);
    auto backup = console.Post("kivo03.cgi", Task(pair, "BACKUP_DB", {{"BACKUP_DEST_FILE", "during.sql"}}));
    EXPECT_TRUE(Contains(backup.Body, "<p class=\"blacktext\">Backup done.</p>"));
    EXPECT_EQ(Spool_Files(folder).size(), 1u) << "the running restore's copy of the dump";
    held.Release();
    const Cgi_Response& page = restore.Finished();
    ASSERT_TRUE(waiting) << "the restore was not seen held before the backup";
    EXPECT_TRUE(Contains(page.Body, Restored)) << page.Body.substr(0, 3000);
    EXPECT_TRUE(Spool_Files(folder).empty());
}

// A restore refused for a cause of its own says which, and changes nothing: another restore
// running, or no room on the disk for the restore's copy of the dump.
TEST(DatabasePage, ARefusedRestoreNamesItsCause) {
    Console console;
    Admin_Pair pair = console.Login();
    Backup_Then_Change_Members(console, pair, 2000, 200);
    auto before = Checksums(console.Db);
    std::string folder = console.Site.Path + "/backup";
    const Form restore = Task(pair, "RESTORE_DB", {{"BACKUP_SOURCE_FILE", "members.sql"}});
    {
        // The lock of a restore that is running, held by another connection; the page waits two
        // seconds for it, not the usual ten.
        Held_Rows running(console.Db.Name, "SELECT GET_LOCK(MD5(CONCAT(DATABASE(),'/','restore')),0)");
        console.Use_Impatient_Waits();
        auto page = console.Post("kivo03.cgi", restore);
        console.Use_Good_Login();
        EXPECT_TRUE(Contains(page.Body, "<p class=\"redtext\">Can't restore tables: another restore is running. Try "
                                        "again once it has ended. No table was changed.</p>"))
            << page.Body.substr(0, 3000);
        EXPECT_EQ(Checksums(console.Db), before);
    }

    if (geteuid() != 0) GTEST_SKIP() << "a small disk of its own needs root";
    std::string dump = Read_File(folder + "/members.sql");
    {
        // Room for the dump, not for the restore's copy of it beside it.
        Small_Disk disk(folder, dump.size() + dump.size() / 2);
        ASSERT_TRUE(disk.Mounted);
        { std::ofstream(folder + "/members.sql", std::ios::binary) << dump; }
        auto page = console.Post("kivo03.cgi", restore);
        EXPECT_TRUE(Contains(page.Body, "<p class=\"redtext\">Can't restore tables: the disk is full. Make room and "
                                        "try again. No table was changed.</p>"))
            << page.Body.substr(0, 3000);
        EXPECT_EQ(Checksums(console.Db), before);
        EXPECT_TRUE(Spool_Files(folder).empty());
    }
    auto page = console.Post("kivo03.cgi", restore);
    EXPECT_TRUE(Contains(page.Body, Restored)) << page.Body.substr(0, 3000);
}

// The running session's code and login times cannot be read while a restore loads its tables (a
// connection holds them past the restore's wait for them, then lets go within the restore's time):
// the restore changes no table and says why, and the session goes on, never ended by the backup's code nor its links
// brought back to life. Sent again, the restore puts the backup's tables back, the session kept.
TEST(DatabasePage, ARestoreThatCannotReadTheRunningSessionChangesNoTable) {
    Console console;
    Admin_Pair backed_up_session = console.Login();
    auto backed_up = Backup_Then_Change_Members(console, backed_up_session, 5000, 200);
    // A later login: the backup holds the code and login times of the session before it.
    Admin_Pair pair = console.Login();
    auto before = Checksums(console.Db);
    // Waits for a table end after a few seconds, as a wait past the bound does; nothing else is
    // cut short, so that the restore's own statements and its clearing up run as on a site.
    console.Use_Short_Table_Wait();
    std::unique_ptr<Held_Rows> held;
    Restore_In_Background restore(console, pair);
    // The session's tables are taken while the client is held after the members' rows, before the
    // restore reads them.
    Client_Held_After loading_held(console, Read_File(console.Site.Path + "/backup/members.sql"), "KIVO_Members");
    bool loading = loading_held.Reached(restore);
    if (loading)
        held = std::make_unique<Held_Rows>(console.Db.Name, "LOCK TABLES KIVO_Secure_Login_Code WRITE, KIVO_Login_Stats WRITE",
                                           std::chrono::seconds(Short_Table_Wait_Seconds + 4));
    loading_held.Release();
    const Cgi_Response& page = restore.Finished();
    held.reset();
    ASSERT_TRUE(loading) << page.Body.substr(0, 3000);
    EXPECT_TRUE(Contains(page.Body, "<p class=\"redtext\">Can't restore tables")) << page.Body.substr(0, 3000);
    EXPECT_TRUE(Contains(page.Body, Unchanged)) << page.Body.substr(0, 3000);
    EXPECT_EQ(Checksums(console.Db), before);
    EXPECT_TRUE(console.Db.Query("SHOW TABLES LIKE 'Re%'").empty());
    auto kept = [&](const Admin_Pair& session) {
        auto about = console.Post("kivo17.cgi", With_Pair(session));
        return about.Header("Content-Type") == "text/html" && !Is_Timeout_Page(about);
    };
    EXPECT_TRUE(kept(pair));
    EXPECT_FALSE(kept(backed_up_session));

    auto again = console.Post("kivo03.cgi", Task(pair, "RESTORE_DB", {{"BACKUP_SOURCE_FILE", "members.sql"}}));
    EXPECT_TRUE(Contains(again.Body, Restored)) << again.Body.substr(0, 3000);
    EXPECT_TRUE(kept(pair));
    EXPECT_FALSE(kept(backed_up_session));
    EXPECT_EQ(Checksums(console.Db)["KIVO_Members"], backed_up["KIVO_Members"]);
}

// The backup program killed while its dump program waits for a table: the dump program ends with
// it, no file of its holds the database password, and nothing stands under the backup's name.
TEST(DatabasePage, ABackupKilledMidwayLeavesNoPasswordBehind) {
    Console console;
    Admin_Pair pair = console.Login();
    std::string temporary = console.Site.Path + "/tmp";
    fs::create_directory(temporary);
    // The dump program's read of the members waits for the test's lock of that table.
    auto held = std::make_unique<Held_Rows>(console.Db.Name, "LOCK TABLES KIVO_Members WRITE");
    Restore_In_Background backup(console, pair, {{"TMPDIR", temporary}},
                                 Task(pair, "BACKUP_DB", {{"BACKUP_DEST_FILE", "killed.sql"}}));
    std::vector<pid_t> clients;
    bool waiting = backup.Reaches([&] {
        clients = Clients_Of(console.Db.Name);
        return !clients.empty() && console.Db.Value("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE "
                                                    "DB=DATABASE() AND STATE LIKE 'Waiting for table%'") != "0";
    });
    bool stopped = waiting && Stop_Program_Of(backup, clients[0], SIGKILL);
    ASSERT_TRUE(waiting) << "the backup ended before it could be killed";
    ASSERT_TRUE(stopped);
    Expect_No_Client_Or_Password_Left(console);
    held.reset();
    EXPECT_FALSE(fs::exists(console.Site.Path + "/backup/killed.sql"));
}

// A backup that cannot be made says why, naming the backup folder where it is the cause, and
// leaves nothing under the name; a backup folder that is missing is made.
TEST(DatabasePage, AFailedBackupNamesItsCause) {
    Console console;
    Admin_Pair pair = console.Login();
    Add_Members(console.Db, 400, 300);
    const std::string folder = console.Site.Path + "/backup", named = "<code>" + folder + "</code>";
    const std::string cant = "<p class=\"redtext\">Can't make backup. ";
    auto backup = [&](const std::string& name) {
        return console.Post("kivo03.cgi", Task(pair, "BACKUP_DB", {{"BACKUP_DEST_FILE", name}})).Body;
    };
    fs::remove_all(folder);
    EXPECT_TRUE(Contains(backup("first.sql"), "<p class=\"blacktext\">Backup done.</p>"));
    EXPECT_TRUE(fs::exists(folder + "/first.sql"));
    fs::remove_all(folder);

    const bool root = geteuid() == 0;
    std::unique_ptr<Small_Disk> disk;
    const struct Case {
        const char* what;
        bool needs_root;
        std::function<void()> lay_out;
        std::string shows;
    } cases[] = {
        {"a file in its place", false, [&] { std::ofstream(folder) << "x"; },
         cant + "The backup folder " + named + " cannot be made: Not a directory.</p>"},
        {"a link to nothing in its place", false, [&] { fs::create_symlink(console.Site.Path + "/nowhere", folder); },
         cant + "The backup folder " + named + " cannot be made: No such file or directory.</p>"},
        {"a folder that cannot be written", false,
         [&] {
             fs::create_directory(folder);
             if (root) disk = std::make_unique<Small_Disk>(folder, 65536, true);
             else fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
         },
         cant + "The backup folder " + named + " cannot be written: " + (root ? "Read-only file system" : "Permission denied") +
             ".</p>"},
        {"a full disk", true,
         [&] {
             fs::create_directory(folder);
             disk = std::make_unique<Small_Disk>(folder, 32768);
         },
         cant + "The disk of the backup folder " + named + " is full. Make room and try again.</p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_root && !root) continue;  // a small disk of its own needs root
        c.lay_out();
        ASSERT_TRUE(!disk || disk->Mounted);
        std::string page = backup("x.sql");
        EXPECT_TRUE(Contains(page, c.shows)) << page.substr(0, 3000);
        EXPECT_FALSE(fs::exists(folder + "/x.sql"));
        disk.reset();
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_all, ignored);
        fs::remove_all(folder);
    }
}

// A backup and a restore write their page as they go: its head and a line of how far the job got
// while it waits for a table that another connection holds (the backup's dump for the members'
// rows, the restore's swap), then the end line with the outcome. A reader that leaves midway (its
// browser closed) ends neither: the backup is kept whole under its name with no temporary file
// left, the restore puts every table of the file in place and leaves nothing of its own behind. A
// backup that its web server ends (a TERM, its browser gone) leaves no file at all.
TEST(DatabasePage, ABackupsOrARestoresPageIsReadAsItIsWrittenAndItsJobEndsWhenTheReaderLeaves) {
    using namespace std::chrono_literals;
    enum class Reader { Stays, Leaves, Server_Ends };
    const std::string backup_held = "LOCK TABLES KIVO_Members WRITE", swap_held = "SELECT COUNT(*) FROM KIVO_Creditings";
    const std::string backup_line = " bytes of the backup written.", swap_line = "Putting the restored tables in place.";
    const struct {
        const char* what;
        std::string task, holding, line, end;
        Reader reader;
    } cases[] = {
        {"backup read", "BACKUP_DB", backup_held, backup_line, "Backup done.<br>", Reader::Stays},
        {"backup left", "BACKUP_DB", backup_held, backup_line, "", Reader::Leaves},
        {"backup ended by its server", "BACKUP_DB", backup_held, backup_line, "", Reader::Server_Ends},
        {"restore read", "RESTORE_DB", swap_held, swap_line, "Kivoforge tables restored successfully.<br>", Reader::Stays},
        {"restore left", "RESTORE_DB", swap_held, swap_line, "", Reader::Leaves},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Console console;
        Admin_Pair pair = console.Login();
        auto backed_up = Backup_Then_Change_Members(console, pair, 200, 10);
        const std::string folder = console.Site.Path + "/backup";
        const bool backup = c.task == "BACKUP_DB";
        const std::string file = backup ? "again.sql" : "members.sql";
        auto holder = std::make_unique<Held_Rows>(console.Db.Name, c.holding);
        auto job = console.Post_Streamed(
            "kivo03.cgi", Task(pair, c.task, {{backup ? "BACKUP_DEST_FILE" : "BACKUP_SOURCE_FILE", file}}));
        EXPECT_TRUE(job->Read_Until(c.line, 20s)) << job->So_Far();
        EXPECT_FALSE(job->Ended());
        if (c.reader == Reader::Leaves) job->Leave();
        if (c.reader == Reader::Server_Ends) job->Signal(SIGTERM);
        holder.reset();
        Cgi_Response page = job->Finish();
        if (c.reader == Reader::Stays) {
            EXPECT_TRUE(Contains(page.Body, c.end)) << page.Body.substr(0, 4000);
            EXPECT_TRUE(Contains(page.Body, "</html>"));
        }
        EXPECT_EQ(page.Exit_Status, c.reader == Reader::Server_Ends ? -1 : 0);
        EXPECT_EQ(Spool_Files(folder), std::set<std::string>{});
        EXPECT_TRUE(console.Db.Query("SHOW TABLES LIKE 'Re%'").empty());
        if (!backup)
            EXPECT_EQ(Checksums(console.Db, true).at("KIVO_Members"), backed_up.at("KIVO_Members"));
        else if (c.reader == Reader::Server_Ends)
            EXPECT_FALSE(fs::exists(folder + "/" + file));
        else
            EXPECT_TRUE(Contains(Read_File(folder + "/" + file), "-- Dump completed"));
    }
}
