// "./kivoforge serve" started as root, as an operator starts it: on a copy of the built site, with
// its own database server, mail server and port. The programs then run as the service user, and
// everything they write must be theirs: page files new and old, the temporary PHP scripts, the
// backups and the configuration file, each reached through the web server. All of it lies in the
// run folder, so that two run folders served from one copy are two sites.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "served_site.h"

using namespace kivo_test;
namespace fs = std::filesystem;

namespace {

const char* const Serve_Password = "Served pw 7";
const char* const Second_Password = "Second admin 8";

uid_t Owner(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 ? status.st_uid : static_cast<uid_t>(-1);
}

// A code span of the README that begins as given, its line breaks read as blanks.
std::string Readme_Code_Span(const std::string& beginning) {
    std::string readme = Read_File(std::string(KIVO_SOURCE_DIR) + "/README.md");
    std::replace(readme.begin(), readme.end(), '\n', ' ');
    std::size_t start = readme.find("`" + beginning);
    if (start == std::string::npos) return "";
    return readme.substr(start + 1, readme.find('`', start + 1) - start - 1);
}

std::string Red_Message(const std::string& page) {
    std::smatch message;
    return std::regex_search(page, message, std::regex("<p class=\"redtext\"> ([^<]*) </p>")) ? message[1].str() : "";
}

}  // namespace

