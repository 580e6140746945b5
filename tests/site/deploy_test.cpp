// The README's deploying steps, followed as written on a machine of the test's own making: its
// commands run with the test's folders in place of the README's, the database made by its
// statements on a database server of the test's own, and Apache run with the README's site
// configuration and modules inside a main configuration that stands in for Debian's. Then, through
// Apache: the setup page, a sign-up link and its mail, a backup, a PHP page and the console.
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
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "console.h"
#include "mail_server.h"
#include "web_server.h"

using namespace kivo_test;
namespace fs = std::filesystem;

namespace {

const char* const Web_User = "www-data";
const std::string Admin_Password_Typed = "Deployed admin 9";
// The database password as the README's statements give it.
const std::string Readme_Db_Password = "db-password";

// One fenced block of the README's deploying section: its kind ("sh", "sql", "apache") and its
// lines without the list's indentation.
struct Readme_Block {
    std::string Kind, Text;
};

std::vector<Readme_Block> Deploying_Blocks() {
    std::string readme = Read_File(std::string(KIVO_SOURCE_DIR) + "/README.md");
    std::size_t start = readme.find("\n## Deploying elsewhere\n");
    if (start == std::string::npos) throw std::runtime_error("the README has no deploying section");
    std::size_t end = readme.find("\n## ", start + 1);
    std::istringstream lines(readme.substr(start, end - start));
    std::vector<Readme_Block> blocks;
    std::string line, indent;
    bool inside = false;
    while (std::getline(lines, line)) {
        std::size_t fence = line.find("```");
        if (fence != std::string::npos && line.find_first_not_of(' ') == fence) {
            if (!inside) {
                indent = line.substr(0, fence);
                blocks.push_back({line.substr(fence + 3), ""});
            }
            inside = !inside;
            continue;
        }
        if (inside) blocks.back().Text += (line.rfind(indent, 0) == 0 ? line.substr(indent.size()) : line) + "\n";
    }
    return blocks;
}

// Runs a shell command line as root in the folder, with standard input given.
Cgi_Response Shell(const std::string& command, const std::string& folder, const std::string& input = "") {
    return Run_Command({"/bin/bash", "-e", "-c", "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin\n" + command},
                       folder, input);
}

struct Deployed_Site {
    std::string Root, Programs, Data, Socket, Web_Log;
    int Port = Free_Port();
    pid_t Db_Pid = -1, Web_Pid = -1;
    Mail_Server Mail;

    Deployed_Site() {
        // The web server's user passes through to the site's folders, as on a machine.
        Root = Make_Passable_Folder("kivo-deploy");
        Programs = Root + "/srv/kivoforge";
        Data = Root + "/var/lib/kivoforge";
        fs::create_directories(Root + "/srv");
        fs::create_directories(Root + "/var/lib");
        fs::create_directories(Root + "/log");
        fs::create_directories(Root + "/run");
        Web_Log = Root + "/log/kivoforge-error.log";
    }

    ~Deployed_Site() {
        for (pid_t pid : {Web_Pid, Db_Pid}) {
            if (pid <= 0) continue;
            kill(-pid, SIGTERM);
            for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(Root, ignored);
    }

    std::string Url(const std::string& path = "") const { return "http://127.0.0.1:" + std::to_string(Port) + path; }

    // The README's words for this machine: its folders, its address and its database socket.
    std::string Placed(std::string text) const {
        text = Replace_All(text, "/srv/kivoforge", Programs);
        text = Replace_All(text, "/var/lib/kivoforge", Data);
        text = Replace_All(text, "https://www.example.com", Url());
        text = Replace_All(text, "www.example.com", "127.0.0.1");
        text = Replace_All(text, "*:80", "127.0.0.1:" + std::to_string(Port));
        text = Replace_All(text, "#SetEnv MYSQL_UNIX_PORT /run/mysqld/mysqld.sock", "SetEnv MYSQL_UNIX_PORT " + Socket);
        text = Replace_All(text, "#export MYSQL_UNIX_PORT=/run/mysqld/mysqld.sock", "export MYSQL_UNIX_PORT=" + Socket);
        return text;
    }

    // A process group of its own, so that nothing it starts outlives the test.
    static pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log) {
        pid_t pid = fork();
        if (pid == 0) {
            setsid();
            int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            dup2(out, 1);
            dup2(out, 2);
            Exec_Program(argv, env);
        }
        return pid;
    }

