/*
 * Speaks SMTP over one non-blocking socket held by Connection. Every read and write of Connection
 * waits through Ready, which is bounded by the control's Wait and Deadline and runs While_Waiting
 * on its Keep_Alive beat. Smtp_Send resolves and connects, while Smtp_Dialogue adopts a given
 * socket; both go on to Talk. Talk reads the greeting, tries EHLO and then HELO, authenticates
 * when credentials are given, and calls Deliver for MAIL FROM, RCPT TO and DATA. Any failed step
 * returns false, and Broken tells Talk whether a QUIT may still be written.
 */
#include "kivo/mailing/smtp_client.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kivo/text.h"

namespace kivo {

namespace {

// Only blanks and tabs are removed; an all-blank text gives an empty string.
std::string Trim(std::string_view text) {
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    std::size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

using Clock = std::chrono::steady_clock;

// One connection: every wait for the peer ends after the control's Wait, and none goes past its
// Deadline; While_Waiting runs in long waits.
class Connection {
public:
    // Control is held by reference, so the Smtp_Control must outlive the Connection. The first
    // While_Waiting falls due one Keep_Alive after construction.
    explicit Connection(const Smtp_Control& control) : Control(control), Last_Keep_Alive(Clock::now()) {}
    // Closing here means every way out of Smtp_Send and Smtp_Dialogue closes the socket.
    ~Connection() {
        if (Fd >= 0) close(Fd);
    }

    // Making the socket non-blocking means reads and writes only ever wait inside Ready. If
    // F_GETFL fails, the flags are left as they are.
    void Adopt(int fd) {
        Fd = fd;
        int flags = fcntl(Fd, F_GETFL);
        if (flags >= 0) fcntl(Fd, F_SETFL, flags | O_NONBLOCK);
    }

    bool Open(const Smtp_Endpoint& endpoint) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(endpoint.Host.c_str(), endpoint.Port.c_str(), &hints, &found) != 0) return false;
        // Each resolved address is tried in turn until one connects. Fd stays -1 when all of them
        // fail.
        for (addrinfo* at = found; at && Fd < 0; at = at->ai_next) {
            int fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, at->ai_protocol);
            if (fd < 0) continue;
            // Fd is set before connecting because Ready polls Fd while the connection completes.
            Fd = fd;
            // Small writes go at once: the final dot follows the data after the caller's step,
            // and must not wait for the server to acknowledge the data first.
            int yes = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            if (connect(fd, at->ai_addr, at->ai_addrlen) == 0) break;
            int error = 0;
            socklen_t length = sizeof error;
            // A non-blocking connect reports EINPROGRESS and completes by becoming writable.
            // SO_ERROR then tells success from failure; a refused connection, for example, closes
            // this socket and moves on to the next address.
            if ((errno == EINPROGRESS || errno == EINTR) && Ready(POLLOUT) &&
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                break;
            close(fd);
            Fd = -1;
        }
        freeaddrinfo(found);
        return Fd >= 0;
    }

    bool Write(std::string_view data) {
        while (!data.empty()) {
            // MSG_NOSIGNAL makes a closed peer give an error from send instead of a SIGPIPE, and
            // that error marks the connection Broken.
            ssize_t sent = send(Fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                data.remove_prefix(static_cast<std::size_t>(sent));
                continue;
            }
            if (sent < 0 && errno == EINTR) continue;
            // Only a full send buffer waits. A wait that runs out, or a send that returns 0, falls
            // through to Broken.
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && Ready(POLLOUT)) continue;
            Broken = true;
            return false;
        }
        return true;
    }

    // One reply, multi-line replies joined: its code (0 when the peer failed) and its text lines.
    int Reply(std::vector<std::string>* lines = nullptr) {
        while (true) {
            std::string line;
            // A line shorter than three characters, or one not starting with three digits, sets
            // Broken and returns 0. No caller takes 0 for success.
            if (!Read_Line(line) || line.size() < 3 || !isdigit((unsigned char)line[0]) ||
                !isdigit((unsigned char)line[1]) || !isdigit((unsigned char)line[2])) {
                Broken = true;
                return 0;
            }
            // A line that holds only the code contributes an empty text line.
            if (lines) lines->push_back(line.size() > 4 ? line.substr(4) : std::string());
            if (line.size() == 3 || line[3] != '-') return std::stoi(line.substr(0, 3));
        }
    }