TEST(Serve, AsRootWhatTheProgramsWriteBelongsToTheServiceUser) {
    if (geteuid() != 0) GTEST_SKIP() << "serve gives the site to its service user only when started as root";
    Served_Site served;
    const passwd* user = getpwnam(Service_User);
    ASSERT_NE(user, nullptr) << Read_File(served.Log);
    uid_t service = user->pw_uid;
    Admin_Pair pair = served.Login();
    ASSERT_FALSE(pair.CP.empty()) << Read_File(served.Log);

    // A page edited in the page editor, a page added with its file made by its first save, and a
    // PHP page whose temporary script the programs write: kivo.cgi serves all three.
    struct Page {
        std::string Name, Text, Shown;
    };
    const Page pages[] = {
        {"Home", "<!--^KIVO_HTML^-->\n<p>The home page as the operator saved it.</p>\n",
         "<p>The home page as the operator saved it.</p>"},
        {"Served_Edit", "<!--^KIVO_HTML^-->\n<p>A page added under serve.</p>\n", "<p>A page added under serve.</p>"},
        {"Served_Php", "<!--^KIVO_PHP^-->\n<?php echo 6 * 7, ' from PHP'; ?>\n", "42 from PHP"},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.Name);
        if (page.Name != "Home") {
            auto added = served.Post("kivo11.cgi", With_Pair(pair, {{"ADD_PAGE", "YES"},
                                                                     {"PAGE_NAME", page.Name},
                                                                     {"PAGE_LOCATION", "../templates/" + page.Name + ".html"},
                                                                     {"LOGIN_REQUIREMENT", "0"}}));
            EXPECT_EQ(Red_Message(added.Body), "");
        }
        auto saved = served.Save_Page(pair, page.Name, page.Text);
        EXPECT_EQ(saved.Status, 200);
        EXPECT_EQ(Red_Message(saved.Body), "");
        EXPECT_TRUE(Contains(saved.Body, "Pages at database:"));
        std::string file = served.Files + "/templates/" + page.Name + ".html";
        EXPECT_EQ(Read_File(file), page.Text);
        EXPECT_EQ(Owner(file), service);

        auto shown = served.Page(page.Name);
        std::string location = shown.Headers["location"];
        if (!location.empty()) {
            std::string prefix = "http://127.0.0.1:" + std::to_string(served.Port);
            ASSERT_EQ(location.rfind(prefix + "/php-temp/", 0), 0u) << location;
            shown = Http_Get(served.Port, location.substr(prefix.size()));
        }
        EXPECT_EQ(shown.Status, 200);
        EXPECT_TRUE(Contains(shown.Body, page.Shown)) << shown.Body;
    }

    // A folder of the page folder that is not the service user's: a save there fails, and the list
    // it returns to says so, naming the folder and why.
    fs::create_directory(served.Files + "/templates/locked");
    auto added = served.Post("kivo11.cgi", With_Pair(pair, {{"ADD_PAGE", "YES"},
                                                             {"PAGE_NAME", "Locked"},
                                                             {"PAGE_LOCATION", "../templates/locked/Locked.html"},
                                                             {"LOGIN_REQUIREMENT", "0"}}));
    EXPECT_EQ(Red_Message(added.Body), "");
    auto refused = served.Save_Page(pair, "Locked", "never written");
    EXPECT_EQ(Red_Message(refused.Body), "Can&#39;t save the page Locked: the folder " + served.Files +
                                             "/templates/locked cannot be written: Permission denied.");
    EXPECT_TRUE(Contains(refused.Body, "Pages at database:"));
    EXPECT_FALSE(fs::exists(served.Files + "/templates/locked/Locked.html"));
    fs::remove(served.Files + "/templates/locked");

    // A backup of the site's tables lands in the backup folder as the service user's file.
    auto backup = served.Backup(pair, "served.sql");
    EXPECT_TRUE(Contains(backup.Body, "Backup done.")) << backup.Body;
    EXPECT_EQ(Owner(served.Files + "/backup/served.sql"), service);
    // And it restores with no rights beyond the site's own database.
    auto restore = served.Post("kivo03.cgi", With_Pair(pair, {{"MYSQL_TASK", "RESTORE_DB"},
                                                              {"BACKUP_SOURCE_FILE", "served.sql"},
                                                              {"DO", "Do"}}));
    EXPECT_TRUE(Contains(restore.Body, "Kivoforge tables restored successfully.")) << restore.Body;

    // The database server runs as the service user too, its temporary tables in the run folder.
    std::string server = Read_File(served.Run + "/db/pid");
    server.erase(server.find_last_not_of("\n") + 1);
    EXPECT_EQ(Owner("/proc/" + server), service) << server;
    EXPECT_TRUE(Contains(served.Database("SELECT @@tmpdir").Body, "\n" + served.Run + "/db/tmp\n"));

    // The database login changes under the site; the console's repair writes the new one into the
    // configuration file, which the programs then read.
    auto changed = served.Database("ALTER USER 'kivo'@'localhost' IDENTIFIED BY '" + std::string(Serve_Password) + "'");
    ASSERT_EQ(changed.Exit_Status, 0) << changed.Body;
    EXPECT_TRUE(served.Login().CP.empty());
    auto repaired = served.Post("kivo00.cgi", {{"STEP", "6"},
                                               {"CHECK_INFO", "YES"},
                                               {"KIVO_USERNAME", Admin_User},
                                               {"KIVO_PASSWORD", Admin_Password},
                                               {"MYSQL_USERNAME", "kivo"},
                                               {"MYSQL_PASSWORD", Serve_Password},
                                               {"MYSQL_HOST", ""},
                                               {"MYSQL_DB", "kivoforge"}});
    EXPECT_TRUE(Contains(repaired.Body, "Your MySQL info have been successfully updated.")) << repaired.Body;
    EXPECT_FALSE(served.Login().CP.empty());

    // What the programs write, and the folders they write in, are the service user's and lie in
    // the run folder; the served copy keeps the programs and the original page files as built.
    for (const std::string& path : {served.Files, served.Files + "/kivoaux.cgi", served.Files + "/templates",
                                    served.Files + "/backup", served.Files + "/php-temp"})
        EXPECT_EQ(Owner(path), service) << path;
    for (const auto& entry : fs::recursive_directory_iterator(served.Files + "/templates"))
        EXPECT_EQ(Owner(entry.path().string()), service) << entry.path();
    EXPECT_FALSE(fs::exists(served.Site + "/cgi-bin/kivoaux.cgi"));
    EXPECT_EQ(Read_File(served.Site + "/templates/Home.html"), Read_File(Build_Dir() + "/templates/Home.html"));
    EXPECT_FALSE(fs::exists(served.Site + "/templates/Served_Edit.html"));
    EXPECT_FALSE(fs::exists(served.Site + "/backup"));

    // The operator's guide is served beside the site.
    auto guide = Http_Get(served.Port, "/docs/index.html");
    EXPECT_EQ(guide.Status, 200);
    EXPECT_TRUE(Contains(guide.Body, "<title>Kivoforge operator's guide</title>"));

    // The web server's own refusals and "not found", among the programs and elsewhere, carry the
    // protective headers as the programs' answers do, each once.
    const std::pair<const char*, int> own_answers[] = {
        {"/cgi-bin/kivo.sql", 403}, {"/cgi-bin/no-such-program.cgi", 404}, {"/php-temp/", 403}, {"/no-such-page.html", 404}};
    for (const auto& [path, status] : own_answers) {
        SCOPED_TRACE(path);
        auto answer = Http_Get(served.Port, path);
        EXPECT_EQ(answer.Status, status);
        for (const char* name : {"x-frame-options", "x-content-type-options", "referrer-policy"})
            EXPECT_EQ(answer.Header_Lines[name], 1) << name;
    }
}

