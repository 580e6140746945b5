// "./kivoforge serve" of the checkout on a copy of the built site, with servers of its own, as an
// operator starts it: for the tests of what serve does.
#pragma once
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "console.h"
#include "web_server.h"

namespace kivo_test {

namespace fs = std::filesystem;

// A copy of the built site as the build lays it out. The programs are hard links where the file
// system allows; the page files are copies of their own, since serve gives them to the service user.
inline std::string Copy_Built_Site(const std::string& folder) {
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

// The user that the benchmark runs its servers and programs as when started as root, and every
// run folder's site ran as before each got a user of its own.
inline const char* const Service_User = "kivoforge";

// The name of a run folder's own user.
inline bool Is_Own_Site_User(const std::string& user) {
    return user.size() == 26 && user.rfind("kivoforge-", 0) == 0 &&
           user.find_first_not_of("0123456789abcdef", 10) == std::string::npos;
}

// A checkout of its own: the serve script and its tools, in the folder (which its site's user
// may pass through), for a start that serves the checkout's own run folder.
inline std::string Copy_Checkout(const std::string& folder) {
    std::string checkout = folder + "/checkout";
    fs::create_directories(checkout + "/site");
    fs::copy_file(std::string(KIVO_SOURCE_DIR) + "/kivoforge", checkout + "/kivoforge");
    fs::copy(std::string(KIVO_SOURCE_DIR) + "/site/tools", checkout + "/site/tools", fs::copy_options::recursive);
    return checkout;
}

// The command prefix that runs a program as the user: out of the test's terminal session first,
// then as that user, as the scripts hand over.
inline std::vector<std::string> As_User(const std::string& user) {
    return {"/usr/bin/setsid", "-w", "/usr/sbin/runuser", "-u", user, "--"};
}

// The fields of /proc/<pid>/stat past the command's name: state first, then parent, group,
// session, terminal.
inline std::vector<std::string> Stat_Fields(const std::string& stat) {
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::vector<std::string> found;
    for (std::string field; fields >> field;) found.push_back(field);
    return found;
}
inline pid_t Parent_Of(const std::string& stat) {
    auto fields = Stat_Fields(stat);
    return fields.size() > 1 ? std::stoi(fields[1]) : -1;
}

// The running processes for which the test, given the pid and its stat line, holds: a process runs
// while any of its threads does.
template <typename Test>
std::vector<pid_t> Processes_Where(Test test) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat = Read_File(entry.path().string() + "/stat");
        if (stat.empty() || Stat_Fields(stat).empty()) continue;
        // A process whose main thread has ended runs on in its other threads.
        bool runs = Stat_Fields(stat)[0] != "Z";
        std::error_code gone;
        for (const auto& task : fs::directory_iterator(entry.path() / "task", gone)) {
            auto fields = Stat_Fields(Read_File(task.path().string() + "/stat"));
            runs = runs || (!fields.empty() && fields[0] != "Z");
        }
        if (!runs) continue;
        if (test(std::stoi(name), stat)) found.push_back(std::stoi(name));
    }
    return found;
}

// The running processes whose command line holds the text: a run folder's servers name it.
inline std::vector<pid_t> Processes_Naming(const std::string& text) {
    return Processes_Where([&](pid_t pid, const std::string&) {
        return Contains(Read_File("/proc/" + std::to_string(pid) + "/cmdline"), text);
    });
}

// A port below 1024 of 127.0.0.1 that nothing listens on now (only root may bind one).
inline int Free_Low_Port() {
    for (int port = 1023; port > 600; --port) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (free) return port;
    }
    throw std::runtime_error("no port below 1024 is free");
}

// The service user, made as the scripts make it at their first start as root; null when it
// cannot be.
inline const passwd* Prepared_Service_User() {
    Run_Command({"/usr/bin/env", "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "/bin/bash", "-c", ". \"$1\" && make_service_user", "bash",
                 std::string(KIVO_SOURCE_DIR) + "/site/tools/root-side.sh"},
                "/");
    return getpwnam(Service_User);
}

