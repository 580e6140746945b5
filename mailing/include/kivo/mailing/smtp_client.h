// The SMTP client of the mailer: one connection per mail, plain SMTP without TLS, every wait
// (connect, reply, write) bounded and the whole dialogue ended by its deadline, AUTH CRAM-MD5 or
// LOGIN when credentials are given.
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
};

// How long the dialogue may take, and the caller's work inside it.
struct Smtp_Control {
    std::chrono::milliseconds Wait = std::chrono::seconds(60);  // each wait for the server
    // The whole dialogue ends here, whatever the server still says.
    std::chrono::steady_clock::time_point Deadline = std::chrono::steady_clock::time_point::max();
    // Runs once the server greeted the client, just before MAIL FROM; false gives the mail up (QUIT).
    std::function<bool()> Before_Mail;
    // Runs when the data went out, just before the final "."; false gives the mail up unsent:
    // the connection is closed without the "." and the server drops the data.
    std::function<bool()> Before_Data_End;
    // Runs every Keep_Alive while the client waits for the server.
    std::function<void()> While_Waiting;
    std::chrono::milliseconds Keep_Alive = std::chrono::seconds(5);
    // Runs when no connection to the server could be opened (its name not found, every address
    // refused or silent): the mail was not sent, and the server never heard of it.
    std::function<void()> Not_Reached;
};

// Delivers the mail to the server; true only when the server accepted the sender, every
// recipient (250 or 251) and the data. The connection is always closed, with QUIT once the
// greeting and EHLO/HELO went through (but in the data, where QUIT would be text of the mail).
bool Smtp_Send(const std::string& server, const Smtp_Mail& mail, const Smtp_Control& control = {});

// The same dialogue on a socket already connected to the server; the socket is closed.
bool Smtp_Dialogue(int socket, const Smtp_Mail& mail, const Smtp_Control& control = {});

}  // namespace kivo
