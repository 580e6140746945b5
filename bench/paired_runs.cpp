// Paired runs of a site program against the floor (a plain C program that connects and runs one
// query): each pair runs both, one after the other, started as a web server starts a CGI program,
// the order alternating from pair to pair so that a machine that grows busier or quieter weighs on
// both alike. Prints the medians of the pairs' ratios of wall time and of CPU time (the program's
// own, user and system), and the floor's median wall time.
//   bench-paired <pairs> <floor program> <requests file>
//   bench-paired --check <requests file>    every request once, its answer checked, nothing timed
// The requests file "-" is the standard input (which the programs never see), for requests that
// hold passwords and cookies.
// Each line of the requests file is one run of the program, taken in turn (and again from the
// first when the pairs outnumber the lines), its fields separated by tabs: program, method (GET,
// or POST as the site's forms send their changes), the query string of a GET or the form's body
// of a POST, cookie, client address, then the texts its answer (headers and page) must hold. An
// answer without one of them is a refusal or an error page, whose time says nothing of the
// program's work: the run stops. The programs run in the current folder.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Request {
    std::string Program, Method, Input, Cookie, Address;
    std::vector<std::string> Expected;
};

struct Times {
    double Wall = 0, Cpu = 0;
};

std::vector<Request> Read_Requests(const char* path) {
    std::vector<Request> requests;
    std::ifstream named;
    if (std::string(path) != "-") named.open(path);
    std::istream& file = std::string(path) == "-" ? std::cin : named;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty()) continue;
        std::vector<std::string> fields;
        std::stringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '\t')) fields.push_back(field);
        if (fields.size() < 5) fields.resize(5);
        Request request{fields[0], fields[1], fields[2], fields[3], fields[4].empty() ? "127.0.0.1" : fields[4],
                        {fields.begin() + 5, fields.end()}};
        std::erase(request.Expected, std::string());
        if (request.Method != "GET" && request.Method != "POST") {
            std::fprintf(stderr, "bench-paired: %s: a request's method is GET or POST: %s\n", path, line.c_str());
            std::exit(2);
        }
        requests.push_back(request);
    }
    return requests;
}

double Seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; }

double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// Where each run's answer is written, to be checked once its times are taken: a file in memory
// that has no name, so that nothing of a run is left behind, however the runner ends.
int Answer_File() {
    static int file = [] {
        int fd = memfd_create("bench-answer", MFD_CLOEXEC);
        if (fd < 0) {
            std::perror("bench-paired: memfd_create");
            std::exit(1);
        }
        return fd;
    }();
    return file;
}

// Empties the file for the next run, which writes from its start.
void Clear_Answer() {
    if (ftruncate(Answer_File(), 0) != 0 || lseek(Answer_File(), 0, SEEK_SET) != 0) {
        std::perror("bench-paired: the answer's file");
        std::exit(1);
    }
}