// The database client, as the administrator of a server that serve or the benchmark started, on
// its socket: under root, the user that runs the server, logged in as its own account of the
// server (root connects through no path of that user's folder); else the caller, as the server's
// root.
inline Cgi_Response Run_Database_Client(const std::string& socket, const std::vector<std::string>& arguments,
                                        const std::string& folder, const std::string& user = Service_User) {
    std::vector<std::string> argv = {"/usr/bin/mariadb", "--no-defaults", "--socket=" + socket, "-uroot"};
    if (geteuid() == 0) {
        argv.back() = "-u" + user;
        auto prefix = As_User(user);
        argv.insert(argv.begin(), prefix.begin(), prefix.end());
    }
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Run_Command(argv, folder);
}

// The "Uid:" line of a process's status: its real, effective, saved and file system user.
inline std::string Uid_Line(const std::string& status) {
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Uid:", 0) == 0) return line;
    return "";
}

inline std::string Uid_Line_Of(uid_t user) {
    std::string id = std::to_string(user);
    return "Uid:\t" + id + "\t" + id + "\t" + id + "\t" + id;
}

// The folder and everything in it, each entry by its owner, group, mode and (a file) content: the
// same before and after a start that must change none of it.
inline std::map<std::string, std::string> Tree_State(const std::string& folder) {
    std::map<std::string, std::string> state;
    auto note = [&](const fs::path& path) {
        struct stat status;
        if (lstat(path.c_str(), &status) != 0) return;
        std::string& entry = state[path.string()];
        entry = std::to_string(status.st_uid) + ":" + std::to_string(status.st_gid) + " " +
                std::to_string(status.st_mode);
        if (S_ISREG(status.st_mode)) entry += " " + Read_File(path.string());
    };
    note(folder);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) note(entry.path());
    return state;
}

// A shell command run as the user, its arguments as $1 and on.
inline Cgi_Response Run_As(const std::string& user, const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> argv = As_User(user);
    argv.insert(argv.end(), {"/bin/sh", "-c", script, "sh"});
    argv.insert(argv.end(), args.begin(), args.end());
    return Run_Command(argv, "/");
}

// A new terminal: its master side, its other side named by ptsname.
inline int Open_Terminal() {
    int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0)
        throw std::runtime_error("no terminal could be opened");
    return terminal;
}

// The serve script of the checkout, running until the test ends.
struct Served_Site {
    std::string Folder, Site, Run, Files, Log;
    // The checkout whose serve script starts it: this one's, unless a copy of its own.
    std::string Checkout = KIVO_SOURCE_DIR;
    // The user that runs the site's servers and programs: as root, the run folder's own.
    std::string User;
    std::string Host = "127.0.0.1";  // KIVO_HOST when the start names it
    int Port = Free_Port();
    pid_t Pid = -1;
    bool Owns_Folder = true;
    // The terminal serve runs in (its master side), when it is started in one.
    int Terminal = -1;

    // A copy of the built site, served with the administrator given and the variables named;
    // `terminal`: the master side of a terminal (Open_Terminal) that serve is started in, as an
    // operator starts it, kept by the site from then on.
    explicit Served_Site(int terminal = -1, const std::vector<std::string>& variables = {}) : Terminal(terminal) {
        // The service user passes through to the site, as it must through a checkout.
        Folder = Make_Passable_Folder("kivo-serve");
        Site = Copy_Built_Site(Folder);
        Run = Folder + "/run";
        Files = Run + "/site";
        std::vector<std::string> given = {"KIVO_ADMIN_USER=" + std::string(Admin_User),
                                          "KIVO_ADMIN_PASSWORD=" + std::string(Admin_Password)};
        given.insert(given.end(), variables.begin(), variables.end());
        Start(given);
    }

