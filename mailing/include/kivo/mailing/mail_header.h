// The header lines of every mail the site sends, by SMTP (the mailer and its send-now form) or
// through sendmail (the single-message sender).
#pragma once
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

inline constexpr const char* Mailer_Name = "Kivoforge v1.2.0 Mailer";

struct Mail_Header {
    std::string From;
    std::string To;
    std::string Cc;                   // no line when empty
    std::string Reply_To;             // no line when empty
    std::string Subject;
    std::string Priority;             // "LOW", "NORMAL", "HIGH"; anything else: no priority lines
    std::string Text_Type;            // "PLAIN", "HTML"; anything else: no Content-Type line
    std::optional<std::time_t> Date;  // no line without one (sendmail writes its own)
};

// A header value kept on its line: every control byte, CR and LF among them, becomes a blank.
std::string Header_Text(std::string_view value);

// "Tue, 4 Mar 2008 09:05:00 +0100": the local time of `when` with its offset from UTC.
std::string Mail_Date(std::time_t when);

// The header lines, in this order: Subject, Content-Type, MIME-Version, the two priority lines,
// X-mailer, Reply-To, From, Cc, To, Date. Blind copies never get a line: it would show them to
// every recipient.
std::vector<std::string> Mail_Header_Lines(const Mail_Header& header);

}  // namespace kivo