    // Whether a wait ran out or the peer went away or spoke no SMTP: nothing more can be said.
    bool Broken = false;

private:
    // Waits until the socket is ready for the events: false when the wait or the dialogue's time
    // is up first.
    bool Ready(short events) {
        // The wait ends at whichever comes first: now plus Wait, or the Deadline.
        Clock::time_point end = Clock::now() + Control.Wait;
        if (Control.Deadline < end) end = Control.Deadline;
        while (true) {
            Clock::time_point now = Clock::now();
            if (now >= end) return false;
            // The caller's work falls due in waits that ended with the server's answer too (a
            // server that answers line by line, a step outside the waits): run it before waiting
            // again, so that the poll's time is never past and the work never skipped.
            if (Control.While_Waiting && now >= Last_Keep_Alive + Control.Keep_Alive) {
                Control.While_Waiting();
                Last_Keep_Alive = now = Clock::now();
                if (now >= end) return false;
            }
            Clock::time_point until = end;
            // poll wakes at the next keep-alive at the latest, so While_Waiting keeps its beat
            // even inside one long wait.
            if (Control.While_Waiting && Last_Keep_Alive + Control.Keep_Alive < until)
                until = Last_Keep_Alive + Control.Keep_Alive;
            // Rounding up keeps a sub-millisecond remainder from becoming a zero timeout that
            // would spin. The cap keeps the value within poll's int.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
            pollfd wanted{Fd, events, 0};
            int ready = poll(&wanted, 1, static_cast<int>(std::min<long long>(left, 1 << 30)));
            if (ready > 0) return true;  // ready, or failed: the next call finds out which
            // After EINTR or a poll timeout, the loop recomputes the time left; it either returns
            // at the end or runs the caller's work.
            if (ready < 0 && errno != EINTR) return false;
        }
    }

