// Paired runs of a site program against the floor (a plain C program that connects and runs one
// query): each pair runs both, one after the other, started as a web server starts a CGI program,
// the order alternating from pair to pair so that a machine that grows busier or quieter weighs on
// both alike. Prints the medians of the pairs' ratios of wall time and of CPU time (the program's
// own, user and system), and the floor's median wall time.
//   bench-paired <pairs> <floor program> <requests file>
//   bench-paired --once <requests file>     the first request alone, once (to count its statements)
// Each line of the requests file is one run of the program, taken in turn (and again from the
// first when the pairs outnumber the lines): program, query string, cookie, client address,
// separated by tabs. The programs run in the current folder, their answers dropped.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Request {
    std::string Program, Query, Cookie, Address;
};

struct Times {
    double Wall = 0, Cpu = 0;
};

std::vector<Request> Read_Requests(const char* path) {
    std::vector<Request> requests;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty()) continue;
        std::vector<std::string> fields;
        std::stringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '\t')) fields.push_back(field);
        fields.resize(4);
        requests.push_back({fields[0], fields[1], fields[2], fields[3].empty() ? "127.0.0.1" : fields[3]});
    }
    return requests;
}

double Seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; }

double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// Starts the program with the environment a web server gives a CGI request, waits for it and
// gives its times; exits the benchmark when it does not end well.
Times Run(const Request& request) {
    std::string script = "/cgi-bin/" + request.Program;
    std::vector<std::string> variables = {
        "GATEWAY_INTERFACE=CGI/1.1", "SERVER_PROTOCOL=HTTP/1.1", "SERVER_SOFTWARE=bench",
        "SERVER_NAME=127.0.0.1", "SERVER_PORT=80", "HTTP_HOST=127.0.0.1", "REQUEST_METHOD=GET",
        "SCRIPT_NAME=" + script, "QUERY_STRING=" + request.Query, "REMOTE_ADDR=" + request.Address,
        "HTTP_USER_AGENT=Mozilla/5.0 (bench)", "HTTP_SEC_FETCH_SITE=same-origin",
        "HTTP_REFERER=http://127.0.0.1/cgi-bin/kivo.cgi?page=Member_Area", "PATH=/usr/bin:/bin"};
    if (!request.Cookie.empty()) variables.push_back("HTTP_COOKIE=" + request.Cookie);
    for (const char* kept : {"MYSQL_UNIX_PORT"})
        if (const char* value = std::getenv(kept)) variables.push_back(std::string(kept) + "=" + value);
    std::vector<char*> environment;
    for (std::string& variable : variables) environment.push_back(variable.data());
    environment.push_back(nullptr);
    std::string path = "./" + request.Program;
    char* argv[] = {path.data(), nullptr};

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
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
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench-paired: %s?%s ended badly\n", request.Program.c_str(), request.Query.c_str());
        std::exit(1);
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
    if (argc == 3 && std::string(argv[1]) == "--once") {
        std::vector<Request> requests = Read_Requests(argv[2]);
        if (requests.empty()) return 2;
        Run(requests.front());
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench-paired <pairs> <floor program> <requests file>\n"
                             "       bench-paired --once <requests file>\n");
        return 2;
    }
    int pairs = std::atoi(argv[1]);
    Request floor{argv[2], "", "", "127.0.0.1"};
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
