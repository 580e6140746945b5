// The SMTP peers of the mailing tests: Debian's aiosmtpd recording every envelope and message
// (the programs' peer, in a process of its own), and an SMTP server in the test's own process
// that records what it accepts, checks authentication and misbehaves on purpose.
#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mail_server.h"

namespace kivo_test {

struct Recorded_Mail {
    std::string From;                 // the MAIL FROM address
    std::vector<std::string> Rcpt;    // every accepted RCPT address
    std::string Size;                 // the SIZE parameter, empty without
    std::string Auth;                 // the authenticated user, empty without
    std::string Greeting;             // "EHLO name" or "HELO name"
    std::string Data;                 // the data as received (CR LF line ends, dots unstuffed)
    std::vector<std::string> Lines;   // the data split into lines
    std::vector<std::string> Header_Lines() const;  // the lines before the first empty one
    std::vector<std::string> Body_Lines() const;    // the lines after it
};

struct Smtp_Sink_Options {
    double Slow = 0;                  // seconds to wait before accepting each mail
};

// aiosmtpd: recipients whose local part begins with "refuse" are refused with 550.
class Smtp_Sink {
public:
    explicit Smtp_Sink(const Smtp_Sink_Options& options = {});
    ~Smtp_Sink();
    Smtp_Sink(const Smtp_Sink&) = delete;
    Smtp_Sink& operator=(const Smtp_Sink&) = delete;

    int Port = 0;
    std::string Server() const { return "127.0.0.1:" + std::to_string(Port); }
    // The mails accepted so far, oldest first.
    std::vector<Recorded_Mail> Mails() const;
    std::vector<Recorded_Mail> Wait_For(std::size_t count,
                                        std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) const;
    // How many mails each recipient address received.
    std::map<std::string, int> Per_Recipient() const;

private:
    Aiosmtpd Process{"kivo-smtp"};
};

struct Smtp_Peer_Options {
    bool Size = true;                 // announce SIZE in the EHLO reply
    bool No_Ehlo = false;             // refuse EHLO
    // With a user: these AUTH mechanisms offered ("LOGIN", "CRAM-MD5", "PLAIN", and "cram-fails":
    // CRAM-MD5 offered and always refused), the credentials checked.
    std::string User;
    std::string Password;
    std::vector<std::string> Mechanisms;
};

// An SMTP server on a loopback port, in a thread of the test. It records every mail it accepts
// (recipients whose local part begins with "refuse" are refused with 550); the replies of its
// first connection can be scripted.
class Smtp_Peer {
public:
    // The reply to a step ("GREETING", "EHLO", "HELO", "AUTH", "MAIL", "RCPT", "DATA", "END" for
    // the end of the data, "QUIT"): a reply text with its line ends, or one of "STALL" (say
    // nothing), "DROP" (close the connection), "DRIP" (a continuation line of the step's reply
    // every half second, never the last line). "DROP_IN_DATA" as the DATA reply accepts the data
    // and closes after its first line; "STOP_READING" as the DATA reply answers 354 and then
    // reads nothing more. Replies given in several pieces are sent with a pause between them.
    using Replies = std::map<std::string, std::vector<std::string>>;
    explicit Smtp_Peer(Replies replies = {}, Smtp_Peer_Options options = {});
    ~Smtp_Peer();
    Smtp_Peer(const Smtp_Peer&) = delete;
    Smtp_Peer& operator=(const Smtp_Peer&) = delete;

    int Port = 0;
    std::string Server() const { return "127.0.0.1:" + std::to_string(Port); }
    // The mails accepted so far, oldest first (a mail is recorded before the client hears it was taken).
    std::vector<Recorded_Mail> Mails() const;
    // The commands received on the first connection (data lines left out), and whether the client
    // closed that connection.
    std::vector<std::string> Commands() const;
    bool Client_Closed(std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) const;

private:
    void Serve();
    void Talk(int fd, bool first);
    Replies Table;
    Smtp_Peer_Options Options;
    int Listener = -1;
    std::thread Worker;
    mutable std::mutex Lock;
    std::vector<std::string> Received;
    std::vector<Recorded_Mail> Accepted;
    std::atomic<bool> Closed{false};
    std::atomic<bool> Stopping{false};
};

}  // namespace kivo_test