    // Buffer keeps any bytes past the returned line for the next call, because a server may send
    // several reply lines at once.
    bool Read_Line(std::string& line) {
        while (true) {
            std::size_t end = Buffer.find('\n');
            if (end != std::string::npos) {
                line = Buffer.substr(0, end);
                // A CR before the LF is dropped, so a bare LF also ends a line.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                Buffer.erase(0, end + 1);
                return true;
            }
            // A line that grows past 64 KiB without a line end counts as a failure, which keeps
            // the buffer bounded.
            if (Buffer.size() > 65536) return false;
            char chunk[4096];
            ssize_t got = recv(Fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (got > 0) {
                Buffer.append(chunk, static_cast<std::size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && Ready(POLLIN)) continue;
            // got == 0 means the peer closed the connection.
            return false;
        }
    }

    const Smtp_Control& Control;
    Clock::time_point Last_Keep_Alive;
    int Fd = -1;
    std::string Buffer;
};

std::string Local_Host_Name() {
    char name[256] = {};
    // One byte less than the buffer is passed, and the buffer starts zeroed, so the name always
    // ends in a NUL even when truncated. A failed or empty name gives "localhost".
    if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
    return name;
}

// The AUTH mechanisms an EHLO reply lists, in upper case with blanks around them.
std::string Auth_Mechanisms(const std::vector<std::string>& ehlo) {
    // The "AUTH " form is searched over all lines before "AUTH=". The blanks added around the list
    // let a search for " LOGIN " match whole words only; for example, "AUTH PLAIN LOGIN" gives "
    // PLAIN LOGIN ".
    for (const char* prefix : {"AUTH ", "AUTH="})
        for (const auto& line : ehlo)
            if (Upper_Case(line.substr(0, 5)) == prefix) return " " + Upper_Case(line.substr(5)) + " ";
    return {};
}

// Both "SIZE 10240000" and a bare "SIZE" count, since only the first word of each line is
// compared.
bool Announces_Size(const std::vector<std::string>& ehlo) {
    for (const auto& line : ehlo) {
        std::string word = Upper_Case(line.substr(0, line.find(' ')));
        if (word == "SIZE") return true;
    }
    return false;
}

bool Cram_Md5(Connection& peer, const Smtp_Mail& mail) {
    std::vector<std::string> challenge;
    if (!peer.Write("AUTH CRAM-MD5\r\n") || peer.Reply(&challenge) != 334) return false;
    // A 334 reply pushed at least one text line, so back() exists. The answer is the user, a blank
    // and the hex HMAC, sent in Base64.
    std::string answer = Cram_Md5_Answer(mail.User, mail.Password, Base64_Decode(challenge.back()));
    return peer.Write(Base64_Encode(answer) + "\r\n") && peer.Reply() == 235;
}

bool Login(Connection& peer, const Smtp_Mail& mail) {
    // The chain stops at the first failed step. The user and the password each go Base64-encoded
    // on a line of their own.
    return peer.Write("AUTH LOGIN\r\n") && peer.Reply() == 334 && peer.Write(Base64_Encode(mail.User) + "\r\n") &&
           peer.Reply() == 334 && peer.Write(Base64_Encode(mail.Password) + "\r\n") && peer.Reply() == 235;
}

// The dialogue after the greeting and EHLO/HELO; true when the mail was accepted.
bool Deliver(Connection& peer, const Smtp_Mail& mail, const Smtp_Control& control, bool size_announced) {
    // Dot-stuffing: ".x" goes out as "..x", so no body line can end the DATA early.
    std::string data;
    for (const auto& line : mail.Lines) {
        if (!line.empty() && line[0] == '.') data += '.';
        data += line;
        data += "\r\n";
    }
    std::size_t size = 0;
    // SIZE counts the lines as sent, each with its CRLF, before stuffing. For example, the lines
    // "a" and "" give 3 + 2 = 5.
    for (const auto& line : mail.Lines) size += line.size() + 2;
    std::string command = "MAIL FROM:<" + Envelope_Address(mail.From) + ">";
    if (size_announced && size > 0) command += " SIZE=" + std::to_string(size);
    if (!peer.Write(command + "\r\n") || peer.Reply() != 250) return false;
    // An empty recipient list ends the dialogue after MAIL FROM; Talk still sends QUIT.
    if (mail.Recipients.empty()) return false;
    for (const auto& recipient : mail.Recipients) {
        if (!peer.Write("RCPT TO:<" + recipient + ">\r\n")) return false;
        int code = peer.Reply();
        if (code != 250 && code != 251) return false;
    }
    // The whole data is written before Before_Data_End runs, so the caller decides only at the
    // final dot.
    if (!peer.Write("DATA\r\n") || peer.Reply() != 354 || !peer.Write(data)) return false;
    if (control.Before_Data_End && !control.Before_Data_End()) {
        // Inside the data only a closed connection withdraws it.
        peer.Broken = true;
        return false;
    }
    // Only a 250 reply after the dot counts as delivered.
    return peer.Write(".\r\n") && peer.Reply() == 250;
}

// The dialogue from the greeting on; true when the mail was accepted.
bool Talk(Connection& peer, const Smtp_Mail& mail, const Smtp_Control& control) {
    if (peer.Reply() != 220) return false;
    // The host name is looked up once per process and reused for every mail.
    static const std::string host = Local_Host_Name();
    std::vector<std::string> ehlo;
    int code = peer.Write("EHLO " + host + "\r\n") ? peer.Reply(&ehlo) : 0;
    // Any 25x reply to EHLO counts as accepted.
    bool extended = code >= 250 && code <= 259;
    if (!extended) {
        ehlo.clear();
        // Another failing code, such as a server that does not know EHLO, falls back to HELO.
        if (code == 0) return false;  // the peer is gone or garbled: nothing more to say
        code = peer.Write("HELO " + host + "\r\n") ? peer.Reply() : 0;
        if (code < 250 || code > 259) return false;
    }
    // AUTH is only tried after EHLO, since a HELO server lists no mechanisms.
    if (extended && (!mail.User.empty() || !mail.Password.empty())) {
        // A failed authentication does not end the dialogue: the server decides at MAIL FROM.
        std::string mechanisms = Auth_Mechanisms(ehlo);
        // CRAM-MD5 is preferred. LOGIN is tried only when CRAM-MD5 is absent or fails, and its
        // result is not checked.
        bool done = mechanisms.find(" CRAM-MD5 ") != std::string::npos && Cram_Md5(peer, mail);
        if (!done && mechanisms.find(" LOGIN ") != std::string::npos) Login(peer, mail);
    }
    // When Before_Mail returns false, Deliver is skipped, but the QUIT below is still sent.
    bool delivered = (!control.Before_Mail || control.Before_Mail()) &&
                     Deliver(peer, mail, control, extended && Announces_Size(ehlo));
    // The reply to QUIT is read but does not change the result.
    if (!peer.Broken && peer.Write("QUIT\r\n")) peer.Reply();
    return delivered;
}

}  // namespace

// Only the first colon splits the setting, and both sides are trimmed. For example, "host : 2525"
// gives "host" and "2525".
Smtp_Endpoint Parse_Smtp_Server(std::string_view server) {
    std::size_t colon = server.find(':');
    Smtp_Endpoint endpoint{Trim(server.substr(0, colon)), "smtp"};
    if (colon != std::string_view::npos) {
        std::string port = Trim(server.substr(colon + 1));
        if (!port.empty()) endpoint.Port = port;
    }
    return endpoint;
}

std::string Envelope_Address(std::string_view text) {
    std::size_t open = text.find('<');
    std::size_t close = open == std::string_view::npos ? open : text.find('>', open + 1);
    // A '<' without a later '>' falls back to the whole text, trimmed.
    if (close != std::string_view::npos) return Trim(text.substr(open + 1, close - open - 1));
    return Trim(text);
}

std::vector<std::string> Envelope_Addresses(std::string_view list) {
    std::vector<std::string> addresses;
    bool quoted = false;
    std::size_t start = 0;
    // i runs up to the size itself so that the last piece is taken too. "\"B, A\" <a@b>, c@d"
    // gives "a@b" and "c@d", because the quoted comma is skipped.
    for (std::size_t i = 0; i <= list.size(); ++i) {
        if (i < list.size() && list[i] == '"') quoted = !quoted;
        if (i == list.size() || (list[i] == ',' && !quoted)) {
            std::string address = Envelope_Address(list.substr(start, i - start));
            if (!address.empty()) addresses.push_back(address);
            start = i + 1;
        }
    }
    return addresses;
}

std::string Base64_Encode(std::string_view data) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Each group of three bytes becomes four characters, and a short last group is padded with
    // '='. For example, "ab" gives "YWI=".
    for (std::size_t i = 0; i < data.size(); i += 3) {
        unsigned value = static_cast<unsigned char>(data[i]) << 16;
        if (i + 1 < data.size()) value |= static_cast<unsigned char>(data[i + 1]) << 8;
        if (i + 2 < data.size()) value |= static_cast<unsigned char>(data[i + 2]);
        text += digits[(value >> 18) & 63];
        text += digits[(value >> 12) & 63];
        text += i + 1 < data.size() ? digits[(value >> 6) & 63] : '=';
        text += i + 2 < data.size() ? digits[value & 63] : '=';
    }
    return text;
}

