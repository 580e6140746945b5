// The benchmark's set-up started as root, as on a build machine: on a copy of the built site and
// the benchmark's programs, with a port and a temporary folder of its own, held while the test
// looks at it. Its servers and every program they run are the service user's, its console opens
// only to the password made up for the run, no other user of the machine can read a password it
// set, and once it ends nothing of it is left in the temporary folder and no file holds them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kivo/config_file.h"
#include "kivo/scramble.h"
#include "served_site.h"

using namespace kivo_test;
namespace fs = std::filesystem;

namespace {

mode_t Mode(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

std::string Trimmed(std::string text) {
    text.erase(text.find_last_not_of("\n") + 1);
    return text;
}

// bench/run on a copy of the built site, its set-up only, held until the test lets it go.
struct Bench_Setup {
    std::string Folder = Make_Passable_Folder("kivo-bench");
    std::string Build = Folder + "/build", Work = Build + "/bench-run", Temporary = Folder + "/tmp";
    std::string Log = Folder + "/bench.log";
    int Port = Free_Port();
    pid_t Pid = -1;
    int Hold = -1;

    Bench_Setup() {
        // The build folder as the benchmark takes it: the built site and its own programs.
        fs::rename(Copy_Built_Site(Folder), Build);
        fs::create_directory(Build + "/bench-bin");
        for (const auto& entry : fs::directory_iterator(Build_Dir() + "/bench-bin"))
            fs::copy_file(entry.path(), Build + "/bench-bin/" + entry.path().filename().string());
        fs::create_directory(Temporary);
        Start();
    }

    // A run of the set-up in the same build folder, held once it is set up (or once it has said
    // the text awaited).
    void Start(const std::string& awaited = "bench: set up at") {
        // Emptied first: what an earlier run wrote must not pass for this one's.
        std::ofstream(Log, std::ios::trunc).close();
        int input[2];
        if (pipe(input) != 0) throw std::runtime_error("pipe");
        Pid = fork();
        if (Pid == 0) {
            // A process group of its own, so that nothing it started outlives the test.
            setsid();
            dup2(input[0], 0);
            close(input[1]);
            int log = open(Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(log, 1);
            dup2(log, 2);
            Exec_Program({std::string(KIVO_SOURCE_DIR) + "/bench/run", Build},
                         {"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", "KIVO_BENCH_ONLY=setup",
                          "KIVO_BENCH_PORT=" + std::to_string(Port), "TMPDIR=" + Temporary});
        }
        close(input[0]);
        Hold = input[1];
        // The large site takes minutes to make on a busy machine.
        for (int i = 0; i < 3000 && !Contains(Read_File(Log), awaited); ++i) {
            if (waitpid(Pid, nullptr, WNOHANG) == Pid) {
                Pid = -1;
                Fail("the benchmark ended: ");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        if (!Contains(Read_File(Log), awaited)) Fail("the benchmark was not set up: ");
    }

    // Ends the hold: the benchmark stops its servers and clears up; its exit status.
    int Let_Go() {
        if (Hold >= 0) close(Hold);
        Hold = -1;
        return Wait(120);
    }

    // Sends the signal to the benchmark's script alone and waits until it has ended; its exit
    // status and how long it took to end.
    std::pair<int, double> End_With(int signal) {
        auto start = std::chrono::steady_clock::now();
        kill(Pid, signal);
        int status = Wait(120);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (Hold >= 0) close(Hold);
        Hold = -1;
        return {status, seconds};
    }

    // Waits at most so many seconds for the script to end, then ends all of its group.
    int Wait(int seconds) {
        int status = -1;
        for (int i = 0; i < seconds * 10 && Pid > 0; ++i) {
            if (waitpid(Pid, &status, WNOHANG) == Pid) Pid = -1;
            else std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (Pid > 0) {
            kill(-Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
            Pid = -1;
        }
        return status;
    }

    [[noreturn]] void Fail(const std::string& what) {
        std::string log = Read_File(Log);
        Let_Go();
        std::error_code ignored;
        fs::remove_all(Folder, ignored);
        throw std::runtime_error(what + log);
    }

    ~Bench_Setup() {
        Let_Go();
        std::error_code ignored;
        fs::remove_all(Folder, ignored);
    }

    // Statements run by the database server's administrator, through its socket.
    std::string Database(const std::string& statements) const {
        return Trimmed(Run_Database_Client(Work + "/db/sock", {"-N", "kivo_template", "-e", statements}, Folder).Body);
    }

    // The administrator's password and the database's, as the site's configuration file holds them.
    std::pair<std::string, std::string> Site_Passwords() const {
        kivo::Config_Values values;
        std::string reserved;
        if (!kivo::Parse_Config_Image(Read_File(Work + "/site/cgi-bin/kivoaux.cgi"), values, reserved)) return {};
        return {kivo::Scramble(values[1], 0, 1), kivo::Scramble(values[3], 1, 1)};
    }

    bool Console_Opens(const std::string& password) const {
        auto answer = Http_Post(Port, "/cgi-bin/kivo00.cgi", Encode(Console_Login_Form("admin", password)),
                                "Referer: http://127.0.0.1:" + std::to_string(Port) +
                                    "/cgi-bin/kivoforge.cgi\r\nSec-Fetch-Site: same-origin\r\n");
        return !Pair_From_Menu(answer.Body).CP.empty();
    }
};

// The files under the folder that hold one of the texts.
std::string Files_Holding(const std::vector<std::string>& texts, const std::string& folder) {
    std::vector<std::string> argv = {"/usr/bin/grep", "-rlsF"};
    for (const std::string& text : texts) argv.insert(argv.end(), {"-e", text});
    argv.push_back(folder);
    return Run_Command(argv, "/").Body;
}

// Whether the user may read the file, by the file's mode and those of the folders above it.
bool Readable_By(const std::string& user, const std::string& file) {
    std::vector<std::string> argv = As_User(user);
    argv.insert(argv.end(), {"/usr/bin/test", "-r", file});
    return Run_Command(argv, "/").Exit_Status == 0;
}

// The processes whose command line holds one of the texts.
std::string Command_Lines_Holding(const std::vector<std::string>& texts) {
    std::string found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string command = Read_File(entry.path().string() + "/cmdline");
        for (const std::string& text : texts)
            if (Contains(command, text)) found += entry.path().filename().string() + " ";
    }
    return found;
}

// Whether no process that names the folder runs any more within so many seconds.
bool Stops_Within(const std::string& folder, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (Processes_Naming(folder).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The names in a folder, each followed by a blank, in order.
std::string Entries_Of(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string listed;
    for (const auto& name : names) listed += name + " ";
    return listed;
}

}  // namespace

TEST(Bench_Setup, AsRootItsServersAndProgramsRunAsTheServiceUserAndItsPasswordsAreItsOwn) {
    if (geteuid() != 0) GTEST_SKIP() << "the benchmark gives its servers to the service user only when started as root";
    Bench_Setup bench;
    const passwd* user = getpwnam(Service_User);
    ASSERT_NE(user, nullptr);
    uid_t service = user->pw_uid;

    // The servers and what they run: the web server and the database server as processes, each
    // in a session of its own, a program and a PHP page as they see themselves.
    for (const char* pid_file : {"/log/lighttpd-site.pid", "/db/pid"}) {
        std::string pid = Trimmed(Read_File(bench.Work + pid_file));
        ASSERT_FALSE(pid.empty()) << pid_file;
        EXPECT_EQ(Uid_Line(Read_File("/proc/" + pid + "/status")), Uid_Line_Of(service)) << pid_file;
        EXPECT_EQ(Stat_Fields(Read_File("/proc/" + pid + "/stat")).at(3), pid) << pid_file;
        std::string environment = Read_File("/proc/" + pid + "/environ");
        EXPECT_FALSE(Contains(environment, "HOME=/root")) << pid_file;
    }
    std::string programs = bench.Work + "/site/cgi-bin", scripts = bench.Work + "/site/php-temp";
    std::ofstream(programs + "/bench-whoami.cgi")
        << "#!/bin/sh\nprintf 'Content-Type: text/plain\\n\\n'\nexec cat /proc/self/status\n";
    fs::permissions(programs + "/bench-whoami.cgi", fs::perms::owner_all | fs::perms::group_read |
                                                        fs::perms::group_exec | fs::perms::others_read |
                                                        fs::perms::others_exec);
    std::ofstream(scripts + "/bench-whoami.php") << "<?php readfile('/proc/self/status');\n";
    chown((scripts + "/bench-whoami.php").c_str(), service, user->pw_gid);
    for (const char* path : {"/cgi-bin/bench-whoami.cgi", "/php-temp/bench-whoami.php"}) {
        SCOPED_TRACE(path);
        auto answer = Http_Get(bench.Port, path);
        EXPECT_EQ(answer.Status, 200) << answer.Body;
        EXPECT_EQ(Uid_Line(answer.Body), Uid_Line_Of(service));
    }

    // The console opens to the password made up for the run alone; the passwords the benchmark
    // once wrote in its files open nothing.
    auto [admin_password, db_password] = bench.Site_Passwords();
    ASSERT_GE(admin_password.size(), 16u);
    ASSERT_GE(db_password.size(), 16u);
    const std::pair<std::string, bool> logins[] = {{"pw", false}, {admin_password, true}};
    for (const auto& [password, opens] : logins) EXPECT_EQ(bench.Console_Opens(password), opens) << password;
    EXPECT_NE(db_password, "kivo test pw #1");
    EXPECT_EQ(bench.Database("SELECT COUNT(*) FROM KIVO_Members WHERE Password IN ('bench pw','x','pw','')"), "0");
    std::string member_password = bench.Database("SELECT Password FROM KIVO_Members WHERE Username='member1'");
    std::string logged_password = bench.Database("SELECT Password FROM KIVO_Members WHERE Username='member12345'");
    ASSERT_GE(member_password.size(), 16u);
    ASSERT_GE(logged_password.size(), 16u);

    // No other user reads a password, as typed or in the scrambled form of the configuration file
    // and the login cookies, in a file (among those that hold one, found as root: the site's files
    // among them) or on a command line; the site's files that hold them are the service user's
    // alone.
    std::vector<std::string> passwords = {admin_password,
                                          kivo::Scramble(admin_password, 0, 0),
                                          db_password,
                                          kivo::Scramble(db_password, 1, 0),
                                          member_password,
                                          kivo::Scramble(member_password, 0, 1),
                                          logged_password,
                                          kivo::Scramble(logged_password, 0, 1)};
    std::string holding = Files_Holding(passwords, bench.Folder);
    for (const char* file : {"/site/cgi-bin/kivoaux.cgi", "/site/cgi-bin/bench-plain.conf"})
        EXPECT_TRUE(Contains(holding, bench.Work + file)) << holding;
    std::istringstream files(holding);
    for (std::string file; std::getline(files, file);) EXPECT_FALSE(Readable_By("nobody", file)) << file;
    for (const char* file : {"/kivoaux.cgi", "/bench-plain.conf"}) {
        EXPECT_EQ(Owner(programs + file), service) << file;
        EXPECT_EQ(Mode(programs + file), 0600u) << file;
    }
    EXPECT_EQ(Command_Lines_Holding(passwords), "");

    // Killed at once, the script leaves no server serving: each learns of its end and stops.
    auto [killed, kill_seconds] = bench.End_With(SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
    EXPECT_TRUE(Stops_Within(bench.Work, 30)) << Read_File(bench.Log);
    EXPECT_FALSE(Loopback_Accepts(bench.Port));

    // Run again, the benchmark clears what the killed run left; a TERM while it makes the large
    // site (a long step) ends it within seconds, its database server stopped, nothing in its
    // temporary folder and nothing but the servers' logs in its work folder: no file holds a
    // password of the killed run.
    bench.Start("bench: making the large site");
    EXPECT_FALSE(Processes_Naming(bench.Work + "/db/").empty());
    EXPECT_FALSE(fs::exists(bench.Work + "/site"));
    auto [ended, seconds] = bench.End_With(SIGTERM);
    EXPECT_TRUE(WIFSIGNALED(ended) && WTERMSIG(ended) == SIGTERM) << ended << Read_File(bench.Log);
    EXPECT_LT(seconds, 30);
    EXPECT_TRUE(Stops_Within(bench.Work, 5));
    EXPECT_TRUE(fs::is_empty(bench.Temporary));
    EXPECT_EQ(Files_Holding(passwords, bench.Folder), "");
    EXPECT_EQ(Entries_Of(bench.Work), "log ");
}

// The start time of a process, as /proc gives it.
std::string Start_Time_Of(pid_t pid) {
    auto fields = Stat_Fields(Read_File("/proc/" + std::to_string(pid) + "/stat"));
    return fields.size() > 19 ? fields[19] : "";
}

// A work folder that a benchmark cut short left behind: the service user's database folder in it
// holding links of that user's (to another database server's socket and to a file and a folder of
// root's alone), and the run's record of its servers naming one still running, in a session of
// its own, and another process whose pid the record gives with another start. The next run stops
// that server alone and clears the folder as the service user sees it: the other database server
// still answers and root's file and folder are as they were; once the run ends, only the servers'
// logs are left. (The run ends early: its build folder holds no setup script.)
TEST(Bench_Setup, AsRootALeftWorkFolderIsClearedThroughNoLinkOfTheServiceUser) {
    if (geteuid() != 0) GTEST_SKIP() << "the benchmark acts for its service user only when started as root";
    Own_Database_Server other;
    const std::string other_socket = Server_Socket();
    const std::string folder = Make_Passable_Folder("kivo-bench-left"), build = folder + "/build",
                      work = build + "/bench-run", db = work + "/db";
    fs::create_directories(build + "/cgi-bin");
    fs::create_directory(build + "/bench-bin");
    fs::copy_file(Cgi_Bin() + "/kivo.cgi", build + "/cgi-bin/kivo.cgi");
    fs::create_directories(db);
    fs::permissions(work, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(db, fs::perms::owner_all);
    const passwd* user = Prepared_Service_User();
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(chown(db.c_str(), user->pw_uid, user->pw_gid), 0);

    const std::string outside = folder + "/root-only", root_file = outside + "/file", root_folder = outside + "/folder";
    fs::create_directories(root_folder);
    fs::permissions(outside, fs::perms::owner_all);
    std::ofstream(root_file) << "root's own file\n";
    const auto before = Tree_State(outside);
    const std::pair<const char*, std::string> links[] = {
        {"/sock", other_socket}, {"/pid", root_file}, {"/server.log", root_file}, {"/data", root_folder}};
    for (const auto& [name, target] : links)
        ASSERT_EQ(Run_As(Service_User, "ln -s \"$2\" \"$1\"", {db + name, target}).Exit_Status, 0) << name;

    // A server the killed run left: the service user's, in a session of its own.
    pid_t left = fork();
    if (left == 0) {
        setsid();
        if (setgroups(0, nullptr) != 0 || setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0) _exit(126);
        Exec_Program({"/bin/sleep", "600"}, {});
    }
    ASSERT_GT(left, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string other_pid = Trimmed(Read_File(Server_Socket().substr(0, Server_Socket().rfind('/')) + "/pid"));
    ASSERT_FALSE(other_pid.empty());
    std::ofstream(work + "/servers") << left << " " << Start_Time_Of(left) << "\n" << other_pid << " 1\n";

    auto ran = Run_Command({"/usr/bin/env", "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                            "KIVO_BENCH_PORT=" + std::to_string(Free_Port()), "TMPDIR=" + folder,
                            std::string(KIVO_SOURCE_DIR) + "/bench/run", build},
                           folder);
    EXPECT_TRUE(Contains(ran.Errors, "/cgi-bin/kivo.sql: No such file or directory")) << ran.Body << ran.Errors;
    int status = 0;
    EXPECT_EQ(waitpid(left, &status, WNOHANG), left);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(Run_Command({"/usr/bin/mariadb-admin", "--no-defaults", "--socket=" + other_socket, "-uroot", "ping"}, "/")
                  .Exit_Status,
              0);
    EXPECT_TRUE(Tree_State(outside) == before);
    EXPECT_FALSE(fs::exists(db));
    EXPECT_EQ(Entries_Of(work), "log ");
    kill(left, SIGKILL);
    waitpid(left, nullptr, 0);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// Started as root, the benchmark, the build and the tests check root's build before they build,
// read or run anything there: an entry that the service user made in it (a link in the programs'
// folder) stops each with one line naming it. A checkout of the scripts alone shows it: had they
// gone on, they would have met no build files.
TEST(Bench_Setup, AsRootTheBuildIsCheckedBeforeAnythingIsBuilt) {
    if (geteuid() != 0) GTEST_SKIP() << "root's folders are checked only when root starts the scripts";
    ASSERT_NE(Prepared_Service_User(), nullptr);
    const std::string checkout = Make_Passable_Folder("kivo-bench-checked"), build = checkout + "/build";
    fs::copy_file(std::string(KIVO_SOURCE_DIR) + "/kivoforge", checkout + "/kivoforge");
    for (const char* part : {"/site/tools", "/bench"}) {
        fs::create_directories(checkout + part);
        fs::copy(std::string(KIVO_SOURCE_DIR) + part, checkout + part, fs::copy_options::recursive);
    }
    fs::create_directories(build + "/cgi-bin");
    fs::create_directories(build + "/bench-bin");
    const std::string planted = build + "/cgi-bin/kivo.sql";
    ASSERT_EQ(symlink("/etc/shadow", planted.c_str()), 0);
    ASSERT_EQ(lchown(planted.c_str(), getpwnam(Service_User)->pw_uid, getpwnam(Service_User)->pw_gid), 0);
    const std::vector<std::vector<std::string>> commands = {
        {checkout + "/kivoforge", "build"},
        {checkout + "/kivoforge", "test"},
        {checkout + "/kivoforge", "bench"},
        {checkout + "/bench/run", build},
        {"/usr/bin/env", "KIVO_BENCH_ONLY=history", checkout + "/bench/run", build},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.back() + " " + command.front());
        std::vector<std::string> argv = {"/usr/bin/env", "-i", "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"};
        argv.insert(argv.end(), command.begin(), command.end());
        auto ran = Run_Command(argv, checkout);
        EXPECT_NE(ran.Exit_Status, 0);
        EXPECT_EQ(ran.Body + ran.Errors, "Stopped: " + planted + " is a link that the user " + Service_User +
                                             " made, where root builds, reads or runs what it keeps; nothing was "
                                             "changed there. Remove it or give it to root, then start again.\n");
        EXPECT_EQ(Entries_Of(build), "bench-bin cgi-bin ");
    }
    std::error_code ignored;
    fs::remove_all(checkout, ignored);
}