std::string Answer() {
    std::string answer;
    char buffer[65536];
    for (off_t at = 0;;) {
        ssize_t got = pread(Answer_File(), buffer, sizeof buffer, at);
        if (got <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
    return answer;
}

// Starts the program with the environment a web server gives a CGI request from the site's own
// page (a POST's body on its standard input), waits for it and gives its times; exits the
// benchmark when it does not end well or its answer lacks a text it must hold.
Times Run(const Request& request) {
    bool post = request.Method == "POST";
    std::string script = "/cgi-bin/" + request.Program;
    std::vector<std::string> variables = {
        "GATEWAY_INTERFACE=CGI/1.1", "SERVER_PROTOCOL=HTTP/1.1", "SERVER_SOFTWARE=bench",
        "SERVER_NAME=127.0.0.1", "SERVER_PORT=80", "HTTP_HOST=127.0.0.1", "REQUEST_METHOD=" + request.Method,
        "SCRIPT_NAME=" + script, "QUERY_STRING=" + (post ? std::string() : request.Input),
        "REMOTE_ADDR=" + request.Address, "HTTP_USER_AGENT=Mozilla/5.0 (bench)", "HTTP_SEC_FETCH_SITE=same-origin",
        "HTTP_REFERER=http://127.0.0.1/cgi-bin/kivo.cgi?page=Member_Area", "PATH=/usr/bin:/bin"};
    if (post) {
        variables.push_back("CONTENT_TYPE=application/x-www-form-urlencoded");
        variables.push_back("CONTENT_LENGTH=" + std::to_string(request.Input.size()));
        variables.push_back("HTTP_ORIGIN=http://127.0.0.1");
    }
    if (!request.Cookie.empty()) variables.push_back("HTTP_COOKIE=" + request.Cookie);
    for (const char* kept : {"MYSQL_UNIX_PORT"})
        if (const char* value = std::getenv(kept)) variables.push_back(std::string(kept) + "=" + value);
    std::vector<char*> environment;
    for (std::string& variable : variables) environment.push_back(variable.data());
    environment.push_back(nullptr);
    std::string path = "./" + request.Program;
    char* argv[] = {path.data(), nullptr};

    // A form's body waits in a pipe before the program starts (far below the pipe's room).
    int body[2] = {-1, -1};
    if (post && (pipe(body) != 0 || write(body[1], request.Input.data(), request.Input.size()) !=
                                        static_cast<ssize_t>(request.Input.size()))) {
        std::perror("bench-paired: the form's body");
        std::exit(1);
    }
    if (post) close(body[1]);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    if (post) {
        posix_spawn_file_actions_adddup2(&files, body[0], 0);
        posix_spawn_file_actions_addclose(&files, body[0]);
    } else {
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    }
    Clear_Answer();
    posix_spawn_file_actions_adddup2(&files, Answer_File(), 1);
    double start = Now();
    pid_t child = 0;
    if (posix_spawn(&child, path.c_str(), &files, nullptr, argv, environment.data()) != 0) {
        std::fprintf(stderr, "bench-paired: cannot start %s\n", path.c_str());
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    double wall = Now() - start;
    posix_spawn_file_actions_destroy(&files);
    if (post) close(body[0]);
    // A form's body holds a password: the request is named by its query alone.
    std::string named = request.Method + " " + request.Program + (post ? std::string(" (a form)") : "?" + request.Input);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench-paired: %s ended badly\n", named.c_str());
        std::exit(1);
    }
    if (!request.Expected.empty()) {
        std::string answer = Answer();
        for (const std::string& expected : request.Expected)
            if (answer.find(expected) == std::string::npos) {
                std::fprintf(stderr, "bench-paired: %s: the answer lacks \"%s\":\n%.2000s\n", named.c_str(),
                             expected.c_str(), answer.c_str());
                std::exit(1);
            }
    }
    return {wall, Seconds(usage.ru_utime) + Seconds(usage.ru_stime)};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--check") {
        std::vector<Request> requests = Read_Requests(argv[2]);
        if (requests.empty()) return 2;
        for (const Request& request : requests) Run(request);
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench-paired <pairs> <floor program> <requests file>\n"
                             "       bench-paired --check <requests file>\n");
        return 2;
    }
    int pairs = std::atoi(argv[1]);
    Request floor{argv[2], "GET", "", "", "127.0.0.1", {}};
    std::vector<Request> requests = Read_Requests(argv[3]);
    if (pairs < 1 || requests.empty()) return 2;
    std::vector<double> wall_ratios, cpu_ratios, floor_walls;
    for (int pair = 0; pair < pairs; ++pair) {
        const Request& request = requests[pair % requests.size()];
        Times program_times, floor_times;
        if (pair % 2 == 0) {
            floor_times = Run(floor);
            program_times = Run(request);
        } else {
            program_times = Run(request);
            floor_times = Run(floor);
        }
        wall_ratios.push_back(program_times.Wall / floor_times.Wall);
        // CPU times below the clock's grain read as one grain, never as zero.
        cpu_ratios.push_back(std::max(program_times.Cpu, 1e-6) / std::max(floor_times.Cpu, 1e-6));
        floor_walls.push_back(floor_times.Wall);
    }
    std::printf("%.2f %.2f %.2f\n", Median(wall_ratios), Median(cpu_ratios), 1000 * Median(floor_walls));
    return 0;
}
