// The SMTP client of the mailer: one connection per mail, plain SMTP without TLS, every wait
// (connect, reply, write) bounded, AUTH CRAM-MD5 or LOGIN when credentials are given.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

// The server of a setting "host", "host:port" or "host:" (the port "smtp" when none is given).
struct Smtp_Endpoint {
    std::string Host;
    std::string Port;
};
Smtp_Endpoint Parse_Smtp_Server(std::string_view server);

// The bare address of "Name <a@b>" or of "a@b", blanks around it removed.
std::string Envelope_Address(std::string_view text);
// The addresses of a list split at commas outside double quotes; empty pieces are skipped.
std::vector<std::string> Envelope_Addresses(std::string_view list);

// Base64 of a text, and the answer to a CRAM-MD5 challenge: "user hex(HMAC-MD5(password, challenge))".
std::string Base64_Encode(std::string_view data);
std::string Base64_Decode(std::string_view text);
std::string Cram_Md5_Answer(std::string_view user, std::string_view password, std::string_view challenge);

struct Smtp_Mail {
    std::string From;                     // the sender, as "Name <a@b>" or "a@b"
    std::vector<std::string> Recipients;  // bare addresses, one RCPT each
    std::vector<std::string> Lines;       // the whole message (headers, empty line, body), no line ends
    std::string User;                     // AUTH only when user or password is not empty
    std::string Password;
    // The caller's work in the dialogue's waits: Before_Mail runs once the server greeted the
    // client, just before MAIL FROM, and gives the mail up (QUIT) when it answers false;
    // On_Accepted runs as soon as the server took the mail, before QUIT.
    std::function<bool()> Before_Mail;
    std::function<void()> On_Accepted;
};

// Delivers the mail to the server; true only when the server accepted the sender, every
// recipient (250 or 251) and the data. Each wait ends after `limit`; the connection is always
// closed, with QUIT once the greeting and EHLO/HELO went through.
bool Smtp_Send(const std::string& server, const Smtp_Mail& mail,
               std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace kivo
