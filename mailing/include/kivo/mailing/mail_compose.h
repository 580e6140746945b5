// The mails of the mailer: header lines in front of the body lines, handed to the SMTP client.
#pragma once
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "kivo/mailing/mail_header.h"
#include "kivo/mailing/smtp_client.h"

namespace kivo {

struct Outgoing_Mail {
    Mail_Header Header;                // its Date is the time of sending
    std::string Bcc;                   // envelope only, never a header line
    std::string Server;                // "host" or "host:port"
    std::vector<std::string> Body;     // body lines without line ends
    std::string User;
    std::string Password;
};

// A text cut into lines at CR LF, CR or LF.
std::vector<std::string> Split_Mail_Lines(std::string_view text);

// The header lines of the time `now`, an empty line and the body lines.
std::vector<std::string> Compose_Mail(const Outgoing_Mail& mail, std::time_t now);

// Composes the mail and sends it to every address of To, Cc and Bcc; true only when the server
// took it for all of them.
bool Send_Mail_Ex(const Outgoing_Mail& mail, const Smtp_Control& control = {});

}  // namespace kivo
