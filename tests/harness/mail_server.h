// A real mail peer for the tests: an SMTP server (Debian's aiosmtpd) that files every mail it
// receives in a Maildir, and a sendmail-compatible program (msmtp behind a wrapper script) that
// delivers to it. Set `Sendmail` as the site's Sendmail_Path; read what arrived with Mails().
#pragma once
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace kivo_test {

// Debian's aiosmtpd in a process of its own, on a free loopback port, with a private folder for
// what it files; the process ends and the folder goes with the object.
class Aiosmtpd {
public:
    // Makes the folder "<prefix>-XXXXXX" in the temporary folder and picks the port; the server
    // starts with Start.
    explicit Aiosmtpd(const std::string& prefix);
    ~Aiosmtpd();
    Aiosmtpd(const Aiosmtpd&) = delete;
    Aiosmtpd& operator=(const Aiosmtpd&) = delete;

    // Runs "python3 -m aiosmtpd -n -l 127.0.0.1:<Port>" and the arguments (the handler and its
    // own), with PYTHONPATH set when a module folder is given, and waits while it starts; throws
    // when it never accepts.
    void Start(const std::vector<std::string>& arguments, const std::string& module_folder = {});

    std::string Folder;
    int Port = 0;

private:
    int Pid = -1;
};

// What read() returns once it holds at least `count` items, or when the time is up.
template <typename Read>
auto Wait_For_Count(std::size_t count, std::chrono::milliseconds limit, Read read) {
    auto end = std::chrono::steady_clock::now() + limit;
    auto items = read();
    while (items.size() < count && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        items = read();
    }
    return items;
}

struct Received_Mail {
    std::string Raw;      // the file as the server stored it (line ends as it wrote them)
    std::string Headers;  // the header block, lines ended by "\n"
    std::string Body;     // everything after the empty line, line ends "\n"
    // The value of the first header of that name (any letter case); empty when absent.
    std::string Header(const std::string& name) const;
};

struct Mail_Server {
    std::string Folder;    // private folder of the server, the wrapper and its configuration
    std::string Maildir;   // where the server files the mails (new/ holds them)
    std::string Sendmail;  // the wrapper: "-oi -t" and the mail on standard input, like sendmail
    int Port = 0;

    Mail_Server();
    ~Mail_Server();
    Mail_Server(const Mail_Server&) = delete;
    Mail_Server& operator=(const Mail_Server&) = delete;

    // The mails received so far, oldest first.
    std::vector<Received_Mail> Mails() const;
    // Waits until at least `count` mails arrived (or the time is up) and returns them.
    std::vector<Received_Mail> Wait_For(std::size_t count,
                                        std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) const;
    // Removes the mails received so far.
    void Clear() const;

private:
    Aiosmtpd Process{"kivo-mail"};
};

}  // namespace kivo_test