// The administrator's door held past its day's limit on a served site: the README's command for a
// served site, as written and in the programs' folder as the programs' user, lifts the hold, and a
// new browser logs in with the new password.
TEST(Serve, TheReadmesCommandLiftsTheHoldOfTheAdministratorsDoor) {
    Served_Site served;
    auto held = served.Database(Hold_Administrator_Door());
    ASSERT_EQ(held.Exit_Status, 0) << held.Errors;
    auto refused = served.Post("kivo00.cgi", Console_Login_Form());
    EXPECT_TRUE(Contains(refused.Body, "Too many failed logins from many addresses")) << refused.Body;

    std::string command = Readme_Code_Span("KIVO_SITE_DATA=<run folder>/site ");
    ASSERT_TRUE(Contains(command, "./kivoconfig --administrator <name>")) << command;
    command = Replace_All(Replace_All(command, "<run folder>", served.Run), "<name>", Admin_User);
    // Nothing of the test's own environment: the command names what it needs.
    std::vector<std::string> argv = {"/usr/bin/env", "-i", "PATH=/usr/bin:/bin", "/bin/sh", "-c", command};
    if (geteuid() == 0) argv.insert(argv.begin(), {"/usr/sbin/runuser", "-u", Service_User, "--"});
    auto ran = Run_Command(argv, served.Site + "/cgi-bin", std::string(Second_Password) + "\n");
    EXPECT_EQ(ran.Exit_Status, 0) << command << "\n" << ran.Body << ran.Errors;
    EXPECT_TRUE(Contains(ran.Body, "The failed logins at the administrator's door are cleared.")) << ran.Body;
    EXPECT_FALSE(served.Login(Second_Password).CP.empty());
    EXPECT_TRUE(served.Login().CP.empty());
}

// The page files and the configuration file of a run folder, each by its path and content.
std::map<std::string, std::string> Site_Files_Content(const std::string& files) {
    std::map<std::string, std::string> content = {{"kivoaux.cgi", Read_File(files + "/kivoaux.cgi")}};
    for (const auto& entry : fs::recursive_directory_iterator(files + "/templates"))
        if (entry.is_regular_file()) content[entry.path().string()] = Read_File(entry.path().string());
    return content;
}

