#include "smtp_peers.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "harness.h"

namespace kivo_test {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Split_Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

Recorded_Mail Parse_Record(const std::string& text) {
    Recorded_Mail mail;
    std::size_t split = text.find("\n\n");
    std::istringstream head(text.substr(0, split));
    std::string line;
    while (std::getline(head, line)) {
        std::string word = line.substr(0, line.find(' '));
        std::string value = line.size() > word.size() ? line.substr(word.size() + 1) : std::string();
        if (word == "FROM") mail.From = value;
        else if (word == "RCPT") mail.Rcpt.push_back(value);
        else if (word == "SIZE") mail.Size = value;
        else if (word == "AUTH") mail.Auth = value;
        else if (word == "EHLO" || word == "HELO") mail.Greeting = line;
    }
    mail.Data = split == std::string::npos ? std::string() : text.substr(split + 2);
    mail.Lines = Split_Lines(mail.Data);
    return mail;
}

}  // namespace

std::vector<std::string> Recorded_Mail::Header_Lines() const {
    auto end = std::find(Lines.begin(), Lines.end(), std::string());
    return {Lines.begin(), end};
}

std::vector<std::string> Recorded_Mail::Body_Lines() const {
    auto end = std::find(Lines.begin(), Lines.end(), std::string());
    return end == Lines.end() ? std::vector<std::string>() : std::vector<std::string>(end + 1, Lines.end());
}

Smtp_Sink::Smtp_Sink(const Smtp_Sink_Options& options) {
    std::string pattern = (fs::temp_directory_path() / "kivo-smtp-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a sink folder");
    Folder = pattern;
    Port = Free_Port();
    std::vector<std::string> arguments{"python3"};
    std::vector<std::string> handler_options;
    if (options.No_Ehlo) handler_options.push_back("no-ehlo");
    if (options.Slow > 0) handler_options.push_back("slow=" + std::to_string(options.Slow));
    if (options.User.empty()) {
        arguments.insert(arguments.end(), {"-m", "aiosmtpd", "-n", "-l", "127.0.0.1:" + std::to_string(Port), "-s",
                                           options.Size ? "10000000" : "0", "-c", "smtp_peer.Recorder", Folder});
    } else {
        std::string mechanisms;
        for (const auto& name : options.Mechanisms) mechanisms += (mechanisms.empty() ? "" : ",") + name;
        arguments.insert(arguments.end(), {std::string(KIVO_MAILING_TESTS) + "/smtp_peer.py", std::to_string(Port),
                                           Folder, options.User, options.Password, mechanisms});
    }
    arguments.insert(arguments.end(), handler_options.begin(), handler_options.end());
    Pid = fork();
    if (Pid == 0) {
        setenv("PYTHONPATH", KIVO_MAILING_TESTS, 1);
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        // Debian's interpreter, where the server's package lives, whatever python3 comes first on PATH.
        execv("/usr/bin/python3", argv.data());
        _exit(127);
    }
    for (int i = 0; i < 400; ++i) {
        if (Loopback_Accepts(Port)) return;
        if (waitpid(Pid, nullptr, WNOHANG) == Pid) break;
        usleep(25000);
    }
    kill(Pid, SIGTERM);
    waitpid(Pid, nullptr, 0);
    throw std::runtime_error("the SMTP sink did not start");
}