std::string Base64_Decode(std::string_view text) {
    std::string data;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        int digit;
        if (c >= 'A' && c <= 'Z') digit = c - 'A';
        else if (c >= 'a' && c <= 'z') digit = c - 'a' + 26;
        else if (c >= '0' && c <= '9') digit = c - '0' + 52;
        else if (c == '+') digit = 62;
        else if (c == '/') digit = 63;
        else continue;
        // Characters outside the alphabet, '=' and line breaks included, are skipped. Each 8
        // collected bits give one byte, and any leftover padding bits are dropped. Only the low
        // bits of value are read, so its unsigned wrap-around does no harm.
        value = (value << 6) | static_cast<unsigned>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            data += static_cast<char>((value >> bits) & 0xFF);
        }
    }
    return data;
}

std::string Cram_Md5_Answer(std::string_view user, std::string_view password, std::string_view challenge) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The HMAC is keyed by the password and taken over the decoded challenge. MD5 gives 16 bytes,
    // which become 32 hex digits.
    HMAC(EVP_md5(), password.data(), static_cast<int>(password.size()),
         reinterpret_cast<const unsigned char*>(challenge.data()), challenge.size(), digest, &length);
    return std::string(user) + " " + Lower_Hex({reinterpret_cast<const char*>(digest), length});
}

bool Smtp_Send(const std::string& server, const Smtp_Mail& mail, const Smtp_Control& control) {
    Connection peer(control);
    // Not_Reached runs only when no connection opened. A failure after connecting returns false
    // without calling it.
    if (peer.Open(Parse_Smtp_Server(server))) return Talk(peer, mail, control);
    if (control.Not_Reached) control.Not_Reached();
    return false;
}

bool Smtp_Dialogue(int socket, const Smtp_Mail& mail, const Smtp_Control& control) {
    Connection peer(control);
    // The adopted socket belongs to peer, whose destructor closes it when the dialogue returns.
    peer.Adopt(socket);
    return Talk(peer, mail, control);
}

}  // namespace kivo