    // A copy of the built site served by a checkout of its own, from the checkout's own run
    // folder (no KIVO_RUN_DIR), in the terminal given as above.
    struct Own_Checkout {};
    Served_Site(Own_Checkout, int terminal) : Terminal(terminal) {
        Folder = Make_Passable_Folder("kivo-serve");
        Site = Copy_Built_Site(Folder);
        Checkout = Copy_Checkout(Folder);
        Run = Checkout + "/run";
        Files = Run + "/site";
        Start({"KIVO_ADMIN_USER=" + std::string(Admin_User), "KIVO_ADMIN_PASSWORD=" + std::string(Admin_Password)});
    }

    // The copy of an earlier serve served with a run folder, while that one runs or once it has
    // stopped, with the administrator (none: the run folder's own, or one made up) and the address
    // given.
    Served_Site(const Served_Site& earlier, const std::string& run_folder,
                const std::vector<std::string>& administrator = {})
        : Folder(earlier.Folder), Site(earlier.Site), Run(run_folder), Files(run_folder + "/site"),
          Checkout(earlier.Checkout), Owns_Folder(false) {
        Start(administrator);
    }

    ~Served_Site() { Stop(); }

    // The process serve handed the site over to: its child that runs as another user (-1: none).
    pid_t Handed_Over() const {
        if (Pid <= 0) return -1;
        for (pid_t pid : Processes_Where([&](pid_t, const std::string& stat) { return Parent_Of(stat) == Pid; })) {
            struct stat status;
            if (stat(("/proc/" + std::to_string(pid)).c_str(), &status) == 0 && status.st_uid != 0) return pid;
        }
        return -1;
    }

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
                                        "KIVO_SITE_ROOT=" + Site, "KIVO_PORT=" + std::to_string(Port)};
        for (const auto& v : administrator) {
            if (v.rfind("KIVO_HOST=", 0) == 0) Host = v.substr(10);
            if (v.rfind("KIVO_PORT=", 0) == 0) Port = std::stoi(v.substr(10));
            else env.push_back(v);
        }
        env[2] = "KIVO_PORT=" + std::to_string(Port);
        if (Run != Checkout + "/run") env.push_back("KIVO_RUN_DIR=" + Run);
        std::string script = Checkout + "/kivoforge";
        std::string terminal = Terminal >= 0 ? ptsname(Terminal) : "";
        Pid = fork();
        if (Pid == 0) {
            // A process group of its own, so that nothing it started outlives the test.
            setsid();
            if (!terminal.empty()) {
                // Opened first by the new session's leader: its controlling terminal.
                int own = open(terminal.c_str(), O_RDWR);
                ioctl(own, TIOCSCTTY, 0);
                dup2(own, 0);
                close(Terminal);
            }
            int log = open(Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(log, 1);
            dup2(log, 2);
            Exec_Program({script, "serve"}, env);
        }
        // A first start makes the database server's data and loads the whole setup script. The
        // port counts only once serve has said it serves: on a busy machine another program may
        // have taken the port since it was found free.
        auto serving = [&] { return Contains(Read_File(Log), "Press Ctrl-C to stop.") && Loopback_Accepts(Port, Host); };
        for (int i = 0; i < 1200 && !serving(); ++i) {
            if (waitpid(Pid, nullptr, WNOHANG) == Pid) {
                Pid = -1;
                Fail("serve ended: ");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        if (!serving()) Fail("serve did not start: ");
        User = geteuid() == 0 ? Recorded_User(Run) : "";
    }

    // The site's user that a run folder served as root records.
    static std::string Recorded_User(const std::string& run) {
        std::string user = Read_File(run + "/site-user");
        return user.substr(0, user.find('\n'));
    }

    // A constructor that throws runs no destructor: what serve started and its folder go first.
    [[noreturn]] void Fail(const std::string& what) {
        std::string log = Read_File(Log);
        Stop();
        throw std::runtime_error(what + log);
    }

    void Stop() {
        Stop_Serving();
        if (Terminal >= 0) close(Terminal);
        Terminal = -1;
        if (!Owns_Folder) return;
        // The users made for the run folders served from this one's folder go with it.
        std::vector<std::string> users;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(Folder, ignored))
            for (const std::string& run : {entry.path().string(), entry.path().string() + "/run"})
                if (std::string user = Recorded_User(run); !user.empty() && user != Service_User) users.push_back(user);
        fs::remove_all(Folder, ignored);
        for (const std::string& user : users) Run_Command({"/usr/sbin/userdel", user}, "/");
    }

  public:
    // The site's address, as a browser opens it.
    std::string Url() const { return "http://" + Host + ":" + std::to_string(Port); }
    std::string Referrer() const {
        return "Referer: http://127.0.0.1:" + std::to_string(Port) + "/cgi-bin/kivo00.cgi?STEP=1\r\n";
    }
    // As the console's own forms post.
    Http_Response Post(const std::string& program, const Form& fields) const {
        return Http_Post(Port, "/cgi-bin/" + program, Encode(fields), Referrer() + "Sec-Fetch-Site: same-origin\r\n");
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
        return Run_Database_Client(Run + "/db/sock", {"kivoforge", "-e", statements}, Folder, User);
    }
    // The rows of a statement, without their names, each field as the client prints it.
    Rows Database_Rows(const std::string& statement) const {
        Cgi_Response ran = Run_Database_Client(Run + "/db/sock", {"kivoforge", "-N", "--batch", "-e", statement}, Folder, User);
        if (ran.Exit_Status != 0) throw std::runtime_error("statement failed: " + ran.Errors + " in: " + statement);
        Rows rows;
        std::istringstream lines(ran.Body);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::istringstream row(line);
            for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
            rows.push_back(fields);
        }
        return rows;
    }

    // Leaves the run folder as the version before left one that it served as the shared user:
    // stopped, its folders, its database's account of that name and its record of the site's
    // user all that user's.
    void Leave_As_Served_By_Shared_User() {
        auto renamed = Database("RENAME USER '" + User + "'@'localhost' TO '" + Service_User + "'@'localhost'");
        if (renamed.Exit_Status != 0) throw std::runtime_error("the account was not renamed: " + renamed.Errors);
        Stop_Serving();
        std::vector<std::string> chown = {"/bin/chown", "-R", "-h", std::string(Service_User) + ":" + Service_User};
        for (const char* part : {"/db", "/mail", "/site", "/log"}) chown.push_back(Run + part);
        if (Run_Command(chown, "/").Exit_Status != 0) throw std::runtime_error("the run folder was not given away");
        std::ofstream(Run + "/site-user", std::ios::trunc) << Service_User << "\n";
    }
};

