// The mails of the mailer: header lines in front of the body lines, handed to the SMTP client.
#pragma once
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

inline constexpr const char* Mailer_Name = "Kivoforge v1.2.0 Mailer";

struct Outgoing_Mail {
    std::string From;
    std::string To;
    std::string Subject;
    std::string Server;                // "host" or "host:port"
    std::vector<std::string> Body;     // body lines without line ends
    std::string User;
    std::string Password;
    std::string Cc;
    std::string Bcc;                   // envelope only, never a header line
    std::string Reply_To;
    std::string Mailer = Mailer_Name;
    std::string Priority;              // "LOW", "NORMAL", "HIGH"; anything else: no priority lines
    std::string Text_Type;             // "PLAIN", "HTML"; anything else: no Content-Type line
    std::function<bool()> Before_Mail;  // handed to the SMTP client (Smtp_Mail)
    std::function<void()> On_Accepted;
};

// A text cut into lines at CR LF, CR or LF.
std::vector<std::string> Split_Mail_Lines(std::string_view text);

// "Tue, 4 Mar 2008 09:05:00 +0100": the local time of `when` with its offset from UTC.
std::string Mail_Date(std::time_t when);

// The header lines, an empty line and the body lines. CR and LF in a header value become blanks.
std::vector<std::string> Compose_Mail(const Outgoing_Mail& mail, std::time_t now);

// Composes the mail and sends it to every address of To, Cc and Bcc; true only when the server
// took it for all of them.
bool Send_Mail_Ex(const Outgoing_Mail& mail, std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace kivo
