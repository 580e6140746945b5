/*
 * Builds the header lines of an outgoing mail, one string per header without line ends. Every
 * value passes through Header_Text, so a subject or address cannot start a new header line.
 * Mail_Date writes the date in the mail form, with the local offset from UTC.
 */
#include "kivo/mailing/mail_header.h"

#include <cstdio>

namespace kivo {

// Every byte below 0x20, and DEL, becomes a blank, which covers CR and LF. Bytes from 0x80 up are
// kept.
std::string Header_Text(std::string_view value) {
    std::string text(value);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return text;
}

std::string Mail_Date(std::time_t when) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    localtime_r(&when, &local);
    // tm_gmtoff is in seconds east of UTC. For example, -16200 gives an offset of -270 minutes, a
    // '-' sign and the text "-0430".
    long offset = local.tm_gmtoff / 60;
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[local.tm_wday], local.tm_mday,
                  months[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, sign,
                  offset / 60, offset % 60);
    return text;
}

std::vector<std::string> Mail_Header_Lines(const Mail_Header& header) {
    std::vector<std::string> lines;
    auto line = [&lines](std::string_view name, std::string_view value) {
        lines.push_back(std::string(name) + ": " + Header_Text(value));
    };
    line("Subject", header.Subject);
    // Only the words "PLAIN" and "HTML" add a Content-Type line; any other text type leaves it
    // out.
    if (header.Text_Type == "PLAIN") line("Content-Type", "text/plain;charset=ISO-8859-1");
    if (header.Text_Type == "HTML") line("Content-Type", "text/html;charset=ISO-8859-1");
    line("MIME-Version", "1.0");
    static const struct {
        const char *Word, *Name, *Number;
    } priorities[] = {{"LOW", "Low", "5"}, {"NORMAL", "Normal", "3"}, {"HIGH", "High", "1"}};
    // "HIGH" gives "X-MSMail-Priority: High" and "X-Priority: 1". An unknown word writes neither
    // priority line.
    for (const auto& priority : priorities)
        if (header.Priority == priority.Word) {
            line("X-MSMail-Priority", priority.Name);
            line("X-Priority", priority.Number);
        }
    line("X-mailer", Mailer_Name);
    if (!header.Reply_To.empty()) line("Reply-To", header.Reply_To);
    line("From", header.From);
    if (!header.Cc.empty()) line("Cc", header.Cc);
    line("To", header.To);
    // The Date line appears only when a date was set, as Compose_Mail does with the send time.
    if (header.Date) line("Date", Mail_Date(*header.Date));
    return lines;
}

}  // namespace kivo