// The owner of the entry itself (a link's own), -1 when there is none.
inline uid_t Owner(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 ? status.st_uid : static_cast<uid_t>(-1);
}


// The red message that a page of the console shows, empty when it shows none.
inline std::string Red_Message(const std::string& page) {
    std::smatch message;
    return std::regex_search(page, message, std::regex("<p class=\"redtext\"> ([^<]*) </p>")) ? message[1].str() : "";
}


// A page added on the page list, its file in the run folder's templates/.
inline Http_Response Add_Page(const Served_Site& site, const Admin_Pair& pair, const std::string& name) {
    return site.Post("kivo11.cgi", With_Pair(pair, {{"ADD_PAGE", "YES"},
                                                    {"PAGE_NAME", name},
                                                    {"PAGE_LOCATION", "../templates/" + name + ".html"},
                                                    {"LOGIN_REQUIREMENT", "0"}}));
}


// A page as a browser shows it: a PHP page through the temporary script it is sent on to.
inline Http_Response Page_Shown(const Served_Site& site, const std::string& name) {
    auto shown = site.Page(name);
    std::string location = shown.Headers["location"];
    std::string origin = "http://127.0.0.1:" + std::to_string(site.Port);
    if (location.rfind(origin + "/php-temp/", 0) != 0) return shown;
    return Http_Get(site.Port, location.substr(origin.size()));
}


