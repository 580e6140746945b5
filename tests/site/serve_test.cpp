// "./kivoforge serve" started as root, as an operator starts it: on a copy of the built site, with
// its own database server, mail server and port. The programs then run as the service user, and
// everything they write must be theirs: page files new and old, the temporary PHP scripts, the
// backups and the configuration file, each reached through the web server. All of it lies in the
// run folder, so that two run folders served from one copy are two sites.
#include <gtest/gtest.h>

#include <poll.h>
#include <pwd.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "served_site.h"

using namespace kivo_test;
namespace fs = std::filesystem;

namespace {

const char* const Serve_Password = "Served pw 7";
const char* const Second_Password = "Second admin 8";

// A code span of the README that begins as given, its line breaks read as blanks.
std::string Readme_Code_Span(const std::string& beginning) {
    std::string readme = Read_File(std::string(KIVO_SOURCE_DIR) + "/README.md");
    std::replace(readme.begin(), readme.end(), '\n', ' ');
    std::size_t start = readme.find("`" + beginning);
    if (start == std::string::npos) return "";
    return readme.substr(start + 1, readme.find('`', start + 1) - start - 1);
}

}  // namespace

// The lines of a text that begin as given.
int Lines_Beginning(const std::string& text, const std::string& beginning) {
    int lines = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines += line.rfind(beginning, 0) == 0;
    return lines;
}

