#include "kivo/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "kivo/config_file.h"
#include "kivo/request.h"

namespace kivo {

std::vector<std::string> Program_Environment() {
    std::vector<std::string> environment = {"PATH=/usr/local/bin:/usr/bin:/bin"};
    for (const char* name : {"HOME", "LANG", "MYSQL_UNIX_PORT"}) {
        const char* value = std::getenv(name);
        if (value) environment.push_back(std::string(name) + "=" + value);
    }
    return environment;
}

namespace {

// Starts the program as posix_spawn would, in a child that the kernel kills when this process
// ends: posix_spawn cannot ask for that. Between fork and exec the child makes only calls that are
// safe there; it reports a failed exec through a pipe that the exec closes. 0 or an errno.
int Spawn_Ending_With_Caller(pid_t& pid, const char* path, int input, int output, int passed, char* const* args,
                             char* const* env) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return errno;
    pid_t caller = getpid();
    pid = fork();
    if (pid < 0) {
        int error = errno;
        close(report[0]);
        close(report[1]);
        return error;
    }
    if (pid == 0) {
        // The caller may have ended already, before the request was made.
        int error = prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != caller ? ECHILD : 0;
        if (!error && (dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0)) error = errno;
        if (!error && passed >= 0 && dup2(passed, Passed_Descriptor) < 0) error = errno;
        if (!error) execve(path, args, env);
        if (!error) error = errno;
        ssize_t ignored = write(report[1], &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    close(report[1]);
    int error = 0;
    ssize_t got;
    while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (got == static_cast<ssize_t>(sizeof error) && error != 0) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return error;
    }
    return 0;
}

// The program's motion: its place in the input (whose open file it shares with this process) and
// the bytes it read and wrote as the system counts them; where the system does not count them,
// the output read from it alone.
Program_Motion Motion_Of(pid_t pid, int input, long long output_read) {
    Program_Motion motion;
    off_t place = lseek(input, 0, SEEK_CUR);
    motion.Input_Read = place > 0 ? static_cast<long long>(place) : 0;
    std::ifstream counts("/proc/" + std::to_string(pid) + "/io");
    std::string name;
    long long value = 0, moved = 0;
    bool counted = false;
    while (counts >> name >> value)
        if (name == "rchar:" || name == "wchar:") {
            moved += value;
            counted = true;
        }
    motion.Moved = counted ? moved : output_read + motion.Input_Read;
    return motion;
}

}  // namespace

Program_Run Run_Program(const std::vector<std::string>& argv, const std::string& input_path, int quiet_limit,
                        When_Caller_Ends orphan, int passed, const Program_Watch& watch) {
    Program_Run run;
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/') return run;
    // A copy above the standard descriptors and the passed one's place: the copies into 0, 1, 2
    // and Passed_Descriptor then never overwrite it before it is copied.
    int passed_copy = passed < 0 ? -1 : fcntl(passed, F_DUPFD_CLOEXEC, Passed_Descriptor + 1);
    if (passed >= 0 && passed_copy < 0) return run;
    int input = open(input_path.empty() ? "/dev/null" : input_path.c_str(), O_RDONLY | O_CLOEXEC);
    int pipe_fds[2];
    if (input < 0 || pipe2(pipe_fds, O_CLOEXEC) != 0) {
        int error = errno;
        if (input >= 0) close(input);
        if (passed_copy >= 0) close(passed_copy);
        errno = error;
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    if (passed_copy >= 0) posix_spawn_file_actions_adddup2(&actions, passed_copy, Passed_Descriptor);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> environment = Program_Environment();
    std::vector<char*> env;
    for (auto& variable : environment) env.push_back(variable.data());
    env.push_back(nullptr);
    pid_t pid;
    int failed = orphan == When_Caller_Ends::Ends_Too
                     ? Spawn_Ending_With_Caller(pid, argv[0].c_str(), input, pipe_fds[1], passed_copy, args.data(),
                                                env.data())
                     : posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (passed_copy >= 0) close(passed_copy);
    if (failed == 0) {
        run.Started = true;
        using Clock = std::chrono::steady_clock;
        const auto quiet = std::chrono::seconds(quiet_limit);
        auto last_move = Clock::now();
        long long output_read = 0;
        std::optional<long long> moved;
        char buffer[4096];
        for (;;) {
            Program_Motion motion = Motion_Of(pid, input, output_read);
            if (motion.Moved != moved) {
                moved = motion.Moved;
                last_move = Clock::now();
            }
            if (watch) watch(motion);
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(last_move + quiet - Clock::now());
            if (left.count() <= 0) {
                // Its output may stay open in a child of its own: the program is stopped and left.
                kill(pid, SIGKILL);
                run.Timed_Out = true;
                break;
            }
            pollfd ready = {pipe_fds[0], POLLIN, 0};
            int polled = poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
            if (polled < 0 && errno != EINTR) break;
            if (polled <= 0) continue;
            ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            output_read += got;
            run.Output.append(buffer, static_cast<std::size_t>(got));
        }
        // Told once more where it ended: its last reads may have come after the last look.
        if (watch) watch(Motion_Of(pid, input, output_read));
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status)) run.Exit_Status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) run.Signal = WTERMSIG(status);
    }
    close(input);
    close(pipe_fds[0]);
    if (failed != 0) errno = failed;
    return run;
}

