#include "kivo/mailing/mail_compose.h"

#include "kivo/mailing/smtp_client.h"

namespace kivo {

namespace {

// A header value on one line: CR and LF become blanks.
std::string Header_Value(std::string value) {
    for (char& c : value)
        if (c == '\r' || c == '\n') c = ' ';
    return value;
}

}  // namespace

std::vector<std::string> Split_Mail_Lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    lines.emplace_back(text.substr(start));
    return lines;
}

std::string Mail_Date(std::time_t when) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    localtime_r(&when, &local);
    long offset = local.tm_gmtoff / 60;
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[local.tm_wday], local.tm_mday,
                  months[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, sign,
                  offset / 60, offset % 60);
    return text;
}

std::vector<std::string> Compose_Mail(const Outgoing_Mail& mail, std::time_t now) {
    std::vector<std::string> lines;
    lines.push_back("Subject: " + Header_Value(mail.Subject));
    if (mail.Text_Type == "PLAIN") lines.push_back("Content-Type: text/plain;charset=ISO-8859-1");
    if (mail.Text_Type == "HTML") lines.push_back("Content-Type: text/html;charset=ISO-8859-1");
    lines.push_back("MIME-Version: 1.0");
    if (mail.Priority == "LOW") lines.insert(lines.end(), {"X-MSMail-Priority: Low", "X-Priority: 5"});
    if (mail.Priority == "NORMAL") lines.insert(lines.end(), {"X-MSMail-Priority: Normal", "X-Priority: 3"});
    if (mail.Priority == "HIGH") lines.insert(lines.end(), {"X-MSMail-Priority: High", "X-Priority: 1"});
    lines.push_back("X-mailer: " + Header_Value(mail.Mailer));
    if (!mail.Reply_To.empty()) lines.push_back("Reply-To: " + Header_Value(mail.Reply_To));
    lines.push_back("From: " + Header_Value(mail.From));
    // Blind copies go to the envelope only: a Bcc line would show them to everyone.
    if (!mail.Cc.empty()) lines.push_back("Cc: " + Header_Value(mail.Cc));
    lines.push_back("To: " + Header_Value(mail.To));
    lines.push_back("Date: " + Mail_Date(now));
    lines.emplace_back();
    lines.insert(lines.end(), mail.Body.begin(), mail.Body.end());
    return lines;
}

bool Send_Mail_Ex(const Outgoing_Mail& mail, std::chrono::milliseconds limit) {
    Smtp_Mail envelope{.From = Header_Value(mail.From), .Recipients = {},
                       .Lines = Compose_Mail(mail, std::time(nullptr)), .User = mail.User, .Password = mail.Password,
                       .Before_Mail = mail.Before_Mail, .On_Accepted = mail.On_Accepted};
    for (const std::string* list : {&mail.To, &mail.Cc, &mail.Bcc})
        for (auto& address : Envelope_Addresses(Header_Value(*list))) envelope.Recipients.push_back(address);
    return Smtp_Send(mail.Server, envelope, limit);
}

}  // namespace kivo
