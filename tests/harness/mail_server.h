// A real mail peer for the tests: an SMTP server (Debian's aiosmtpd) that files every mail it
// receives in a Maildir, and a sendmail-compatible program (msmtp behind a wrapper script) that
// delivers to it. Set `Sendmail` as the site's Sendmail_Path; read what arrived with Mails().
#pragma once
#include <chrono>
#include <string>
#include <vector>

namespace kivo_test {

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
    int Pid = -1;
};

}  // namespace kivo_test
