/*
 * Starts lighttpd as a child over a private temporary site folder and talks to it with raw
 * HTTP/1.0 requests. The constructor builds the folder from the build tree, writes a database
 * configuration that names this server's port, and wraps the lighttpd configuration with a
 * breakage log and sanitizer settings. It then forks the server and waits until the server
 * accepts. The destructor stops it, fails the running test when the programs' log holds a
 * sanitizer report, and deletes the folder. Http_Get and Http_Post build a request for Exchange,
 * which reads the reply to the end of the stream and splits it.
 */
#include "web_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"
#include "kivo/text.h"

namespace kivo_test {

namespace fs = std::filesystem;

namespace {

Http_Response Exchange(int port, const std::string& request) {
    int fd = Loopback_Connect(port);
    if (fd < 0) throw std::runtime_error("web server not reachable");
    std::size_t sent = 0;
    while (sent < request.size()) {
        ssize_t n = write(fd, request.data() + sent, request.size() - sent);
        // A failed or zero-byte write ends the sending, and the reply is still read.
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    std::string raw;
    char buffer[65536];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) raw.append(buffer, static_cast<std::size_t>(got));
    close(fd);
    Capture_Response(request, raw);
    Http_Response response;
    std::size_t end = raw.find("\r\n\r\n");
    // With no blank line, the whole reply counts as the head and Body stays empty.
    std::string head = raw.substr(0, end);
    response.Body = end == std::string::npos ? std::string() : raw.substr(end + 4);
    std::size_t line_end = head.find("\r\n");
    std::string status_line = head.substr(0, line_end);
    // Index 9 is the first digit after "HTTP/1.x ", so "HTTP/1.1 302 Found" gives 302; a shorter
    // line leaves Status at 0.
    if (status_line.size() > 12) response.Status = std::atoi(status_line.c_str() + 9);
    while (line_end != std::string::npos) {
        std::size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        // The last header line runs to the end of the head.
        std::string line = head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
        std::size_t colon = line.find(':');
        // The loop condition tests the line_end already advanced above, so skipping a line without
        // a colon still moves on.
        if (colon == std::string::npos) continue;
        std::size_t value = line.find_first_not_of(' ', colon + 1);
        std::string name = kivo::Lower_Case(line.substr(0, colon));
        // A repeated name keeps its last value here, while Header_Lines counts every line, so a
        // test can spot duplicates.
        response.Headers[name] = value == std::string::npos ? "" : line.substr(value);
        ++response.Header_Lines[name];
    }
    return response;
}

}  // namespace

Web_Server::Web_Server(const std::string& database, Kind kind) {
    std::string pattern = (fs::temp_directory_path() / "kivo-web-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a web folder");
    Root = pattern;
    fs::create_directory(Root + "/cgi-bin");
    fs::create_directory(Root + "/php-temp");
    fs::create_directory(Root + "/run");
    for (const auto& entry : fs::directory_iterator(kivo_test::Cgi_Bin())) {
        // The configuration is not linked; it is written below for this server's own database.
        if (entry.path().filename() == "kivoaux.cgi") continue;
        fs::create_symlink(entry.path(), Root + "/cgi-bin/" + entry.path().filename().string());
    }
    fs::create_directory_symlink(Build_Dir() + "/pages", Root + "/pages");
    fs::create_directory_symlink(Build_Dir() + "/docs", Root + "/docs");
    // The site's own page files, which a test adds to and the page editor changes: a copy.
    fs::copy(Build_Dir() + "/templates", Root + "/templates", fs::copy_options::recursive);
    fs::create_directory_symlink(Build_Dir() + "/php-settings", Root + "/php-settings");
    // The port must be chosen before the configuration, because Url("") uses it.
    Port = Free_Port();
    // The pages and documentation addresses name this server, so that a browser finds them.
    Write_Test_Config(Root + "/cgi-bin/kivoaux.cgi", database, Url(""));
    // execle gives lighttpd only these variables and nothing from the test's own environment.
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "KIVO_SITE_ROOT=" + Root, "KIVO_PORT=" + std::to_string(Port),
                                    "KIVO_RUN_DIR=" + Root + "/run", "KIVO_DB_SOCKET=" + Server_Socket()};
    std::string config_file = Build_Dir() + "/lighttpd.conf";
    if (kind == Kind::Foreign) {
        std::string config = Read_File(config_file);
        std::size_t start = config.find("setenv.set-response-header");
        // Cuts from the first setenv.set-response-header up to and including the next ')', which
        // drops the site's response headers.
        if (start != std::string::npos) config.erase(start, config.find(')', start) + 1 - start);
        config_file = Root + "/lighttpd-foreign.conf";
        std::ofstream(config_file) << config;
    }
    // The programs run with the sanitizers' settings of the test run, and their error output goes
    // to a log of its own, which the destructor reads.
    std::string config = "include \"" + config_file + "\"\nserver.breakagelog = \"" + Programs_Log() + "\"\n";
    auto sanitizers = Sanitizer_Settings();
    if (!sanitizers.empty()) {
        config += "setenv.add-environment += (\n";
        // Each setting becomes a line of the form "name" => "value", inside one added list.
        for (const auto& [name, value] : sanitizers) config += "  \"" + name + "\" => \"" + value + "\",\n";
        config += ")\n";
    }
    config_file = Root + "/lighttpd-test.conf";
    std::ofstream(config_file) << config;
    Pid = fork();
    if (Pid == 0) {
        std::vector<char*> vars;
        for (auto& v : env) vars.push_back(v.data());
        vars.push_back(nullptr);
        // -D keeps lighttpd in the foreground, so Pid is the server itself and the kill and
        // waitpid below reach it.
        execle("/usr/sbin/lighttpd", "lighttpd", "-D", "-f", config_file.c_str(), static_cast<char*>(nullptr),
               vars.data());
        _exit(127);
    }
    // 100 tries at 50 ms each give the server five seconds to accept.
    for (int i = 0; i < 100; ++i) {
        int fd = Loopback_Connect(Port);
        if (fd >= 0) {
            close(fd);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The destructor does not run for a constructor that throws: stop the server here.
    std::string log = Read_File(Root + "/run/lighttpd-error.log");
    kill(Pid, SIGTERM);
    waitpid(Pid, nullptr, 0);
    std::error_code ignored;
    fs::remove_all(Root, ignored);
    throw std::runtime_error("lighttpd did not start: " + log);
}

Web_Server::~Web_Server() {
    // The server is stopped first, so the programs' log is complete before it is read.
    if (Pid > 0) {
        kill(Pid, SIGTERM);
        waitpid(Pid, nullptr, 0);
    }
    // A sanitizer's report in the programs' error output fails the test.
    std::string log = Read_File(Programs_Log());
    // ADD_FAILURE marks the running test failed without stopping the destructor, so the folder is
    // still removed.
    if (Has_Sanitizer_Report(log)) ADD_FAILURE() << "A program behind the web server reported:\n" << log;
    std::error_code ignored;
    fs::remove_all(Root, ignored);
}

std::string Web_Server::Url(const std::string& path) const {
    // Url("") gives the base address with no trailing slash.
    return "http://127.0.0.1:" + std::to_string(Port) + path;
}

// Each line in extra_headers must end in "\r\n", for example "Cookie: a=b\r\n", because only the
// final blank line is added here.
Http_Response Http_Get(int port, const std::string& path, const std::string& extra_headers) {
    return Exchange(port, "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" +
                              extra_headers + "\r\n");
}

// Content-Length counts the body's bytes, and the body is sent whole after the blank line.
Http_Response Http_Post(int port, const std::string& path, const std::string& body, const std::string& extra_headers) {
    return Exchange(port, "POST " + path + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n" + extra_headers + "\r\n" + body);
}

}  // namespace kivo_test