TEST(Serve, AsRootWhatTheProgramsWriteBelongsToTheServiceUser) {
    if (geteuid() != 0) GTEST_SKIP() << "serve gives the site to its service user only when started as root";
    Served_Site served;
    const passwd* user = getpwnam(served.User.c_str());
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
        if (page.Name != "Home") EXPECT_EQ(Red_Message(Add_Page(served, pair, page.Name).Body), "");
        auto saved = served.Save_Page(pair, page.Name, page.Text);
        EXPECT_EQ(saved.Status, 200);
        EXPECT_EQ(Red_Message(saved.Body), "");
        EXPECT_TRUE(Contains(saved.Body, "Pages at database:"));
        std::string file = served.Files + "/templates/" + page.Name + ".html";
        EXPECT_EQ(Read_File(file), page.Text);
        EXPECT_EQ(Owner(file), service);

        auto shown = Page_Shown(served, page.Name);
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
    if (geteuid() == 0) {
        auto prefix = As_User(served.User);
        argv.insert(argv.begin(), prefix.begin(), prefix.end());
    }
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
// Served as root, each site runs as a user of its own, which reads none of the other's folders. The
// second run folder's name holds what a shell would run and quotes: its mails are delivered all
// the same. A start on a run folder already served stops with one line and changes nothing of the
// site served there.
TEST(Serve, TwoRunFoldersServedAtOnceAreTwoSites) {
    Served_Site first;
    ASSERT_FALSE(first.Login().CP.empty()) << Read_File(first.Log);
    auto first_files = Site_Files_Content(first.Files);
    const std::string edited = "<!--^KIVO_HTML^-->\n<p>The second site's own home page.</p>\n";
    {
        Served_Site second(first, first.Folder + "/second-$(id)-'run'",
                           {"KIVO_ADMIN_USER=" + std::string(Admin_User),
                            "KIVO_ADMIN_PASSWORD=" + std::string(Second_Password)});
        EXPECT_NE(Read_File(first.Run + "/db-password"), Read_File(second.Run + "/db-password"));

        if (geteuid() == 0) {
            EXPECT_NE(first.User, second.User);
            for (const Served_Site* site : {&first, &second}) EXPECT_TRUE(Is_Own_Site_User(site->User)) << site->User;
            Expect_Unreadable_By(second.User, first);
            Expect_Unreadable_By(first.User, second);
        }

        // The site's sendmail program delivers to the run folder's mail server.
        std::vector<std::string> send = {second.Run + "/mail/sendmail", "-t"};
        if (geteuid() == 0) {
            auto prefix = As_User(second.User);
            send.insert(send.begin(), prefix.begin(), prefix.end());
        }
        auto sent = Run_Command(send, "/", "From: site@example.com\nTo: member@example.com\nSubject: Sent\n\nA mail.\n");
        EXPECT_EQ(sent.Exit_Status, 0) << sent.Errors;
        EXPECT_FALSE(fs::is_empty(second.Run + "/mail/Maildir/new"));

        // A second start on a served run folder, on another port.
        auto refused = Start_Refused(first.Site, first.Run, Free_Port(), first.Folder);
        EXPECT_EQ(refused.Ran.Exit_Status, 1) << refused.Ran.Errors;
        EXPECT_EQ(refused.Ran.Body + refused.Ran.Errors,
                  "Stopped: " + first.Run +
                      " is served by another start already; nothing was changed there. Stop that one first, or give "
                      "KIVO_RUN_DIR another folder.\n");
        // Nor does a start of the database server there.
        std::vector<std::string> database = {std::string(KIVO_SOURCE_DIR) + "/site/tools/database-server", "start",
                                             first.Run + "/db", "--root-login=socket"};
        if (geteuid() == 0) {
            auto prefix = As_User(first.User);
            database.insert(database.begin(), prefix.begin(), prefix.end());
        }
        auto started = Run_Command(database, "/");
        EXPECT_EQ(started.Exit_Status, 1);
        EXPECT_EQ(started.Errors, "Stopped: a database server runs in " + first.Run + "/db already; it was left as it is.\n");
        EXPECT_EQ(first.Database("SELECT 'still answering'").Body, "still answering\nstill answering\n");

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

// Two checkouts on one machine, each serving its own run folder as root from a terminal at once:
// each site runs as a user of its own, which reads nothing of the other's.
TEST(Serve, AsRootTwoCheckoutsRunFoldersAreTwoUsers) {
    if (geteuid() != 0) GTEST_SKIP() << "serve gives each site a user of its own only when started as root";
    Served_Site first(Served_Site::Own_Checkout{}, Open_Terminal());
    Served_Site second(Served_Site::Own_Checkout{}, Open_Terminal());
    for (const Served_Site* site : {&first, &second}) {
        EXPECT_EQ(site->Run, site->Folder + "/checkout/run");
        EXPECT_TRUE(Is_Own_Site_User(site->User)) << site->User;
        EXPECT_FALSE(site->Login().CP.empty()) << Read_File(site->Log);
    }
    EXPECT_NE(first.User, second.User);
    Expect_Unreadable_By(first.User, second);
    Expect_Unreadable_By(second.User, first);
}


// A name that a site's user gave a file or folder where root checks what it keeps reaches root's
// terminal as one line of printable text: the escape sequences in it are printed as text, never
// run, and a line break is shown as \n or \r, never beginning a line of the user's choosing.
TEST(Serve, AsRootANameWithEscapeSequencesIsPrintedAsText) {
    if (geteuid() != 0) GTEST_SKIP() << "root checks its folders for a site's user's entries only when started as root";
    const passwd* user = Prepared_Service_User();
    ASSERT_NE(user, nullptr);
    const std::string folder = Make_Passable_Folder("kivo-serve-names");
    const std::string site = Copy_Built_Site(folder);
    const std::pair<std::string, std::string> names[] = {
        {"\x1b]0;title\x07\x1b[2J\xc2\x9b" "31mnamed", "]0;title[2J31mnamed"},
        {"named\nStopped: the user's line\r\n", "named\\nStopped: the user's line\\r\\n"},
    };
    for (const auto& [name, shown] : names) {
        const std::string file = site + "/pages/" + name, users = folder + "/" + name;
        std::ofstream(file).close();
        fs::create_directory(users);
        for (const std::string& planted : {file, users}) ASSERT_EQ(chown(planted.c_str(), user->pw_uid, user->pw_gid), 0);
        const std::pair<std::string, std::string> cases[] = {
            {folder + "/run", "Stopped: " + site + "/pages/" + shown + " belongs to the user " + Service_User + ", where root"},
            {users + "/run", "Stopped: " + folder + "/" + shown + " belongs to the user " + Service_User + "; root serves"},
        };
        for (const auto& [run, said] : cases) {
            SCOPED_TRACE(said);
            auto refused = Start_Refused(site, run, Free_Port(), folder);
            const std::string printed = refused.Ran.Body + refused.Ran.Errors;
            EXPECT_EQ(refused.Ran.Exit_Status, 1) << printed;
            EXPECT_TRUE(Contains(printed, said)) << printed;
            EXPECT_EQ(Lines_Beginning(printed, "Stopped: "), 1) << printed;
            EXPECT_EQ(printed.find_first_of("\x1b\x07\r"), std::string::npos) << printed;
            EXPECT_FALSE(Contains(printed, "\xc2\x9b")) << printed;
        }
        fs::remove(file);
        fs::remove(users);
    }
    fs::remove_all(folder);
}

// A copy served before each run folder held its site's files kept them in the served folder: the
// next start carries the administrator, the edited pages and the backups into the run folder. As
// root, where an earlier version gave the programs' folder, the page files and the temporary PHP
// scripts to the service user, the rest of the served folder is checked first (a link of that
// user's elsewhere stops the start before anything is moved), then the carry sets those aside:
// nothing of it is lost, and the served folder is root's again.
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
    fs::remove_all(earlier.Site + "/php-temp");
    fs::rename(earlier.Files + "/php-temp", earlier.Site + "/php-temp");
    fs::remove_all(earlier.Files);
    // The site's secret, which signs the members' device cookies, is a hidden file there.
    const std::string secret(64, 'a');
    std::ofstream(earlier.Site + "/backup/.site-secret") << secret;
    const passwd* user = getpwnam(earlier.User.c_str());
    if (geteuid() == 0) {
        ASSERT_NE(user, nullptr);
        ASSERT_EQ(chown((earlier.Site + "/cgi-bin").c_str(), user->pw_uid, user->pw_gid), 0);
    }

    if (geteuid() == 0) {
        // A link of the service user's elsewhere in the served folder stops the start before
        // anything is carried.
        const std::string planted = earlier.Site + "/pages/planted";
        fs::create_symlink("/etc/passwd", planted);
        ASSERT_EQ(lchown(planted.c_str(), user->pw_uid, user->pw_gid), 0);
        auto refused = Start_Refused(earlier.Site, earlier.Run, Free_Port(), earlier.Folder);
        EXPECT_EQ(refused.Ran.Exit_Status, 1) << refused.Ran.Errors;
        EXPECT_TRUE(Contains(refused.Ran.Errors, "Stopped: " + planted + " is a link that the user " + earlier.User + " made"))
            << refused.Ran.Errors;
        EXPECT_TRUE(fs::exists(earlier.Site + "/cgi-bin/kivoaux.cgi"));
        EXPECT_TRUE(fs::exists(earlier.Site + "/backup/before.sql"));
        EXPECT_FALSE(fs::exists(earlier.Run + "/carried"));
        fs::remove(planted);
    }

    Served_Site again(earlier, earlier.Run);
    EXPECT_FALSE(again.Login().CP.empty()) << Read_File(again.Log);
    EXPECT_TRUE(Contains(again.Page("Home").Body, "<p>Edited before the move.</p>"));
    EXPECT_TRUE(fs::exists(again.Files + "/backup/before.sql"));
    EXPECT_EQ(Read_File(again.Files + "/backup/.site-secret"), secret);
    EXPECT_FALSE(fs::exists(again.Site + "/cgi-bin/kivoaux.cgi"));
    EXPECT_FALSE(fs::exists(again.Site + "/backup"));
    // The served folder keeps the page files as they were, as originals for another run folder.
    EXPECT_EQ(Read_File(again.Site + "/templates/Home.html"), edited);
    if (geteuid() == 0) {
        for (const auto& entry : fs::recursive_directory_iterator(again.Site))
            EXPECT_NE(Owner(entry.path().string()), user->pw_uid) << entry.path();
        EXPECT_EQ(Owner(again.Site + "/cgi-bin"), 0u);
    }
    again.Stop_Serving();
    EXPECT_FALSE(fs::exists(again.Run + "/carried"));
}

// A backup holds the addresses of the start during which it was taken; restored after a restart,
// what this start set for its run folder stays as it set it (its mail server's new port, its
// web address), while the rest of the backup comes back.
TEST(Serve, ARestoreLeavesWhatTheStartSetForItsRunFolder) {
    Served_Site earlier;
    Admin_Pair pair = earlier.Login();
    ASSERT_FALSE(pair.CP.empty()) << Read_File(earlier.Log);
    ASSERT_EQ(earlier.Database("UPDATE KIVO_Default_Config SET Val='Before' WHERE Opt='Site_Name'").Exit_Status, 0);
    EXPECT_TRUE(Contains(earlier.Backup(pair, "earlier.sql").Body, "Backup done."));
    const std::string earlier_smtp = Read_File(earlier.Run + "/mail/smtp-server");
    earlier.Stop_Serving();

    Served_Site again(earlier, earlier.Run);
    const std::string smtp = Read_File(again.Run + "/mail/smtp-server");
    ASSERT_NE(smtp, earlier_smtp);
    ASSERT_EQ(again.Database("UPDATE KIVO_Default_Config SET Val='After' WHERE Opt='Site_Name'").Exit_Status, 0);
    pair = again.Login();
    ASSERT_FALSE(pair.CP.empty()) << Read_File(again.Log);
    auto restore = again.Post("kivo03.cgi", With_Pair(pair, {{"MYSQL_TASK", "RESTORE_DB"},
                                                             {"BACKUP_SOURCE_FILE", "earlier.sql"},
                                                             {"DO", "Do"}}));
    EXPECT_TRUE(Contains(restore.Body, "Kivoforge tables restored successfully.")) << restore.Body;
    const std::string settings = "SELECT Opt, Val FROM KIVO_Default_Config "
                                 "WHERE Opt IN ('SMTP_Server','Site_URL','Sendmail_Path','Site_Name') ORDER BY BINARY Opt";
    EXPECT_EQ(again.Database(settings).Body, "Opt\tVal\nSMTP_Server\t" + smtp + "Sendmail_Path\t" + again.Run +
                                                 "/mail/sendmail\nSite_Name\tBefore\nSite_URL\t" + again.Url() + "\n");
    EXPECT_TRUE(Loopback_Accepts(std::stoi(smtp.substr(smtp.find(':') + 1)), again.Host));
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
    auto fields = Stat_Fields(Read_File("/proc/" + std::to_string(pid) + "/stat"));
    return fields.size() > 4 ? std::stol(fields[4]) : -1;
}

// A file of root's alone, with a text no other user may read, and a folder of root's that others
// may read: what a link of the service user's would lead root to.
struct Root_Only {
    std::string Folder, File, Sub_Folder;
    const std::string Secret = "root's own secret 4711\n";
    explicit Root_Only(const std::string& folder)
        : Folder(folder), File(folder + "/file"), Sub_Folder(folder + "/folder") {
        fs::create_directory(Folder);
        fs::permissions(Folder, fs::perms::owner_all);
        std::ofstream(File) << Secret;
        fs::permissions(File, fs::perms::owner_read | fs::perms::owner_write);
        fs::create_directory(Sub_Folder);
        fs::permissions(Sub_Folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    }
};

// The descriptors of a process that lead to the file, by their link in /proc.
std::vector<std::string> Descriptors_To(pid_t pid, const std::string& file) {
    std::vector<std::string> found;
    std::error_code unreadable;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", unreadable)) {
        std::error_code gone;
        if (fs::read_symlink(entry.path(), gone).string() == file) found.push_back(entry.path().string());
    }
    return found;
}

// Every program started on the machine's root file system while it watches, seen as it starts
// (the start waits for the look): each process of a user other than root that had the terminal as
// its controlling terminal, or a descriptor of it, at that moment. A change of user happens just
// before the next program starts, so no such moment of a hand-over escapes it. It needs the
// right to watch a file system (fanotify); Watching() says whether it has it.
class Exec_Watch {
  public:
    explicit Exec_Watch(const std::string& terminal) : Terminal(terminal) {
        struct stat status;
        if (stat(terminal.c_str(), &status) != 0) throw std::runtime_error("no terminal " + terminal);
        // The terminal's number as /proc/<pid>/stat gives it.
        unsigned major_number = major(status.st_rdev), minor_number = minor(status.st_rdev);
        Device = static_cast<long>((minor_number & 0xff) | (major_number << 8) | ((minor_number & ~0xffu) << 12));
        Watch = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
        if (Watch >= 0 && fanotify_mark(Watch, FAN_MARK_ADD | FAN_MARK_MOUNT, FAN_OPEN_EXEC_PERM, AT_FDCWD, "/usr/bin") != 0) {
            close(Watch);
            Watch = -1;
        }
        if (Watch < 0 || pipe2(Stop_Pipe, O_CLOEXEC) != 0) return;
        Thread = std::thread([this] { Run(); });
    }
    ~Exec_Watch() {
        if (Thread.joinable()) {
            (void)!write(Stop_Pipe[1], "x", 1);
            Thread.join();
        }
        for (int fd : {Watch, Stop_Pipe[0], Stop_Pipe[1]})
            if (fd >= 0) close(fd);
    }
    bool Watching() const { return Thread.joinable(); }
    std::size_t Seen() {
        std::lock_guard<std::mutex> lock(Mutex);
        return Starts;
    }
    std::vector<std::string> Found() {
        std::lock_guard<std::mutex> lock(Mutex);
        return Holders;
    }

  private:
    void Run() {
        alignas(fanotify_event_metadata) char buffer[8192];
        for (;;) {
            pollfd fds[] = {{Watch, POLLIN, 0}, {Stop_Pipe[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents) return;
            if (!(fds[0].revents & POLLIN)) continue;
            ssize_t length = read(Watch, buffer, sizeof buffer);
            if (length <= 0) continue;
            auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
            for (; FAN_EVENT_OK(event, length); event = FAN_EVENT_NEXT(event, length)) {
                Look(event->pid);
                fanotify_response allowed = {event->fd, FAN_ALLOW};
                (void)!write(Watch, &allowed, sizeof allowed);
                if (event->fd >= 0) close(event->fd);
            }
        }
    }
    void Look(pid_t pid) {
        std::string process = "/proc/" + std::to_string(pid);
        std::string uid = Uid_Line(Read_File(process + "/status"));
        auto fields = Stat_Fields(Read_File(process + "/stat"));
        std::lock_guard<std::mutex> lock(Mutex);
        ++Starts;
        if (uid.empty() || uid == Uid_Line_Of(0) || fields.size() < 5) return;
        std::string command = Read_File(process + "/cmdline");
        std::replace(command.begin(), command.end(), '\0', ' ');
        if (std::stol(fields[4]) == Device) Holders.push_back(command + " (" + uid + "): the terminal is its own");
        std::error_code unreadable;
        for (const auto& entry : fs::directory_iterator(process + "/fd", unreadable)) {
            std::error_code gone;
            if (fs::read_symlink(entry.path(), gone).string() == Terminal)
                Holders.push_back(command + " (" + uid + "): " + entry.path().string());
        }
    }
    std::string Terminal;
    long Device = 0;
    int Watch = -1;
    int Stop_Pipe[2] = {-1, -1};
    std::thread Thread;
    std::mutex Mutex;
    std::size_t Starts = 0;
    std::vector<std::string> Holders;
};

// Whether the process runs (one that has ended and waits to be reaped does not).
bool Running(pid_t pid) {
    auto fields = Stat_Fields(Read_File("/proc/" + std::to_string(pid) + "/stat"));
    return !fields.empty() && fields[0] != "Z";
}

// The processes of a session.
std::vector<pid_t> Session_Of(pid_t leader) {
    return Processes_Where([&](pid_t, const std::string& stat) { return Stat_Fields(stat).at(3) == std::to_string(leader); });
}

// Started as root from a terminal, serve does what needs root in folders of its own and hands the
// site over once, leaving the terminal's session before the change of user: while another site's
// program runs, at no moment of the start or the stop has a process of another user the terminal
// as its own or a descriptor of it; every process of the site's user runs in a session of its own
// and has none of root's environment, the administrator's password least of all. A program of
// the site's user that takes copies of the pipes of the start's status lines holds no stop, and
// nothing of serve's session or of the one it handed over is left. What the site's user puts in
// place of its own files and folders (a link to a file or folder of root's alone, another name of
// such a file, a named pipe, a folder where a file belongs, a huge file) stops the next start
// within seconds with one line naming it, starts nothing and changes nothing outside the run
// folder. A link of that user's left in the programs' folder stops a start too, and what it leads
// to is never shown. A run folder as the version before this one left it (root's files beside the
// service user's folders) serves again with its administrator, pages and database password.
TEST(Serve, AsRootAStartStopsAtWhatTheServiceUserPutInPlaceOfItsOwn) {
    if (geteuid() != 0) GTEST_SKIP() << "serve acts for its service user only when started as root";
    // Another site's program runs all through the start and the stop, as its user.
    ASSERT_NE(Prepared_Service_User(), nullptr);
    auto other = Run_As(Service_User, "sleep 120 </dev/null >/dev/null 2>&1 & echo $!", {});
    ASSERT_EQ(other.Exit_Status, 0) << other.Errors;
    const pid_t other_site = std::stoi(other.Body);
    const int opened = Open_Terminal();
    const std::string terminal = ptsname(opened);
    auto watch = std::make_unique<Exec_Watch>(terminal);
    if (!watch->Watching()) std::cerr << "Programs are not watched as they start: no right to watch a file system\n";
    Served_Site served(opened);
    ASSERT_NE(Terminal_Of(served.Pid), 0);
    const pid_t serve = served.Pid;
    const passwd* user = getpwnam(served.User.c_str());
    ASSERT_NE(user, nullptr);
    uid_t service = user->pw_uid;
    pid_t handed_over = served.Handed_Over();
    ASSERT_GT(handed_over, 0);
    const std::vector<std::vector<std::string>> servers = {{"mariadbd", served.Run + "/db/"},
                                                           {"aiosmtpd", served.Run + "/mail/Maildir"},
                                                           {"lighttpd", served.Run + "/log/lighttpd.conf"}};
    for (const auto& server : servers) {
        pid_t pid = Process_Holding(server);
        ASSERT_GT(pid, 0) << server[0];
        EXPECT_EQ(Stat_Fields(Read_File("/proc/" + std::to_string(pid) + "/stat")).at(3), std::to_string(handed_over))
            << server[0] << " runs in the session of what serve handed over";
    }
    // Every process of the service user's, this site's or another's: no descriptor of the terminal,
    // no terminal of its own, nothing of root's environment.
    auto services = Processes_Where([&](pid_t pid, const std::string&) {
        struct stat status;
        return stat(("/proc/" + std::to_string(pid)).c_str(), &status) == 0 && status.st_uid == service;
    });
    EXPECT_GE(services.size(), 4u);
    for (pid_t pid : services) {
        std::string command = Read_File("/proc/" + std::to_string(pid) + "/cmdline");
        SCOPED_TRACE(std::to_string(pid) + " " + command);
        EXPECT_EQ(Descriptors_To(pid, terminal), std::vector<std::string>{});
        // A program of another test's site may end meanwhile.
        long own_terminal = Terminal_Of(pid);
        if (own_terminal != -1) {
            EXPECT_EQ(own_terminal, 0);
        }
        std::string environment = Read_File("/proc/" + std::to_string(pid) + "/environ");
        std::replace(environment.begin(), environment.end(), '\0', '\n');
        environment = "\n" + environment;
        EXPECT_FALSE(Contains(environment, "\nKIVO_ADMIN_PASSWORD=")) << environment;
        EXPECT_FALSE(Contains(environment, "\nHOME=/root\n")) << environment;
        EXPECT_FALSE(Contains(environment, Admin_Password)) << environment;
    }
    // A page the operator edited, kept across the starts below.
    const std::string edited = "<!--^KIVO_HTML^-->\n<p>Kept across versions.</p>\n";
    Admin_Pair pair = served.Login();
    ASSERT_FALSE(pair.CP.empty()) << Read_File(served.Log);
    EXPECT_TRUE(Contains(served.Save_Page(pair, "Home", edited).Body, "Pages at database:"));
    // A program of the site's user takes copies of the pipes of the start's status lines from the
    // handed-over process (pidfd_getfd) and leaves the site's session.
    const std::string take_pipes =
        "import ctypes, os, sys\n"
        "process = os.pidfd_open(int(sys.argv[1]))\n"
        "taken = [ctypes.CDLL(None).syscall(438, process, kept, 0) for kept in (4, 5)]\n"
        "for fd, at in zip(taken, (10, 11)):\n"
        "    os.dup2(fd, at)\n"
        "os.setsid()\n"
        "os.execv('/usr/bin/sleep', ['sleep', '120'])\n";
    auto holder = Run_As(served.User, "/usr/bin/python3 -c \"$2\" \"$1\" </dev/null >/dev/null 2>&1 & echo $!",
                         {std::to_string(handed_over), take_pipes});
    ASSERT_EQ(holder.Exit_Status, 0) << holder.Errors;
    const pid_t holding = std::stoi(holder.Body);
    for (int i = 0; i < 100 && Read_File("/proc/" + std::to_string(holding) + "/cmdline").rfind("sleep", 0) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string status_pipe = fs::read_symlink("/proc/" + std::to_string(handed_over) + "/fd/4").string();
    ASSERT_EQ(status_pipe.rfind("pipe:", 0), 0u) << status_pipe;
    EXPECT_EQ(Descriptors_To(holding, status_pipe).size(), 1u);
    // Ctrl-C stops the site and all it started, within seconds, whatever that program keeps;
    // nothing is left of serve's session or of the one it handed over, nor of the site's user.
    auto stopping = std::chrono::steady_clock::now();
    kill(serve, SIGINT);
    for (int i = 0; i < 600 && waitpid(serve, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - stopping).count(), 30);
    EXPECT_EQ(Session_Of(serve), std::vector<pid_t>{});
    served.Stop_Serving();
    EXPECT_EQ(Processes_Naming(served.Run), std::vector<pid_t>{});
    EXPECT_EQ(Session_Of(handed_over), std::vector<pid_t>{});
    // Nor is anything of the site's user, the program that left its session included; another
    // site's program runs on.
    EXPECT_FALSE(Running(holding)) << "the program holding the pipes ran on";
    EXPECT_TRUE(Contains(Read_File(served.Log), " process(es) of the site user " + served.User +
                                                   " that outlived the site's stop.\n"))
        << Read_File(served.Log);
    EXPECT_TRUE(Running(other_site));
    // At no moment of the start or the stop had a process of another user the terminal.
    if (watch->Watching()) {
        EXPECT_GT(watch->Seen(), 10u);
    }
    EXPECT_EQ(watch->Found(), std::vector<std::string>{});
    watch.reset();
    kill(holding, SIGKILL);
    kill(other_site, SIGKILL);

    const Root_Only outside(served.Folder + "/root-only");
    const auto before = Tree_State(outside.Folder);
    auto start_again = [&] { return Start_Refused(served.Site, served.Run, served.Port, served.Folder); };

    enum Put { Link_To_File, Link_To_Folder, Name_Of_File, Named_Pipe, Folder, Huge_File };
    struct Planted {
        const char* Path;
        Put What;
        const char* Said;
    } cases[] = {
        {"db/data", Link_To_Folder, " is a link,"},
        {"db/install.log", Link_To_File, " is a link,"},
        {"db/server.log", Link_To_File, " is a link,"},
        {"mail/msmtprc", Link_To_File, " is a link,"},
        {"mail/sendmail", Link_To_File, " is a link,"},
        {"mail/server.log", Link_To_File, " is a link,"},
        {"mail/smtp-server", Link_To_File, " is a link,"},
        {"mail/Maildir/new", Link_To_Folder, " is a link,"},
        {"site/backup", Link_To_Folder, " is a link,"},
        {"site/kivoaux.cgi", Link_To_File, " is a link,"},
        {"mail/msmtprc", Name_Of_File, " belongs to root,"},
        {"mail/msmtprc", Named_Pipe, " is a named pipe,"},
        {"mail/smtp-server", Named_Pipe, " is a named pipe,"},
        {"db/server.log", Named_Pipe, " is a named pipe,"},
        {"log/serve.log", Named_Pipe, " is a named pipe,"},
        {"site/kivoaux.cgi", Folder, " is a folder,"},
        {"db/pid", Folder, " is a folder,"},
        {"mail/smtp-server", Huge_File, " holds 314572800 bytes,"},
    };
    const std::string set_aside = "if [ -e \"$1\" ]; then mv \"$1\" \"$1.kept\"; fi";
    for (const Planted& planted : cases) {
        std::string path = served.Run + "/" + planted.Path;
        SCOPED_TRACE(path);
        ASSERT_EQ(Run_As(served.User, set_aside, {path}).Exit_Status, 0);
        Cgi_Response put;
        switch (planted.What) {
            case Name_Of_File:
                // As a machine that lets a user name another's file would let the service user.
                ASSERT_EQ(link(outside.File.c_str(), path.c_str()), 0);
                break;
            case Named_Pipe: put = Run_As(served.User, "mkfifo \"$1\"", {path}); break;
            case Folder: put = Run_As(served.User, "mkdir \"$1\"", {path}); break;
            case Huge_File: put = Run_As(served.User, "truncate -s 300M \"$1\"", {path}); break;
            default:
                put = Run_As(served.User, "ln -s \"$2\" \"$1\"",
                             {path, planted.What == Link_To_File ? outside.File : outside.Sub_Folder});
        }
        if (planted.What != Name_Of_File) {
            ASSERT_EQ(put.Exit_Status, 0) << put.Errors;
        }

        auto started = start_again();
        EXPECT_EQ(started.Ran.Exit_Status, 1) << started.Ran.Errors;
        EXPECT_TRUE(Contains(started.Ran.Errors, "Stopped: " + path + planted.Said)) << started.Ran.Errors;
        EXPECT_EQ(Lines_Beginning(started.Ran.Errors, "Stopped: "), 1) << started.Ran.Errors;
        // Stopped at once, not blocked on what was planted (a pipe, a huge file): a start under a
        // loaded machine takes well under a minute.
        EXPECT_LT(started.Seconds, 60);
        EXPECT_EQ(Processes_Naming(served.Run), std::vector<pid_t>{});
        EXPECT_TRUE(Tree_State(outside.Folder) == before);

        auto undone = Run_As(served.User, "rm -rf \"$1\" && if [ -e \"$1.kept\" ]; then mv \"$1.kept\" \"$1\"; fi", {path});
        ASSERT_EQ(undone.Exit_Status, 0) << undone.Errors;
    }

    // The programs' folder as an earlier version of serve left it, the service user's: root would
    // build, read the setup script and run programs there, so the start stops and names it.
    const std::string programs = served.Site + "/cgi-bin";
    struct stat kept {};
    ASSERT_EQ(stat(programs.c_str(), &kept), 0);
    ASSERT_EQ(chown(programs.c_str(), service, user->pw_gid), 0);
    auto refused = start_again();
    EXPECT_EQ(refused.Ran.Exit_Status, 1) << refused.Ran.Errors;
    EXPECT_TRUE(Contains(refused.Ran.Errors, "Stopped: " + programs + " belongs to the user " + served.User))
        << refused.Ran.Errors;
    EXPECT_EQ(Processes_Naming(served.Run), std::vector<pid_t>{});
    // Given back to root by its owner alone, with a link the service user left inside in place of
    // the setup script: the start stops at the link, and what it leads to is shown nowhere.
    const std::string script = programs + "/kivo.sql";
    ASSERT_EQ(Run_As(served.User, "mv \"$1\" \"$1.kept\" && ln -s \"$2\" \"$1\"", {script, outside.File}).Exit_Status, 0);
    ASSERT_EQ(chown(programs.c_str(), kept.st_uid, kept.st_gid), 0);
    refused = start_again();
    EXPECT_EQ(refused.Ran.Exit_Status, 1) << refused.Ran.Errors;
    EXPECT_TRUE(Contains(refused.Ran.Errors, "Stopped: " + script + " is a link that the user " + served.User + " made"))
        << refused.Ran.Errors;
    EXPECT_EQ(Lines_Beginning(refused.Ran.Errors, "Stopped: "), 1) << refused.Ran.Errors;
    EXPECT_FALSE(Contains(refused.Ran.Body + refused.Ran.Errors, outside.Secret));
    for (const auto& [path, state] : Tree_State(served.Run + "/log")) EXPECT_FALSE(Contains(state, outside.Secret)) << path;
    EXPECT_EQ(Processes_Naming(served.Run), std::vector<pid_t>{});
    fs::remove(script);
    fs::rename(script + ".kept", script);
    EXPECT_TRUE(Tree_State(outside.Folder) == before);

    // The run folder as the version before this one left it: root's setup outputs and web server
    // configuration beside the database password, the web server's error log the service user's,
    // no logs' folder; and the database server's logs as a still earlier one left them, root's.
    // The next start, on a port below 1024 that root binds for the web server, serves the same
    // site: its administrator, page and database password, the logs handed over as they are (the
    // web server's moved into log/), root's leftovers gone.
    fs::remove_all(served.Run + "/log");
    for (const char* file : {"setup.html", "setup.log", "lighttpd.conf", "lighttpd.pid", "lighttpd-error.log"})
        std::ofstream(served.Run + "/" + file) << "left by the version before\n";
    ASSERT_EQ(chown((served.Run + "/lighttpd-error.log").c_str(), service, user->pw_gid), 0);
    const std::string db_password = Read_File(served.Run + "/db-password");
    const std::string install_log = served.Run + "/db/install.log", server_log = served.Run + "/db/server.log";
    const std::string installed = Read_File(install_log);
    for (const std::string& log : {install_log, server_log}) ASSERT_EQ(chown(log.c_str(), 0, 0), 0) << log;
    // A program of the site's user left running meanwhile, in a session of its own: the start
    // ends it first and says so.
    auto left = Run_As(served.User, "setsid sleep 120 </dev/null >/dev/null 2>&1 & echo $!", {});
    ASSERT_EQ(left.Exit_Status, 0) << left.Errors;
    Served_Site again(served, served.Run, {"KIVO_PORT=" + std::to_string(Free_Low_Port())});
    EXPECT_FALSE(Running(std::stoi(left.Body)));
    EXPECT_TRUE(Contains(Read_File(again.Log), "Ended 1 process(es) of the site user " + served.User +
                                                   " that an earlier start left running.\n"))
        << Read_File(again.Log);
    EXPECT_LT(again.Port, 1024);
    EXPECT_FALSE(again.Login().CP.empty()) << Read_File(again.Log);
    EXPECT_TRUE(Contains(again.Page("Home").Body, "<p>Kept across versions.</p>"));
    EXPECT_EQ(Read_File(served.Run + "/db-password"), db_password);
    for (const char* file : {"setup.html", "setup.log", "lighttpd.conf", "lighttpd.pid", "lighttpd-error.log"})
        EXPECT_FALSE(fs::exists(served.Run + "/" + file)) << file;
    EXPECT_EQ(Owner(served.Run + "/log"), service);
    // The web server's old error log goes on in log/, its lines kept.
    EXPECT_TRUE(Contains(Read_File(served.Run + "/log/lighttpd-error.log"), "left by the version before"));
    EXPECT_EQ(Owner(served.Run + "/log/lighttpd-error.log"), service);
    for (const std::string& log : {install_log, server_log}) EXPECT_EQ(Owner(log), service) << log;
    EXPECT_EQ(Read_File(install_log), installed);

    // The web server, the local mail server and its files are the service user's.
    pid_t web_server = Process_Holding({"lighttpd", served.Run + "/log/lighttpd.conf"});
    ASSERT_GT(web_server, 0);
    EXPECT_EQ(Uid_Line(Read_File("/proc/" + std::to_string(web_server) + "/status")), Uid_Line_Of(service));
    pid_t mail_server = Process_Holding({"aiosmtpd", served.Run + "/mail/Maildir"});
    ASSERT_GT(mail_server, 0);
    EXPECT_EQ(Uid_Line(Read_File("/proc/" + std::to_string(mail_server) + "/status")), Uid_Line_Of(service));
    for (const char* file : {"msmtprc", "sendmail", "server.log", "smtp-server", "Maildir", "Maildir/new"})
        EXPECT_EQ(Owner(served.Run + "/mail/" + file), service) << file;
    EXPECT_TRUE(Tree_State(outside.Folder) == before);
}

// Started as root, serve takes only a run folder of root's own, in folders that no other user may
// change (or whose sticky bit keeps each user to its own entries, as in /tmp): a run folder that
// the service user made, with links where root writes its own files; one given as that user's
// link to a folder of root's; one inside a folder of that user's. Each stops the start with one
// line naming it; root's files and folders are unchanged and nothing is made or started.
TEST(Serve, AsRootOnlyARunFolderOfRootsOwnIsServed) {
    if (geteuid() != 0) GTEST_SKIP() << "root's run folder is checked only when serve is started as root";
    const passwd* user = Prepared_Service_User();
    ASSERT_NE(user, nullptr);
    // In a sticky folder, as /tmp is, where the service user may make folders and links.
    const std::string folder = Make_Passable_Folder("kivo-serve-runs");
    fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
    const std::string site = Copy_Built_Site(folder);
    const Root_Only outside(folder + "/root-only");
    // A link at each name root once wrote in the run folder.
    const std::string made = folder + "/made", linked = folder + "/linked", inside = folder + "/users/run";
    auto planted = Run_As(Service_User,
                          "mkdir \"$1\" && for name in db-password setup.html setup.log lighttpd.conf lighttpd-error.log; "
                          "do ln -s \"$2\" \"$1/$name\"; done && ln -s \"$3\" \"$1/log\" && ln -s \"$3\" \"$4\" && "
                          "mkdir \"$5\"",
                          {made, outside.File, outside.Sub_Folder, linked, folder + "/users"});
    ASSERT_EQ(planted.Exit_Status, 0) << planted.Errors;
    const auto before = Tree_State(outside.Folder);
    const std::pair<std::string, std::string> cases[] = {
        {made, "Stopped: " + made + " belongs to the user " + Service_User},
        {linked, "Stopped: " + linked + " is a link"},
        {inside, "Stopped: " + folder + "/users belongs to the user " + Service_User},
    };
    for (const auto& [run, said] : cases) {
        SCOPED_TRACE(run);
        auto refused = Start_Refused(site, run, Free_Port(), folder);
        EXPECT_EQ(refused.Ran.Exit_Status, 1) << refused.Ran.Errors;
        EXPECT_TRUE(Contains(refused.Ran.Errors, said)) << refused.Ran.Errors;
        EXPECT_EQ(Lines_Beginning(refused.Ran.Errors, "Stopped: "), 1) << refused.Ran.Errors;
        EXPECT_TRUE(Tree_State(outside.Folder) == before);
        EXPECT_EQ(Processes_Naming(run), std::vector<pid_t>{});
    }
    EXPECT_FALSE(fs::exists(inside));
    EXPECT_FALSE(fs::exists(outside.Sub_Folder + "/db"));
    fs::remove_all(folder);
}

// Started by another user, serve stops with one line that says what to do where the folders it
// would build or serve in are root's after a start as root (a run folder, the checkout's build):
// no build tool's or chmod's own errors.
TEST(Serve, AnotherUserIsToldToServeFoldersOfItsOwn) {
    if (geteuid() != 0) GTEST_SKIP() << "the test starts serve as another user";
    const std::string folder = Make_Passable_Folder("kivo-serve-other");
    const std::string site = Copy_Built_Site(folder), run = folder + "/run", own = folder + "/own-run";
    // A run folder as a start as root leaves it, and one of the other user's own.
    fs::create_directories(run + "/db");
    fs::permissions(run, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directory(own);
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(chown(own.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    // The checkout's build, as the serve script finds it.
    const std::string checkout_build = std::string(KIVO_SOURCE_DIR) + "/build";
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {site, run, "Stopped: " + run + " belongs to root, not to you (nobody)"},
        {"", own, "Stopped: " + checkout_build + " belongs to root, not to you (nobody)"},
    };
    for (const auto& [served, run_folder, said] : cases) {
        SCOPED_TRACE(run_folder);
        if (served.empty() && !fs::exists(checkout_build)) continue;
        auto refused = Start_Refused(served, run_folder, Free_Port(), folder, As_User("nobody"));
        EXPECT_EQ(refused.Ran.Exit_Status, 1) << refused.Ran.Errors;
        EXPECT_TRUE(Contains(refused.Ran.Errors, said)) << refused.Ran.Errors;
        EXPECT_TRUE(Contains(refused.Ran.Errors, "or start as root.")) << refused.Ran.Errors;
        EXPECT_EQ(Lines_Beginning(refused.Ran.Body + refused.Ran.Errors, ""), 1) << refused.Ran.Body << refused.Ran.Errors;
    }
    EXPECT_EQ(fs::directory_iterator(own) == fs::directory_iterator(), true);
    fs::remove_all(folder);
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

// What the start as root passes on from the site's user to the terminal it was started in is
// printable text only, each line cut at a bound: no control of the terminal (C0 or C1, as a byte
// or as UTF-8), of the text's direction or of its format reaches it.
TEST(Serve, OnlyPrintableLinesReachRootsTerminal) {
    const std::string long_line(5000, 'x');
    const std::pair<std::string, std::string> cases[] = {
        {"plain text, café\n", "plain text, café\n"},
        {"\x1b[31mred\x1b[0m\x07\r\n", "[31mred[0m\n"},
        {"csi \x9b" "31m byte\n", "csi 31m byte\n"},
        {"csi \xc2\x9b" "31m UTF-8\n", "csi 31m UTF-8\n"},
        {"right \xe2\x80\xae" "to left \xe2\x81\xa6isolated\xe2\x81\xa9\n", "right to left isolated\n"},
        {"zero\xe2\x80\x8bwidth\xef\xbb\xbf line\xe2\x80\xa8separator\n", "zerowidth lineseparator\n"},
        {"a\tb\x7f\n", "a b\n"},
        {long_line + "\nnext\n", std::string(2000, 'x') + "\nnext\n"},
        {"no line end", "no line end\n"},
    };
    for (const auto& [written, shown] : cases) {
        SCOPED_TRACE(written.substr(0, 40));
        auto copied = Run_Command({std::string(KIVO_SOURCE_DIR) + "/site/tools/status-lines"}, "/", written);
        EXPECT_EQ(copied.Exit_Status, 0) << copied.Errors;
        EXPECT_EQ(copied.Body, shown);
    }
}

// A check of what a user keeps that follows links names the path that leads nowhere, whichever
// of those given it is.
TEST(Serve, ALinkThatLeadsNowhereIsNamed) {
    const std::string folder = Make_Passable_Folder("kivo-links");
    fs::create_directory(folder + "/kept");
    fs::create_symlink(folder + "/kept", folder + "/to-kept");
    fs::create_symlink(folder + "/gone", folder + "/to-gone");
    auto checked = Run_Command({"/bin/bash", "-c", ". \"$1\" && expect_own --links folder \"${@:2}\"", "bash",
                                std::string(KIVO_SOURCE_DIR) + "/site/tools/user-owned.sh", folder + "/kept",
                                folder + "/to-kept", folder + "/to-gone"},
                               "/");
    EXPECT_EQ(checked.Exit_Status, 1);
    EXPECT_EQ(Lines_Beginning(checked.Errors, "Stopped: " + folder + "/to-gone is a link that leads nowhere"), 1)
        << checked.Errors;
    fs::remove_all(folder);
}
