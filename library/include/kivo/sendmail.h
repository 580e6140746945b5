// Mail through the local sendmail program: its path checked, the mail text built from header
// values that cannot break their lines, and the program started without a shell.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kivo {

// Whether the path names an absolute, executable regular file as it stands (a path followed by
// options names nothing).
bool Sendmail_Usable(const std::string& path);

// One plain address "local@domain": one at sign with text on both sides, and no comma, semicolon,
// blank, angle bracket, quote, parenthesis, backslash or control byte, so that a header holding
// it names exactly this one recipient.
bool Plain_Mail_Address(std::string_view address);

struct Mail_Message {
    std::string To;
    std::string From;
    std::string Reply_To;      // no line when empty
    std::vector<std::pair<std::string, std::string>> Extra_Headers;  // after X-Mailer, in order
    std::string Content_Type;  // no line when empty
    std::string Subject;
    std::string Body;
};

// The mail as sendmail reads it with "-t": the header lines, an empty line, the body and a line
// feed. Empty when a header value holds CR, LF or another control byte.
std::string Mail_Text(const Mail_Message& mail);

// Starts [path, "-oi", "-t"] with the mail text on its standard input; true when the program
// ran and ended with status 0.
bool Send_Mail(const std::string& sendmail_path, const std::string& mail_text);

}  // namespace kivo