// What a served site keeps, none of which the user reads: its configuration file (the database's
// password), its page files, its backups, its database, its mail files and its logs.
inline void Expect_Unreadable_By(const std::string& user, const Served_Site& site) {
    for (const std::string& path : {site.Files + "/kivoaux.cgi", site.Files + "/templates/Home.html", site.Files + "/backup",
                                    site.Run + "/db/data", site.Run + "/mail/msmtprc", site.Run + "/mail/Maildir",
                                    site.Run + "/log/serve.log"}) {
        ASSERT_TRUE(fs::exists(path)) << path;
        auto read = Run_As(user, "cat -- \"$1\" >/dev/null 2>&1 || ls -- \"$1\" >/dev/null 2>&1", {path});
        EXPECT_NE(read.Exit_Status, 0) << user << " read " << path;
    }
}

// The entries of the folders, the folders included, that the user owns (found at any depth).
inline std::vector<std::string> Entries_Owned_By(uid_t user, const std::vector<std::string>& folders) {
    std::vector<std::string> argv = {"/usr/bin/find"};
    argv.insert(argv.end(), folders.begin(), folders.end());
    argv.insert(argv.end(), {"-uid", std::to_string(user), "-print"});
    std::vector<std::string> found;
    std::istringstream lines(Run_Command(argv, "/").Body);
    for (std::string line; std::getline(lines, line);) found.push_back(line);
    return found;
}

// Whether the process runs (one that has ended and waits to be reaped does not), waited for up to
// the seconds to end.
inline bool Runs_After(pid_t pid, int seconds) {
    auto runs = [&] {
        auto fields = Stat_Fields(Read_File("/proc/" + std::to_string(pid) + "/stat"));
        return !fields.empty() && fields[0] != "Z";
    };
    for (int i = 0; i < seconds * 10 && runs(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return runs();
}

// The processes running with the user among their real, effective and saved users.
inline std::vector<pid_t> Processes_Of(uid_t user) {
    return Processes_Where([&](pid_t pid, const std::string&) {
        // A process that ended since it was listed has no status left: not the user's.
        const std::string line = Uid_Line(Read_File("/proc/" + std::to_string(pid) + "/status"));
        if (line.empty()) return false;
        std::istringstream uids(line.substr(4));
        uid_t real = -1, effective = -1, saved = -1;
        uids >> real >> effective >> saved;
        return real == user || effective == user || saved == user;
    });
}

// "./kivoforge serve" as root on the site and run folder, expected to stop before it serves, with
// the variables given: its exit status, output and errors, and how long it took.
struct Refused_Start {
    Cgi_Response Ran;
    double Seconds = 0;
};
inline Refused_Start Start_Refused(const std::string& site, const std::string& run, int port, const std::string& folder,
                                   const std::vector<std::string>& prefix = {},
                                   const std::vector<std::string>& variables = {}) {
    std::vector<std::string> argv = prefix;
    argv.insert(argv.end(), {"/usr/bin/timeout", "120", "/usr/bin/env", "-i",
                             "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                             "KIVO_RUN_DIR=" + run, "KIVO_PORT=" + std::to_string(port),
                             std::string(KIVO_SOURCE_DIR) + "/kivoforge", "serve"});
    if (!site.empty()) argv.insert(argv.end() - 2, "KIVO_SITE_ROOT=" + site);
    argv.insert(argv.end() - 2, variables.begin(), variables.end());
    auto start = std::chrono::steady_clock::now();
    Refused_Start refused;
    refused.Ran = Run_Command(argv, folder);
    refused.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return refused;
}

}  // namespace kivo_test
