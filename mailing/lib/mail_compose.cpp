/*
 * Turns an outgoing mail into the line list that the SMTP client sends, then hands it to
 * Smtp_Send. Compose_Mail stamps the header with the send time, adds the empty line that ends the
 * header, then adds the body lines. Send_Mail_Ex gathers the envelope recipients from To, Cc and
 * Bcc.
 */
#include "kivo/mailing/mail_compose.h"

namespace kivo {

// Any CR, LF or CRLF ends a line, and a CRLF counts as one break. For example, "a\r\nb\n" gives
// "a", "b" and "". Empty text gives a single empty line.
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

std::vector<std::string> Compose_Mail(const Outgoing_Mail& mail, std::time_t now) {
    Mail_Header header = mail.Header;
    header.Date = now;
    std::vector<std::string> lines = Mail_Header_Lines(header);
    lines.emplace_back();
    lines.insert(lines.end(), mail.Body.begin(), mail.Body.end());
    return lines;
}

bool Send_Mail_Ex(const Outgoing_Mail& mail, const Smtp_Control& control) {
    Smtp_Mail envelope{.From = Header_Text(mail.Header.From), .Recipients = {},
                       .Lines = Compose_Mail(mail, std::time(nullptr)), .User = mail.User, .Password = mail.Password};
    // Bcc addresses only enter the envelope, never the header lines, so they get the mail without
    // being shown to the other recipients.
    for (const std::string* list : {&mail.Header.To, &mail.Header.Cc, &mail.Bcc})
        for (auto& address : Envelope_Addresses(Header_Text(*list))) envelope.Recipients.push_back(address);
    return Smtp_Send(mail.Server, envelope, control);
}

}  // namespace kivo