Smtp_Sink::~Smtp_Sink() {
    if (Pid > 0) {
        kill(Pid, SIGTERM);
        waitpid(Pid, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(Folder, ignored);
}

std::vector<Recorded_Mail> Smtp_Sink::Mails() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(Folder, error)) {
        std::string name = entry.path().filename().string();
        if (name[0] != '.') names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::vector<Recorded_Mail> mails;
    for (const auto& name : names) mails.push_back(Parse_Record(Read_File(Folder + "/" + name)));
    return mails;
}

std::vector<Recorded_Mail> Smtp_Sink::Wait_For(std::size_t count, std::chrono::milliseconds limit) const {
    auto end = std::chrono::steady_clock::now() + limit;
    auto mails = Mails();
    while (mails.size() < count && std::chrono::steady_clock::now() < end) {
        usleep(20000);
        mails = Mails();
    }
    return mails;
}

std::map<std::string, int> Smtp_Sink::Per_Recipient() const {
    std::map<std::string, int> counts;
    for (const auto& mail : Mails())
        for (const auto& address : mail.Rcpt) ++counts[address];
    return counts;
}

Raw_Smtp_Peer::Raw_Smtp_Peer(Replies replies) : Table(std::move(replies)) {
    Listener = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(Listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // A small receive buffer so that a peer that stops reading blocks the client soon.
    int small = 4096;
    setsockopt(Listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    Port = Bind_Loopback(Listener);
    listen(Listener, 16);
    Worker = std::thread([this] { Serve(); });
}

Raw_Smtp_Peer::~Raw_Smtp_Peer() {
    Stopping = true;
    shutdown(Listener, SHUT_RDWR);
    Worker.join();
    close(Listener);
}

std::vector<std::string> Raw_Smtp_Peer::Commands() const {
    std::lock_guard<std::mutex> guard(Lock);
    return Received;
}

bool Raw_Smtp_Peer::Client_Closed(std::chrono::milliseconds limit) const {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!Closed && std::chrono::steady_clock::now() < end) usleep(10000);
    return Closed;
}

// Serves the first connection from the table, later ones as a plain accepting server (so that
// a run can go on with its next mail).
void Raw_Smtp_Peer::Serve() {
    bool first = true;
    while (!Stopping) {
        pollfd wanted{Listener, POLLIN, 0};
        if (poll(&wanted, 1, 100) != 1) continue;
        int fd = accept(Listener, nullptr, nullptr);
        if (fd < 0) continue;
        Replies table = first ? Table : Replies{};
        auto reply_of = [&](const std::string& step, const std::string& normal) {
            auto found = table.find(step);
            return found == table.end() ? std::vector<std::string>{normal} : found->second;
        };
        std::string buffer;
        bool in_data = false, stalled = false, dropped = false;
        auto say = [&](const std::vector<std::string>& pieces) {
            if (pieces.size() == 1 && pieces[0] == "STALL") { stalled = true; return; }
            if (pieces.size() == 1 && pieces[0] == "DROP") { dropped = true; return; }
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                if (i) usleep(50000);
                send(fd, pieces[i].data(), pieces[i].size(), MSG_NOSIGNAL);
            }
        };
        say(reply_of("GREETING", "220 raw.test ESMTP\r\n"));
        bool stop_reading = false, drop_in_data = false;
        while (!dropped && !Stopping) {
            if (stalled) {
                // Say nothing more: the client must give up and close on its own.
                pollfd hang{fd, POLLRDHUP, 0};
                if (poll(&hang, 1, 50) == 1 && (hang.revents & (POLLRDHUP | POLLHUP | POLLERR))) break;
                continue;
            }
            if (stop_reading) {
                // Read nothing for a while (the client's writes block), then drain what it sent
                // until it closes: its close can only arrive behind its data.
                usleep(1500000);
                stop_reading = false;
                in_data = true;
                drop_in_data = false;
                continue;
            }
            std::size_t end = buffer.find('\n');
            if (end == std::string::npos) {
                pollfd look{fd, POLLIN, 0};
                if (poll(&look, 1, 100) != 1) continue;
                char chunk[4096];
                ssize_t got = recv(fd, chunk, sizeof chunk, 0);
                if (got <= 0) break;
                buffer.append(chunk, static_cast<std::size_t>(got));
                continue;
            }
            std::string line = buffer.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            buffer.erase(0, end + 1);
            if (in_data) {
                if (drop_in_data) { dropped = true; break; }
                if (line == ".") {
                    in_data = false;
                    say(reply_of("END", "250 queued\r\n"));
                }
                continue;
            }
            {
                std::lock_guard<std::mutex> guard(Lock);
                Received.push_back(line);
            }
            std::string verb = line.substr(0, 4);
            if (verb == "EHLO") say(reply_of("EHLO", "250-raw.test\r\n250 SIZE 1000000\r\n"));
            else if (verb == "HELO") say(reply_of("HELO", "250 raw.test\r\n"));
            else if (verb == "AUTH") say(reply_of("AUTH", "535 no\r\n"));
            else if (verb == "MAIL") say(reply_of("MAIL", "250 ok\r\n"));
            else if (verb == "RCPT") say(reply_of("RCPT", "250 ok\r\n"));
            else if (verb == "DATA") {
                auto reply = reply_of("DATA", "354 go ahead\r\n");
                if (reply[0] == "STOP_READING") { say({"354 go ahead\r\n"}); stop_reading = true; }
                else if (reply[0] == "DROP_IN_DATA") { say({"354 go ahead\r\n"}); drop_in_data = true; in_data = true; }
                else { say(reply); in_data = reply[0].rfind("354", 0) == 0; }
            } else if (verb == "QUIT") { say(reply_of("QUIT", "221 bye\r\n")); }
            else say({"500 what\r\n"});
        }
        if (!dropped) {
            // Wait for the client to close its side.
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            char chunk[4096];
            while (!Stopping && std::chrono::steady_clock::now() < until) {
                pollfd look{fd, POLLIN, 0};
                if (poll(&look, 1, 50) != 1) continue;
                if (recv(fd, chunk, sizeof chunk, 0) <= 0) break;
            }
        }
        if (first) Closed = true;
        first = false;
        close(fd);
    }
}

}  // namespace kivo_test