std::string Find_Database_Client(const std::string& name) {
    const std::vector<std::string> names = name == "mysqldump" ? std::vector<std::string>{"mysqldump", "mariadb-dump"}
                                                               : std::vector<std::string>{name, "mariadb"};
    for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/usr/local/mysql/bin/", "/opt/mysql/bin/"})
        for (const auto& candidate : names) {
            std::string path = std::string(folder) + candidate;
            if (access(path.c_str(), X_OK) == 0) return path;
        }
    return {};
}

Program_Run Run_Database_Client(const std::string& name, const std::vector<std::string>& arguments,
                                const std::string& input_path, When_Caller_Ends orphan, const Program_Watch& watch) {
    std::string client = Find_Database_Client(name);
    if (client.empty()) {
        errno = ENOENT;
        return {};
    }
    Client_Option_File options(Config_Db_Host, Config_Db_User, Clear_Db_Password());
    if (!options.Ok()) return {};
    std::vector<std::string> command = {client, Client_Option_File::Argument()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return Run_Program(command, input_path, Program_Quiet_Limit, orphan, options.Fd, watch);
}

namespace {
// Option files read a value up to the line end; quoting keeps blanks, "#" and quotes intact.
std::string Option_Value(const std::string& value) {
    std::string out = "\"";
    for (char c : value) {
        if (c == '\\' || c == '"') out.push_back('\\');
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out.push_back(c);
    }
    return out + "\"";
}
}  // namespace

Client_Option_File::Client_Option_File(const std::string& host, const std::string& user,
                                       const std::string& password) {
    int fd = memfd_create("kivo-client", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return;
    std::string text = "[client]\nhost=" + Option_Value(host) + "\nuser=" + Option_Value(user) +
                       "\npassword=" + Option_Value(password) + "\n";
    // The library finds a local server through this variable; the client program must reach the same one.
    std::string socket = Get_Env_Var("MYSQL_UNIX_PORT");
    if (!socket.empty()) text += "socket=" + Option_Value(socket) + "\n";
    // Only the mysql client knows this option (the dump program refuses it under [client]): no
    // statement of a restored file makes it send a file of the web host.
    text += "[mysql]\nlocal-infile=0\n";
    // The clients ignore an option file that others may write; sealed, the client cannot change
    // it either. Each opening of it through /dev/fd reads it from its start.
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fchmod(fd, 0600) == 0 &&
              fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
    if (!ok) {
        int error = errno;
        close(fd);
        errno = error;
        return;
    }
    Fd = fd;
}

Client_Option_File::~Client_Option_File() {
    if (Fd >= 0) close(Fd);
}

std::string Client_Option_File::Argument() { return "--defaults-extra-file=/dev/fd/" + std::to_string(Passed_Descriptor); }

}  // namespace kivo
