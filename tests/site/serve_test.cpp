// "./kivoforge serve" started as root, as an operator starts it: on a copy of the built site, with
// its own database server, mail server and port. The programs then run as the service user, and
// everything they write must be theirs: page files new and old, the temporary PHP scripts, the
// backups and the configuration file, each reached through the web server. All of it lies in the
// run folder, so that two run folders served from one copy are two sites.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "console.h"
#include "web_server.h"

using namespace kivo_test;
namespace fs = std::filesystem;

namespace {

const char* const Service_User = "kivoforge";
const char* const Serve_Password = "Served pw 7";
const char* const Second_Password = "Second admin 8";

// A copy of the built site as the build lays it out. The programs are hard links where the file
// system allows; the page files are copies of their own, since serve gives them to the service user.
std::string Copy_Built_Site(const std::string& folder) {
    std::string site = folder + "/site";
    fs::create_directories(site + "/cgi-bin");
    for (const auto& entry : fs::directory_iterator(Cgi_Bin())) {
        std::string name = entry.path().filename().string();
        if (name == "kivoaux.cgi" || !entry.is_regular_file()) continue;
        std::error_code linked;
        fs::create_hard_link(entry.path(), site + "/cgi-bin/" + name, linked);
        if (linked) fs::copy_file(entry.path(), site + "/cgi-bin/" + name);
    }
    for (const char* part : {"pages", "templates", "docs", "php-settings"})
        fs::copy(Build_Dir() + "/" + part, site + "/" + part, fs::copy_options::recursive);
    fs::copy_file(Build_Dir() + "/lighttpd.conf", site + "/lighttpd.conf");
    return site;
}

uid_t Owner(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 ? status.st_uid : static_cast<uid_t>(-1);
}

// The serve script of the checkout, running until the test ends.
struct Served_Site {
    std::string Folder, Site, Run, Files, Log;
    int Port = Free_Port();
    pid_t Pid = -1;
    bool Owns_Folder = true;

    // A copy of the built site, served with the administrator given.
    Served_Site() {
        std::string pattern = (fs::temp_directory_path() / "kivo-serve-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder for serve");
        Folder = pattern;
        // The service user passes through to the site, as it must through a checkout.
        fs::permissions(Folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        Site = Copy_Built_Site(Folder);
        Run = Folder + "/run";
        Files = Run + "/site";
        Start({"KIVO_ADMIN_USER=" + std::string(Admin_User), "KIVO_ADMIN_PASSWORD=" + std::string(Admin_Password)});
    }

    // The copy of an earlier serve served with a run folder, while that one runs or once it has
    // stopped, with the administrator given (none: the run folder's own, or one made up).
    Served_Site(const Served_Site& earlier, const std::string& run_folder,
                const std::vector<std::string>& administrator = {})
        : Folder(earlier.Folder), Site(earlier.Site), Run(run_folder), Files(run_folder + "/site"), Owns_Folder(false) {
        Start(administrator);
    }

    ~Served_Site() { Stop(); }

    // Ctrl-C stops the web server, the mail server and the database server.
    void Stop_Serving() {
        if (Pid > 0) {
            kill(Pid, SIGINT);
            int i = 0;
            while (waitpid(Pid, nullptr, WNOHANG) == 0 && i++ < 600)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            kill(-Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
        Pid = -1;
    }

  private:
    void Start(const std::vector<std::string>& administrator) {
        Log = Run + ".log";
        std::vector<std::string> env = {"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                                        "KIVO_SITE_ROOT=" + Site, "KIVO_RUN_DIR=" + Run,
                                        "KIVO_PORT=" + std::to_string(Port)};
        env.insert(env.end(), administrator.begin(), administrator.end());
        std::string script = std::string(KIVO_SOURCE_DIR) + "/kivoforge";
        Pid = fork();
        if (Pid == 0) {
            // A process group of its own, so that nothing it started outlives the test.
            setsid();
            int log = open(Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(log, 1);
            dup2(log, 2);
            std::vector<char*> vars;
            for (auto& v : env) vars.push_back(v.data());
            vars.push_back(nullptr);
            execle(script.c_str(), script.c_str(), "serve", static_cast<char*>(nullptr), vars.data());
            _exit(127);
        }
        // A first start makes the database server's data and loads the whole setup script. The
        // port counts only once serve has said it serves: on a busy machine another program may
        // have taken the port since it was found free.
        auto serving = [&] { return Contains(Read_File(Log), "Press Ctrl-C to stop.") && Loopback_Accepts(Port); };
        for (int i = 0; i < 1200 && !serving(); ++i) {
            if (waitpid(Pid, nullptr, WNOHANG) == Pid) {
                Pid = -1;
                Fail("serve ended: ");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        if (!serving()) Fail("serve did not start: ");
    }

    // A constructor that throws runs no destructor: what serve started and its folder go first.
    [[noreturn]] void Fail(const std::string& what) {
        std::string log = Read_File(Log);
        Stop();
        throw std::runtime_error(what + log);
    }

    void Stop() {
        Stop_Serving();
        std::error_code ignored;
        if (Owns_Folder) fs::remove_all(Folder, ignored);
    }

  public:
    std::string Referrer() const {
        return "Referer: http://127.0.0.1:" + std::to_string(Port) + "/cgi-bin/kivo00.cgi?STEP=1\r\n";
    }
    Http_Response Post(const std::string& program, const Form& fields) const {
        return Http_Post(Port, "/cgi-bin/" + program, Encode(fields), Referrer());
    }
    Admin_Pair Login(const std::string& password = Admin_Password) const {
        return Pair_From_Menu(Post("kivo00.cgi", Console_Login_Form(Admin_User, password)).Body);
    }
    // The page's text saved in the page editor.
    Http_Response Save_Page(const Admin_Pair& pair, const std::string& name, const std::string& text) const {
        return Post("kivo11.cgi", With_Pair(pair, {{"EDIT_SOURCE", "YES"},
                                                    {"PAGE", name},
                                                    {"SAVE_BACK", "Save and back"},
                                                    {"PAGE_SOURCE", text}}));
    }
    // A backup of the site's tables made on the database page.
    Http_Response Backup(const Admin_Pair& pair, const std::string& file) const {
        return Post("kivo03.cgi", With_Pair(pair, {{"MYSQL_TASK", "BACKUP_DB"}, {"BACKUP_DEST_FILE", file}, {"DO", "Do"}}));
    }
    Http_Response Page(const std::string& name) const { return Http_Get(Port, "/cgi-bin/kivo.cgi?page=" + name); }
    // Runs statements on the site's database as the database server's administrator.
    Cgi_Response Database(const std::string& statements) const {
        return Run_Command({"/usr/bin/mariadb", "--no-defaults", "--socket=" + Run + "/db/sock", "-uroot", "kivoforge",
                            "-e", statements},
                           Folder);
    }
};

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
