// Mail through the local sendmail program: its path checked and the program started without a
// shell.
#pragma once
#include <string>
#include <string_view>

namespace kivo {

// Whether the path names an absolute, executable regular file as it stands (a path followed by
// options names nothing).
bool Sendmail_Usable(const std::string& path);

// One plain address "local@domain": one at sign with text on both sides, and no comma, semicolon,
// blank, angle bracket, quote, parenthesis, backslash or control byte, so that a header holding
// it names exactly this one recipient.
bool Plain_Mail_Address(std::string_view address);

// Starts [path, "-oi", "-t"] with the mail text on its standard input; true when the program
// ran and ended with status 0.
bool Send_Mail(const std::string& sendmail_path, const std::string& mail_text);

}  // namespace kivo