    // A database server as Debian's package sets one up (its character set too), reached through
    // a socket of its own; root logs in through the socket.
    void Start_Database() {
        std::string folder = Root + "/db";
        fs::create_directories(folder + "/tmp");
        fs::permissions(folder, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
        Socket = folder + "/sock";
        auto made = Run_Command({"/usr/bin/mariadb-install-db", "--no-defaults", "--datadir=" + folder + "/data",
                                 "--auth-root-authentication-method=socket", "--skip-test-db", "--user=root",
                                 "--tmpdir=" + folder + "/tmp"},
                                folder);
        ASSERT_EQ(made.Exit_Status, 0) << made.Body << made.Errors;
        Db_Pid = Start({"/usr/sbin/mariadbd", "--no-defaults", "--datadir=" + folder + "/data", "--socket=" + Socket,
                        "--tmpdir=" + folder + "/tmp", "--skip-networking", "--user=root", "--skip-log-bin",
                        "--character-set-server=utf8mb4", "--collation-server=utf8mb4_general_ci",
                        "--pid-file=" + folder + "/pid"},
                       {"PATH=/usr/sbin:/usr/bin:/bin"}, folder + "/server.log");
        for (int i = 0; i < 600 && Root_Client("SELECT 1").Exit_Status != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(Root_Client("SELECT 1").Exit_Status, 0) << Read_File(folder + "/server.log");
    }

    Cgi_Response Root_Client(const std::string& statements, const std::string& database = "") const {
        std::vector<std::string> argv = {"/usr/bin/mariadb", "--no-defaults", "--socket=" + Socket, "-uroot"};
        if (!database.empty()) argv.push_back(database);
        return Run_Command(argv, Root, statements);
    }

    // Apache as Debian's apache2.conf starts it, with the modules Debian turns on and those the
    // README names, and the README's site configuration.
    void Start_Web_Server(const std::vector<std::string>& readme_modules, const std::string& site_config) {
        std::string modules;
        std::vector<std::string> names = {"mpm_event", "authz_core", "authz_host", "alias", "dir",    "env",
                                          "mime",      "setenvif",   "filter",     "deflate"};
        names.insert(names.end(), readme_modules.begin(), readme_modules.end());
        for (const auto& name : names)
            modules += "LoadModule " + name + "_module /usr/lib/apache2/modules/mod_" + name + ".so\n";
        std::ofstream(Root + "/kivoforge.conf") << site_config;
        std::string main = "ServerRoot " + Root + "\nMutex file:" + Root + "/run default\nPidFile " + Root +
                           "/run/apache2.pid\nListen 127.0.0.1:" + std::to_string(Port) + "\nUser " + Web_User +
                           "\nGroup " + Web_User + "\nErrorLog " + Root + "/log/error.log\nLogLevel warn\n" + modules +
                           "TypesConfig /etc/mime.types\nDirectoryIndex index.html\n"
                           // Debian's compression of the usual text types (its deflate.conf).
                           "AddOutputFilterByType DEFLATE text/html text/plain text/xml text/css text/javascript\n"
                           "<IfModule cgid_module>\n    ScriptSock " + Root + "/run/cgisock\n</IfModule>\n"
                           "<Directory />\n    Options FollowSymLinks\n    AllowOverride None\n    Require all denied\n"
                           "</Directory>\nInclude " + Root + "/kivoforge.conf\n";
        std::ofstream(Root + "/apache2.conf") << main;
        Web_Pid = Start({"/usr/sbin/apache2", "-f", Root + "/apache2.conf", "-DFOREGROUND"},
                        {"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", "APACHE_LOG_DIR=" + Root + "/log"},
                        Root + "/log/apache2.out");
        for (int i = 0; i < 300 && !Loopback_Accepts(Port); ++i) {
            if (waitpid(Web_Pid, nullptr, WNOHANG) == Web_Pid) {
                Web_Pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(Loopback_Accepts(Port)) << Read_File(Root + "/log/apache2.out") << Read_File(Root + "/log/error.log");
    }

    // The site's mail peer, usable by the web server's user as a mail program of the machine is.
    void Hand_Mail_To_Web_User() const {
        const passwd* user = getpwnam(Web_User);
        ASSERT_NE(user, nullptr);
        for (const auto& path : {Mail.Folder, Mail.Folder + "/msmtprc", Mail.Sendmail})
            ASSERT_EQ(chown(path.c_str(), user->pw_uid, user->pw_gid), 0) << path;
    }

    // Follows the redirects of the site from the address to the page they end on; gives that
    // page's name (or the last address when it is no page of the front controller).
    std::string Walk(std::string path, const std::string& body = "") const {
        Http_Response response = body.empty() ? Http_Get(Port, path)
                                              : Http_Post(Port, path, body, "Sec-Fetch-Site: same-origin\r\n");
        for (int hops = 0; response.Status == 302 && hops < 10; ++hops) {
            std::string location = response.Headers.at("location");
            if (location.rfind(Url(), 0) == 0) path = location.substr(Url().size());
            else if (location.rfind("/", 0) == 0) path = location;
            else if (location.find("://") == std::string::npos) path = "/cgi-bin/" + location;
            else return location;
            response = Http_Get(Port, path);
        }
        std::smatch page;
        if (response.Status == 200 && std::regex_search(path, page, std::regex("page=([A-Za-z_]+)"))) return page[1];
        return path + " (" + std::to_string(response.Status) + ")";
    }

    std::string Console_Referrer() const { return "Referer: " + Url("/cgi-bin/kivo00.cgi?STEP=1") + "\r\n"; }
    Http_Response Console_Post(const std::string& program, const Form& fields) const {
        return Http_Post(Port, "/cgi-bin/" + program, Encode(fields), Console_Referrer() + "Sec-Fetch-Site: same-origin\r\n");
    }
};

uid_t Owner(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 ? status.st_uid : static_cast<uid_t>(-1);
}

}  // namespace

TEST(Deploy, TheReadmeStepsAsWrittenOnApache) {
    if (geteuid() != 0) GTEST_SKIP() << "the steps are an administrator's, as root";
    if (!fs::exists("/usr/sbin/apache2")) GTEST_SKIP() << "Debian's apache2-bin is not installed";
    Deployed_Site site;
    const passwd* web_user = getpwnam(Web_User);
    ASSERT_NE(web_user, nullptr);
    site.Start_Database();
    site.Hand_Mail_To_Web_User();
    // The checkout's build, where the README's commands run.
    std::string checkout = site.Root + "/checkout";
    fs::create_directories(checkout);
    fs::create_directory_symlink(Build_Dir(), checkout + "/build");

    std::vector<Readme_Block> blocks = Deploying_Blocks();
    std::vector<std::string> modules;
    std::string site_config, sendmail_statement, administrator_line;
    bool built = false, copied = false, configured = false, database_made = false, enabled = false;
    for (const auto& block : blocks) {
        const std::string& text = block.Text;
        SCOPED_TRACE(block.Kind + " block:\n" + text);
        if (block.Kind == "sh" && Contains(text, "./kivoforge build")) {
            // Done before the test: the build it leaves is the checkout's.
            built = true;
        } else if (block.Kind == "sh" && Contains(text, "apt-get install")) {
            // The packages the README names are the machine's; apache2-bin brings Apache's programs.
            for (const char* program : {"/usr/sbin/mariadbd", "/usr/bin/mariadb", "/usr/lib/cgi-bin/php"})
                EXPECT_TRUE(fs::exists(program)) << program;
        } else if (block.Kind == "sh" && Contains(text, "cp -R build/")) {
            auto ran = Shell(site.Placed(text), checkout);
            ASSERT_EQ(ran.Exit_Status, 0) << ran.Body << ran.Errors;
            copied = true;
        } else if (block.Kind == "sh" && Contains(text, "a2enmod")) {
            std::istringstream words(text.substr(text.find("a2enmod") + 7));
            for (std::string word; words >> word;) modules.push_back(word);
        } else if (block.Kind == "apache") {
            site_config = site.Placed(text);
        } else if (block.Kind == "sh" && Contains(text, "a2ensite")) {
            // The test's main configuration includes the site's.
            enabled = true;
        } else if (block.Kind == "sql" && Contains(text, "CREATE DATABASE")) {
            auto made = site.Root_Client(text);
            ASSERT_EQ(made.Exit_Status, 0) << made.Errors;
            database_made = true;
        } else if (block.Kind == "sh" && Contains(text, "kivoconfig")) {
            // Line by line, as typed: the lines that set the shell's folder, mask and variables go
            // before each command; a command that reads a password gets it on its standard input.
            std::istringstream lines(site.Placed(text));
            std::string state;
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind("cd ", 0) == 0 || line.rfind("umask ", 0) == 0 || line.rfind("export ", 0) == 0) {
                    state += line + "\n";
                    continue;
                }
                std::string input = Contains(line, "--administrator") ? Admin_Password_Typed + "\n"
                                    : Contains(line, "--database-login") ? Readme_Db_Password + "\n"
                                                                         : "";
                auto ran = Shell(state + line, site.Root, input);
                ASSERT_EQ(ran.Exit_Status, 0) << line << "\n" << ran.Body << ran.Errors;
                if (Contains(line, "--administrator")) administrator_line = state + line;
            }
            configured = true;
        } else if (block.Kind == "sql" && Contains(text, "Sendmail_Path")) {
            sendmail_statement = text;
        } else {
            ADD_FAILURE() << "a step of the README that this test does not follow";
        }
    }
    ASSERT_TRUE(built && copied && database_made && !modules.empty() && !site_config.empty() && enabled && configured &&
                !sendmail_statement.empty());
    EXPECT_EQ(modules, (std::vector<std::string>{"cgid", "actions", "headers"}));

    // What the programs write is the web server's user's alone; the configuration file is private.
    for (const std::string& path : {site.Data, site.Data + "/kivoaux.cgi", site.Data + "/templates", site.Data + "/backup",
                                    site.Data + "/php-temp"})
        EXPECT_EQ(Owner(path), web_user->pw_uid) << path;
    struct stat config_status;
    ASSERT_EQ(stat((site.Data + "/kivoaux.cgi").c_str(), &config_status), 0);
    EXPECT_EQ(config_status.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(site.Programs + "/cgi-bin/kivoaux.cgi"));

    site.Start_Web_Server(modules, site_config);

    // The setup page runs the setup script; the site's addresses are the one kivoconfig was given.
    auto setup = Http_Get(site.Port, "/cgi-bin/kivosetup.cgi");
    ASSERT_TRUE(Contains(setup.Body, "Setup Done!")) << setup.Body << Read_File(site.Web_Log);
    EXPECT_EQ(site.Root_Client("SELECT Opt,Val FROM KIVO_Default_Config WHERE Val LIKE 'http%' ORDER BY Opt", "kivoforge").Body,
              "Opt\tVal\n"
              "kivo.cgi_Alias\t" + site.Url("/cgi-bin/kivo.cgi") + "\n"
              "Kivoforge_Docs_URL\t" + site.Url("/docs") + "\n"
              "Kivoforge_Pages_URL\t" + site.Url("/pages") + "\n"
              "PHP_Temp_URL\t" + site.Url("/php-temp") + "\n"
              "Site_URL\t" + site.Url() + "\n");

    // The console, entered with the administrator of kivoconfig; its help page leads to the guide.
    Admin_Pair pair = Pair_From_Menu(site.Console_Post("kivo00.cgi", Console_Login_Form("admin", Admin_Password_Typed)).Body);
    ASSERT_FALSE(pair.CP.empty()) << Read_File(site.Web_Log);
    auto help = Http_Get(site.Port, "/cgi-bin/kivo16.cgi?CP=" + pair.CP + "&VC=" + pair.VC, site.Console_Referrer());
    EXPECT_TRUE(Contains(help.Body, "href=\"" + site.Url("/docs/index.html") + "\"")) << help.Body;
    for (const char* guide : {"/docs/index.html", "/docs/site-rules.html", "/docs/docs.css"})
        EXPECT_EQ(Http_Get(site.Port, guide).Status, 200) << guide;

    // Before the site has a mail program, a visitor who asks for the sign-up link goes on as after
    // a mail, and the web server's error log says that it did not go out.
    ASSERT_EQ(site.Root_Client("UPDATE KIVO_Default_Config SET Val='/nonexistent/sendmail' WHERE Opt='Sendmail_Path'",
                               "kivoforge").Exit_Status, 0);
    EXPECT_EQ(site.Walk("/cgi-bin/kivosignup.cgi", "op=1&ut=0&E_Mail=early%40example.com"), "EMail_Verification_Code_Sent");
    // Apache's CGI daemon writes what the programs say into the server's main error log, where
    // the README sends the operator, and not into the site's own.
    const std::string not_sent = "kivomsg.cgi: default message 0 not sent: no mail program at that path";
    std::string main_log = Read_File(site.Root + "/log/error.log");
    EXPECT_TRUE(Contains(main_log, not_sent)) << main_log;
    EXPECT_FALSE(Contains(Read_File(site.Web_Log), not_sent));

    // The mail program set on the console's MySQL admin page, as the README says.
    std::string statement = Replace_All(sendmail_statement, "/usr/sbin/sendmail", site.Mail.Sendmail);
    while (!statement.empty() && (statement.back() == '\n' || statement.back() == ';')) statement.pop_back();
    auto set = site.Console_Post("kivo03.cgi", With_Pair(pair, {{"MYSQL_TASK", "QUERY_ENTRY"},
                                                                {"MYSQL_QUERY", statement},
                                                                {"ENTER", "Enter"}}));
    EXPECT_TRUE(Contains(set.Body, "O.K.")) << set.Body;

    // A visitor asks for the sign-up link: it reaches his address and leads back to the site's form.
    EXPECT_EQ(site.Walk("/cgi-bin/kivosignup.cgi?op=0&ut=0"), "Get_EMail_To_Verify");
    EXPECT_EQ(site.Walk("/cgi-bin/kivosignup.cgi", "op=1&ut=0&E_Mail=new%40example.com"), "EMail_Verification_Code_Sent");
    auto mails = site.Mail.Wait_For(1);
    ASSERT_EQ(mails.size(), 1u) << Read_File(site.Web_Log);
    EXPECT_EQ(mails[0].Header("To"), "new@example.com");
    std::smatch link;
    ASSERT_TRUE(std::regex_search(mails[0].Body, link, std::regex("href=\"([^\"]+)\""))) << mails[0].Body;
    std::string address = std::regex_replace(link[1].str(), std::regex("&amp;"), "&");
    ASSERT_EQ(address.rfind(site.Url("/cgi-bin/kivosignup.cgi?op=2&"), 0), 0u) << address;
    EXPECT_EQ(site.Walk(address.substr(site.Url().size())), "User_Signup_Form");

    // A backup lands in the site's own folder as the web server's user's file.
    auto backup = site.Console_Post("kivo03.cgi", With_Pair(pair, {{"MYSQL_TASK", "BACKUP_DB"},
                                                                   {"BACKUP_DEST_FILE", "deployed.sql"},
                                                                   {"DO", "Do"}}));
    EXPECT_TRUE(Contains(backup.Body, "Backup done.")) << backup.Body << Read_File(site.Web_Log);
    EXPECT_EQ(Owner(site.Data + "/backup/deployed.sql"), web_user->pw_uid);

    // A PHP page: its temporary script is written in the site's folder and run by php-cgi, with
    // the site's settings and the protective headers once.
    auto added = site.Console_Post("kivo11.cgi", With_Pair(pair, {{"ADD_PAGE", "YES"},
                                                                  {"PAGE_NAME", "Deployed_Php"},
                                                                  {"PAGE_LOCATION", "../templates/Deployed_Php.html"},
                                                                  {"LOGIN_REQUIREMENT", "0"}}));
    EXPECT_EQ(added.Status, 200);
    auto saved = site.Console_Post("kivo11.cgi",
                                   With_Pair(pair, {{"EDIT_SOURCE", "YES"},
                                                    {"PAGE", "Deployed_Php"},
                                                    {"SAVE_BACK", "Save and back"},
                                                    {"PAGE_SOURCE", "<!--^KIVO_PHP^-->\n<?php echo 6 * 7, ' from PHP ', "
                                                                    "ini_get('default_charset'); ?>\n"}}));
    EXPECT_TRUE(Contains(saved.Body, "Pages at database:")) << saved.Body;
    auto page = Http_Get(site.Port, "/cgi-bin/kivo.cgi?page=Deployed_Php");
    std::string location = page.Headers["location"];
    ASSERT_EQ(location.rfind(site.Url("/php-temp/"), 0), 0u) << location << page.Body;
    auto php = Http_Get(site.Port, location.substr(site.Url().size()));
    EXPECT_EQ(php.Status, 200);
    EXPECT_TRUE(Contains(php.Body, "42 from PHP windows-1252")) << php.Body;

    // Every answer carries the protective headers once: the programs' (a page, a redirect), the PHP
    // page's (a script runs only once: its answer is the one above) and the web server's own, its
    // refusals and "not found" answers among the programs too.
    struct Answer {
        std::string Path;
        int Status;
        Http_Response Response;
    };
    std::vector<Answer> answers = {{"/cgi-bin/kivo.cgi?page=Deployed_Php", 302, page}, {location, 200, php}};
    for (const auto& [path, status] : {std::pair{"/cgi-bin/kivo.cgi?page=Home", 200}, std::pair{"/pages/index.html", 200},
                                       std::pair{"/docs/index.html", 200}, std::pair{"/cgi-bin/kivo.sql", 403},
                                       std::pair{"/cgi-bin/kivoaux.cgi", 403}, std::pair{"/php-temp/kivo.txt", 403},
                                       std::pair{"/cgi-bin/nothing.cgi", 404}, std::pair{"/pages/nothing.html", 404}})
        answers.push_back({path, status, Http_Get(site.Port, path)});
    for (auto& answer : answers) {
        EXPECT_EQ(answer.Response.Status, answer.Status) << answer.Path;
        for (const auto& [header, value] : {std::pair{"x-frame-options", "SAMEORIGIN"}, std::pair{"x-content-type-options", "nosniff"},
                                            std::pair{"referrer-policy", "same-origin"}}) {
            EXPECT_EQ(answer.Response.Header_Lines[header], 1) << answer.Path << " " << header;
            EXPECT_EQ(answer.Response.Headers[header], value) << answer.Path << " " << header;
        }
    }

    // Nothing private is served: the data files beside the programs, php-cgi on its own, and the
    // site's own folder but its PHP scripts.
    for (const char* path : {"/cgi-bin/kivo.sql", "/cgi-bin/kivotndig.cgi", "/cgi-bin/kivoconfig", "/cgi-bin/kivoaux.cgi",
                             "/kivo-php-cgi/php-temp/x.php", "/php-temp/../kivoaux.cgi", "/php-temp/"})
        EXPECT_GE(Http_Get(site.Port, path).Status, 400) << path;
    // The administrator's door held past its day's limit: the README's line that set his password,
    // run again as written with a new one, lifts the hold for a new browser.
    ASSERT_EQ(site.Root_Client(Hold_Administrator_Door(), "kivoforge").Exit_Status, 0);
    EXPECT_TRUE(Contains(site.Console_Post("kivo00.cgi", Console_Login_Form("admin", Admin_Password_Typed)).Body,
                         "Too many failed logins from many addresses"));
    auto lifted = Shell(administrator_line, site.Root, "Deployed admin 10\n");
    EXPECT_EQ(lifted.Exit_Status, 0) << administrator_line << "\n" << lifted.Body << lifted.Errors;
    EXPECT_TRUE(Contains(lifted.Body, "The failed logins at the administrator's door are cleared.")) << lifted.Body;
    EXPECT_FALSE(Pair_From_Menu(site.Console_Post("kivo00.cgi", Console_Login_Form("admin", "Deployed admin 10")).Body)
                     .CP.empty());
}