// One copy served from two run folders at once: two sites, each with its own administrator, pages,
// backups and database login, and the first answering as before while the second starts and stops.
TEST(Serve, TwoRunFoldersServedAtOnceAreTwoSites) {
    Served_Site first;
    ASSERT_FALSE(first.Login().CP.empty()) << Read_File(first.Log);
    auto first_files = Site_Files_Content(first.Files);
    const std::string edited = "<!--^KIVO_HTML^-->\n<p>The second site's own home page.</p>\n";
    {
        Served_Site second(first, first.Folder + "/second-run",
                           {"KIVO_ADMIN_USER=" + std::string(Admin_User),
                            "KIVO_ADMIN_PASSWORD=" + std::string(Second_Password)});
        EXPECT_NE(Read_File(first.Run + "/db-password"), Read_File(second.Run + "/db-password"));

        // Each administrator logs in with his own password, and not with the other's.
        struct Login_Case {
            const Served_Site& Site;
            const char* Password;
            bool Logs_In;
        } logins[] = {{first, Admin_Password, true},
                      {first, Second_Password, false},
                      {second, Second_Password, true},
                      {second, Admin_Password, false}};
        for (const auto& l : logins)
            EXPECT_EQ(!l.Site.Login(l.Password).CP.empty(), l.Logs_In) << "port " << l.Site.Port << ", " << l.Password;

        // A page edited and a backup made on the second site are not seen by the first.
        Admin_Pair pair = second.Login(Second_Password);
        ASSERT_FALSE(pair.CP.empty()) << Read_File(second.Log);
        EXPECT_TRUE(Contains(second.Save_Page(pair, "Home", edited).Body, "Pages at database:"));
        EXPECT_TRUE(Contains(second.Page("Home").Body, "<p>The second site's own home page.</p>"));
        auto first_home = first.Page("Home");
        EXPECT_EQ(first_home.Status, 200);
        EXPECT_FALSE(Contains(first_home.Body, "second site")) << first_home.Body;
        EXPECT_TRUE(Contains(second.Backup(pair, "second.sql").Body, "Backup done."));
        EXPECT_TRUE(fs::exists(second.Files + "/backup/second.sql"));
        EXPECT_FALSE(fs::exists(first.Files + "/backup/second.sql"));
        second.Stop_Serving();
    }

    // The first site, served all along, still answers with its own administrator and pages, its
    // files as they were.
    EXPECT_FALSE(first.Login().CP.empty()) << Read_File(first.Log);
    EXPECT_TRUE(first.Login(Second_Password).CP.empty());
    auto first_home = first.Page("Home");
    EXPECT_EQ(first_home.Status, 200);
    EXPECT_FALSE(Contains(first_home.Body, "second site"));
    EXPECT_TRUE(Site_Files_Content(first.Files) == first_files);
    EXPECT_FALSE(fs::exists(first.Site + "/cgi-bin/kivoaux.cgi"));
}

// A copy served before each run folder held its site's files kept them in the served folder: the
// next start carries the administrator, the edited pages and the backups into the run folder.
TEST(Serve, ACopyServedTheOldWayKeepsItsAdministratorPagesAndBackups) {
    Served_Site earlier;
    Admin_Pair pair = earlier.Login();
    ASSERT_FALSE(pair.CP.empty()) << Read_File(earlier.Log);
    const std::string edited = "<!--^KIVO_HTML^-->\n<p>Edited before the move.</p>\n";
    EXPECT_TRUE(Contains(earlier.Save_Page(pair, "Home", edited).Body, "Pages at database:"));
    EXPECT_TRUE(Contains(earlier.Backup(pair, "before.sql").Body, "Backup done."));
    earlier.Stop_Serving();

    // The files as they lay then: the configuration file among the programs, the page files and
    // the backups beside them, the run folder holding the database only.
    fs::rename(earlier.Files + "/kivoaux.cgi", earlier.Site + "/cgi-bin/kivoaux.cgi");
    fs::remove_all(earlier.Site + "/templates");
    fs::rename(earlier.Files + "/templates", earlier.Site + "/templates");
    fs::rename(earlier.Files + "/backup", earlier.Site + "/backup");
    fs::remove_all(earlier.Files);
    // The site's secret, which signs the members' device cookies, is a hidden file there.
    const std::string secret(64, 'a');
    std::ofstream(earlier.Site + "/backup/.site-secret") << secret;

    Served_Site again(earlier, earlier.Run);
    EXPECT_FALSE(again.Login().CP.empty()) << Read_File(again.Log);
    EXPECT_TRUE(Contains(again.Page("Home").Body, "<p>Edited before the move.</p>"));
    EXPECT_TRUE(fs::exists(again.Files + "/backup/before.sql"));
    EXPECT_EQ(Read_File(again.Files + "/backup/.site-secret"), secret);
    EXPECT_FALSE(fs::exists(again.Site + "/cgi-bin/kivoaux.cgi"));
    EXPECT_FALSE(fs::exists(again.Site + "/backup"));
}

// The running process whose command line holds every one of the texts; -1 when none does.
pid_t Process_Holding(const std::vector<std::string>& texts) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string command = Read_File(entry.path().string() + "/cmdline");
        if (std::all_of(texts.begin(), texts.end(), [&](const std::string& text) { return Contains(command, text); }))
            return std::stoi(name);
    }
    return -1;
}

// The controlling terminal of a process (0: none).
long Terminal_Of(pid_t pid) {
    std::string stat = Read_File("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string state, parent, group, session;
    long terminal = -1;
    fields >> state >> parent >> group >> session >> terminal;
    return terminal;
}

// Started as root, serve acts in the service user's folders only as that user. What that user puts
// in place of its own files and folders (a link to a file or folder of root's alone, or another
// name of such a file) stops the next start, which names it, starts nothing and changes nothing
// outside the run folder. The logs an earlier version of serve left root's are given to the user,
// and the local mail server runs as the user. Started in a terminal, serve leaves it to none of the
// servers, whose programs could type into it.
TEST(Serve, AsRootAStartStopsAtWhatTheServiceUserPutInPlaceOfItsOwn) {
    if (geteuid() != 0) GTEST_SKIP() << "serve acts for its service user only when started as root";
    Served_Site served(true);
    ASSERT_NE(Terminal_Of(served.Pid), 0);
    const std::vector<std::vector<std::string>> servers = {{"mariadbd", served.Run + "/db/"},
                                                           {"aiosmtpd", served.Run + "/mail/Maildir"},
                                                           {"lighttpd", served.Run + "/lighttpd.conf"}};
    for (const auto& server : servers) {
        pid_t pid = Process_Holding(server);
        ASSERT_GT(pid, 0) << server[0];
        EXPECT_EQ(Terminal_Of(pid), 0) << server[0];
    }
    served.Stop_Serving();
    const passwd* user = getpwnam(Service_User);
    ASSERT_NE(user, nullptr);
    uid_t service = user->pw_uid;

    // Root's own, out of the service user's reach: a file and a folder that others may read.
    const std::string outside = served.Folder + "/root-only", root_file = outside + "/file",
                      root_folder = outside + "/folder";
    fs::create_directory(outside);
    fs::permissions(outside, fs::perms::owner_all);
    std::ofstream(root_file) << "root's own file\n";
    fs::permissions(root_file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::others_read);
    fs::create_directory(root_folder);
    fs::permissions(root_folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    const auto before = Tree_State(outside);

    enum Put { Link_To_File, Link_To_Folder, Name_Of_File };
    struct Planted {
        const char* Path;
        Put What;
    } cases[] = {
        {"db/data", Link_To_Folder},        {"db/install.log", Link_To_File},  {"db/server.log", Link_To_File},
        {"mail/msmtprc", Link_To_File},     {"mail/sendmail", Link_To_File},   {"mail/server.log", Link_To_File},
        {"mail/smtp-server", Link_To_File}, {"mail/Maildir/new", Link_To_Folder}, {"site/backup", Link_To_Folder},
        {"site/kivoaux.cgi", Link_To_File}, {"mail/msmtprc", Name_Of_File},
    };
    const std::string set_aside = "if [ -e \"$1\" ]; then mv \"$1\" \"$1.kept\"; fi";
    // A start of the stopped site, which is to stop before it serves.
    auto start_again = [&] {
        return Run_Command({"/usr/bin/timeout", "60", "/usr/bin/env",
                            "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                            "KIVO_SITE_ROOT=" + served.Site, "KIVO_RUN_DIR=" + served.Run,
                            "KIVO_PORT=" + std::to_string(served.Port),
                            std::string(KIVO_SOURCE_DIR) + "/kivoforge", "serve"},
                           served.Folder);
    };
    for (const Planted& planted : cases) {
        std::string path = served.Run + "/" + planted.Path;
        SCOPED_TRACE(path);
        ASSERT_EQ(Run_As(Service_User, set_aside, {path}).Exit_Status, 0);
        if (planted.What == Name_Of_File) {
            // As a machine that lets a user name another's file would let the service user.
            ASSERT_EQ(link(root_file.c_str(), path.c_str()), 0);
        } else {
            auto linked = Run_As(Service_User, "ln -s \"$2\" \"$1\"",
                                 {path, planted.What == Link_To_File ? root_file : root_folder});
            ASSERT_EQ(linked.Exit_Status, 0) << linked.Errors;
        }

        auto started = start_again();
        EXPECT_EQ(started.Exit_Status, 1) << started.Errors;
        EXPECT_TRUE(Contains(started.Errors, "Stopped: " + path +
                                                 (planted.What == Name_Of_File ? " belongs to root," : " is a link,")))
            << started.Errors;
        EXPECT_EQ(Process_Holding({served.Run}), -1);
        EXPECT_TRUE(Tree_State(outside) == before);

        auto undone = Run_As(Service_User, "rm -f \"$1\" && if [ -e \"$1.kept\" ]; then mv \"$1.kept\" \"$1\"; fi", {path});
        ASSERT_EQ(undone.Exit_Status, 0) << undone.Errors;
    }

    // The programs' folder as an earlier version of serve left it, the service user's: root would
    // build, read the setup script and run programs there, so the start stops and names it.
    const std::string programs = served.Site + "/cgi-bin";
    struct stat kept {};
    ASSERT_EQ(stat(programs.c_str(), &kept), 0);
    ASSERT_EQ(chown(programs.c_str(), service, user->pw_gid), 0);
    auto refused = start_again();
    EXPECT_EQ(refused.Exit_Status, 1) << refused.Errors;
    EXPECT_TRUE(Contains(refused.Errors, "Stopped: " + programs + " belongs to the user " + Service_User))
        << refused.Errors;
    EXPECT_EQ(Process_Holding({served.Run}), -1);
    ASSERT_EQ(chown(programs.c_str(), kept.st_uid, kept.st_gid), 0);

    // The logs as an earlier version of serve left them: root's. The next start gives them to the
    // service user as they are, and serves.
    const std::string install_log = served.Run + "/db/install.log", server_log = served.Run + "/db/server.log";
    const std::string installed = Read_File(install_log);
    for (const std::string& log : {install_log, server_log}) ASSERT_EQ(chown(log.c_str(), 0, 0), 0) << log;
    Served_Site again(served, served.Run);
    EXPECT_FALSE(again.Login().CP.empty()) << Read_File(again.Log);
    for (const std::string& log : {install_log, server_log}) EXPECT_EQ(Owner(log), service) << log;
    EXPECT_EQ(Read_File(install_log), installed);

    // The local mail server and its files are the service user's.
    pid_t mail_server = Process_Holding({"aiosmtpd", served.Run + "/mail/Maildir"});
    ASSERT_GT(mail_server, 0);
    EXPECT_EQ(Uid_Line(Read_File("/proc/" + std::to_string(mail_server) + "/status")), Uid_Line_Of(service));
    for (const char* file : {"msmtprc", "sendmail", "server.log", "smtp-server", "Maildir", "Maildir/new"})
        EXPECT_EQ(Owner(served.Run + "/mail/" + file), service) << file;
    EXPECT_TRUE(Tree_State(outside) == before);
}

// The run's shared test server and a test's own each keep their temporary tables in a folder of
// their own beside their socket: a server that starts deletes those it finds in its folder, so in
// a folder they share it would delete the other's under a running query.
TEST(DatabaseServers, EachKeepsItsTemporaryTablesBesideItsSocket) {
    auto folders = [] { return Query("kivo_template", "SELECT @@tmpdir, @@socket").at(0); };
    auto shared = folders();
    EXPECT_EQ(shared.at(0), fs::path(shared.at(1)).parent_path().string() + "/tmp");
    Own_Database_Server own;
    auto mine = folders();
    EXPECT_EQ(mine.at(0), fs::path(mine.at(1)).parent_path().string() + "/tmp");
    EXPECT_NE(mine.at(0), shared.at(0));
}

// Serve listens on a loopback address only: any other address, or a name, starts nothing.
TEST(Serve, OnlyALoopbackAddressIsServed) {
    std::string folder = Make_Passable_Folder("kivo-serve-host");
    for (const char* host : {"10.0.0.1", "0.0.0.0", "127.0.0.256", "localhost", "127.0.0.1 ", "127.0.0.2\"x"}) {
        auto refused = Run_Command({"/usr/bin/env", "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                                    "KIVO_SITE_ROOT=" + Build_Dir(), "KIVO_RUN_DIR=" + folder + "/run",
                                    std::string("KIVO_HOST=") + host, std::string(KIVO_SOURCE_DIR) + "/kivoforge", "serve"},
                                   folder);
        EXPECT_EQ(refused.Exit_Status, 2) << host << "\n" << refused.Errors;
        EXPECT_TRUE(Contains(refused.Errors, "KIVO_HOST must be a loopback address 127.x.y.z")) << host << refused.Errors;
        EXPECT_FALSE(fs::exists(folder + "/run")) << host;
    }
    fs::remove_all(folder);
}
