/*
 * Provides the two SMTP peers the mailing tests talk to, and the record type both of them return.
 * Smtp_Sink starts a separate recorder process and reads back the mails it left as files in that
 * process's folder. Each file holds envelope lines, a blank line, then the data. Smtp_Peer listens
 * on a loopback port and runs one worker thread that accepts connections one at a time. Talk
 * replays the scripted reply table on the first connection only and serves later ones with default
 * replies. Accepted mails and first-connection commands are shared with the test thread under
 * Lock, while Closed and Stopping are atomics read across threads.
 */
#include "smtp_peers.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "harness.h"

namespace kivo_test {

namespace fs = std::filesystem;

namespace {

// Splits on LF and strips one trailing CR from each line, so CRLF and LF text give the same lines.
// A final newline adds no empty last line because the loop stops once start reaches the size:
// "a\r\nb\r\n" gives {"a","b"}, while "a\n\nb" keeps the empty middle line that Header_Lines looks
// for.
std::vector<std::string> Split_Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The lines before the first blank line are envelope entries keyed by their first word, and the
// rest is the message data. Without a blank line the whole text is read as head and Data stays
// empty.
Recorded_Mail Parse_Record(const std::string& text) {
    Recorded_Mail mail;
    std::size_t split = text.find("\n\n");
    std::istringstream head(text.substr(0, split));
    std::string line;
    while (std::getline(head, line)) {
        std::string word = line.substr(0, line.find(' '));
        // "RCPT a@b" gives word "RCPT" and value "a@b". A line with no space becomes the whole
        // word with an empty value.
        std::string value = line.size() > word.size() ? line.substr(word.size() + 1) : std::string();
        // Unknown words are ignored. RCPT appends on each line, and EHLO or HELO store the whole
        // line, like "EHLO name".
        if (word == "FROM") mail.From = value;
        else if (word == "RCPT") mail.Rcpt.push_back(value);
        else if (word == "SIZE") mail.Size = value;
        else if (word == "EHLO" || word == "HELO") mail.Greeting = line;
    }
    // The + 2 skips both newlines of the separator.
    mail.Data = split == std::string::npos ? std::string() : text.substr(split + 2);
    mail.Lines = Split_Lines(mail.Data);
    return mail;
}

}  // namespace

// With no empty line, every line counts as a header line.
std::vector<std::string> Recorded_Mail::Header_Lines() const {
    auto end = std::find(Lines.begin(), Lines.end(), std::string());
    return {Lines.begin(), end};
}

// With no empty line there is no body, so the result is empty rather than every line.
std::vector<std::string> Recorded_Mail::Body_Lines() const {
    auto end = std::find(Lines.begin(), Lines.end(), std::string());
    return end == Lines.end() ? std::vector<std::string>() : std::vector<std::string>(end + 1, Lines.end());
}

Smtp_Sink::Smtp_Sink(const Smtp_Sink_Options& options) {
    // Port is copied from Process before Start runs, so it takes whatever value Process holds at
    // that point.
    Port = Process.Port;
    std::vector<std::string> arguments{"-s", "10000000", "-c", "smtp_peer.Recorder", Process.Folder};
    // Slow is passed only when positive. std::to_string of a double gives six decimals, so 0.5
    // becomes "slow=0.500000".
    if (options.Slow > 0) arguments.push_back("slow=" + std::to_string(options.Slow));
    Process.Start(arguments, KIVO_MAILING_TESTS);
}

Smtp_Sink::~Smtp_Sink() = default;

std::vector<Recorded_Mail> Smtp_Sink::Mails() const {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overload leaves names empty instead of throwing when the folder can't be
    // listed.
    for (const auto& entry : fs::directory_iterator(Process.Folder, error)) {
        std::string name = entry.path().filename().string();
        if (name[0] != '.') names.push_back(name);
    }
    // Sorting makes the order that of the file names, not of the directory listing.
    std::sort(names.begin(), names.end());
    std::vector<Recorded_Mail> mails;
    for (const auto& name : names) mails.push_back(Parse_Record(Read_File(Process.Folder + "/" + name)));
    return mails;
}

std::vector<Recorded_Mail> Smtp_Sink::Wait_For(std::size_t count, std::chrono::milliseconds limit) const {
    // Mails is passed as the source that Wait_For_Count re-reads, along with the count and the
    // time limit.
    return Wait_For_Count(count, limit, [this] { return Mails(); });
}

// Each RCPT of each mail adds one, so one mail to two addresses counts once for each address.
std::map<std::string, int> Smtp_Sink::Per_Recipient() const {
    std::map<std::string, int> counts;
    for (const auto& mail : Mails())
        for (const auto& address : mail.Rcpt) ++counts[address];
    return counts;
}

Smtp_Peer::Smtp_Peer(Replies replies, Smtp_Peer_Options options)
    : Table(std::move(replies)), Options(std::move(options)) {
    Listener = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    // SO_REUSEADDR lets the port be bound again while earlier connections sit in TIME_WAIT.
    setsockopt(Listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // A small receive buffer so that a peer that stops reading blocks the client soon.
    int small = 4096;
    // Accepted sockets inherit the receive buffer from the listener, which is why it is set here,
    // before listen.
    setsockopt(Listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    Port = Bind_Loopback(Listener);
    listen(Listener, 16);
    // The worker starts only after bind and listen, and after Table and Options are set, so Serve
    // never sees a half-made peer.
    Worker = std::thread([this] { Serve(); });
}

Smtp_Peer::~Smtp_Peer() {
    // Stopping is set first so the loops in Serve and Talk end at their next check, each poll
    // waiting at most 100 ms. The join comes before close so the worker never polls a closed
    // descriptor.
    Stopping = true;
    shutdown(Listener, SHUT_RDWR);
    Worker.join();
    close(Listener);
}

std::vector<Recorded_Mail> Smtp_Peer::Mails() const {
    std::lock_guard<std::mutex> guard(Lock);
    // Returns a copy taken under the lock, so the caller keeps a snapshot while the worker may
    // still append.
    return Accepted;
}

std::vector<std::string> Smtp_Peer::Commands() const {
    std::lock_guard<std::mutex> guard(Lock);
    return Received;
}

bool Smtp_Peer::Client_Closed(std::chrono::milliseconds limit) const {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!Closed && std::chrono::steady_clock::now() < end) usleep(10000);
    return Closed;
}

// Connections are served one at a time on the worker thread, so a second client waits in the
// listen backlog until Talk returns. The 100 ms poll lets the loop notice Stopping.
void Smtp_Peer::Serve() {
    bool first = true;
    while (!Stopping) {
        pollfd wanted{Listener, POLLIN, 0};
        if (poll(&wanted, 1, 100) != 1) continue;
        int fd = accept(Listener, nullptr, nullptr);
        if (fd < 0) continue;
        Talk(fd, first);
        // Talk returns after the client closes, after a DROP, on Stopping, or when its 5 s drain
        // runs out.
        if (first) Closed = true;
        first = false;
        close(fd);
    }
}

namespace {

std::string Base64(const std::string& data) {
    // EVP_EncodeBlock writes 4 padded characters per 3 input bytes plus a terminating NUL, so 10
    // bytes need 4*4+1 = 17. The resize drops the NUL.
    std::string text(4 * ((data.size() + 2) / 3) + 1, '\0');
    int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                 reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    text.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
    return text;
}

std::string Unbase64(const std::string& text) {
    // EVP_DecodeBlock counts 3 bytes per 4 characters, including the zero bytes that padding
    // stands for. So one byte is removed per trailing '=': "YQ==" decodes to length 3, and two
    // pops leave one byte. Undecodable input gives an empty string.
    std::string data(3 * (text.size() / 4) + 3, '\0');
    int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(data.data()),
                                 reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0) return {};
    data.resize(static_cast<std::size_t>(length));
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '=' && !data.empty(); --i) data.pop_back();
    return data;
}

// Gives the CRAM-MD5 digest: HMAC-MD5 of the challenge keyed by the password, as lowercase hex
// with two characters per byte.
std::string Hmac_Md5_Hex(const std::string& key, const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
         text.size(), digest, &length);
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

// The address between the angle brackets of a MAIL or RCPT command.
std::string Bracketed(const std::string& line) {
    // Takes the first '<' and the next '>' after it. "MAIL FROM:<a@b> SIZE=5" gives "a@b", and a
    // line missing either bracket gives an empty string.
    std::size_t open = line.find('<'), close = line.find('>', open);
    return open == std::string::npos || close == std::string::npos ? std::string()
                                                                    : line.substr(open + 1, close - open - 1);
}

}  // namespace

// One connection: the first from the table, later ones as a plain server (so that a run can go
// on with its next mail).
void Smtp_Peer::Talk(int fd, bool first) {
    // Later connections get an empty table, so every say falls back to its normal reply.
    Replies table = first ? Table : Replies{};
    // Mode decides how the next line is read: as a command, a data line, a LOGIN user, a LOGIN
    // password or a CRAM-MD5 answer.
    enum class Mode { Commands, Data, Login_User, Login_Password, Cram } mode = Mode::Commands;
    std::string buffer, drip_code, login_user, challenge, authenticated, greeting;
    Recorded_Mail mail;
    // stalled and a non-empty drip_code stop command handling. dropped ends the talk without the
    // final drain, stop_reading pauses reads, and drop_in_data ends the talk on the first data
    // line.
    bool stalled = false, dropped = false, stop_reading = false, drop_in_data = false;
    // MSG_NOSIGNAL keeps a send to a closed client from raising SIGPIPE. The result of send is
    // ignored.
    auto send_text = [&](const std::string& text) { send(fd, text.data(), text.size(), MSG_NOSIGNAL); };
    // A single "STALL", "DROP" or "DRIP" entry sets a flag instead of sending anything. DRIP keeps
    // the first three characters of the normal reply as its code, so "250 2.1.0 ok" gives "250".
    // Other entries are sent in order, 50 ms apart.
    auto say = [&](const std::string& step, const std::string& normal) {
        auto found = table.find(step);
        if (found == table.end()) return send_text(normal);
        const auto& pieces = found->second;
        if (pieces.size() == 1 && pieces[0] == "STALL") stalled = true;
        else if (pieces.size() == 1 && pieces[0] == "DROP") dropped = true;
        else if (pieces.size() == 1 && pieces[0] == "DRIP") drip_code = normal.substr(0, 3);
        else
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                if (i) usleep(50000);
                send_text(pieces[i]);
            }
    };
    // Every line but the last starts with "250-" and the last with "250 ". With SIZE and no user
    // this gives "250-peer.test", "250-SIZE 10000000", "250 8BITMIME". AUTH appears only when a
    // user is set, and cram-fails is announced as CRAM-MD5.
    auto ehlo_reply = [&] {
        if (Options.No_Ehlo) return std::string("502 5.5.1 EHLO not offered\r\n");
        std::vector<std::string> lines{"peer.test"};
        if (Options.Size) lines.push_back("SIZE 10000000");
        if (!Options.User.empty()) {
            std::string mechanisms;
            for (const auto& name : Options.Mechanisms) mechanisms += " " + (name == "cram-fails" ? "CRAM-MD5" : name);
            lines.push_back("AUTH" + mechanisms);
        }
        lines.push_back("8BITMIME");
        std::string reply;
        for (std::size_t i = 0; i < lines.size(); ++i) reply += (i + 1 < lines.size() ? "250-" : "250 ") + lines[i] + "\r\n";
        return reply;
    };
    // A mechanism counts as offered only if it is listed and a user is set. A listed cram-fails
    // offers CRAM-MD5.
    auto offered = [&](const std::string& mechanism) {
        for (const auto& name : Options.Mechanisms)
            if (name == mechanism || (mechanism == "CRAM-MD5" && name == "cram-fails")) return !Options.User.empty();
        return false;
    };
    // The user is recorded only on success. Either way the mode returns to commands, so the client
    // may try again.
    auto authenticate = [&](const std::string& user, bool good) {
        if (good) authenticated = user;
        send_text(good ? "235 2.7.0 accepted\r\n" : "535 5.7.8 refused\r\n");
        mode = Mode::Commands;
    };

    say("GREETING", "220 peer.test ESMTP\r\n");
    // Starting at now sends the first drip line at once.
    auto next_drip = std::chrono::steady_clock::now();
    while (!dropped && !Stopping) {
        if (stalled || !drip_code.empty()) {
            // Say nothing more, or only ever more continuation lines: the client must give up and
            // close on its own.
            if (!drip_code.empty() && std::chrono::steady_clock::now() >= next_drip) {
                send_text(drip_code + "-still busy\r\n");
                // Adding to the schedule, rather than to now, keeps an even half-second pace
                // whatever the loop's timing.
                next_drip += std::chrono::milliseconds(500);
            }
            // Only the client's hang-up is asked for. Data it sends stays unread, and the 50 ms
            // poll also paces the drip check.
            pollfd hang{fd, POLLRDHUP, 0};
            if (poll(&hang, 1, 50) == 1 && (hang.revents & (POLLRDHUP | POLLHUP | POLLERR))) break;
            continue;
        }
        if (stop_reading) {
            // Read nothing for a while (the client's writes block), then drain what it sent until
            // it closes: its close can only arrive behind its data.
            usleep(1500000);
            stop_reading = false;
            // The lines drained after the pause are handled as message data up to the final dot.
            mode = Mode::Data;
            drop_in_data = false;
            continue;
        }
        // Lines are handled whole. Until the buffer holds a newline, the loop waits up to 100 ms
        // for more bytes, and a recv of 0 (client closed) or an error ends the talk.
        std::size_t end = buffer.find('\n');
        if (end == std::string::npos) {
            pollfd look{fd, POLLIN, 0};
            if (poll(&look, 1, 100) != 1) continue;
            char chunk[4096];
            ssize_t got = recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0) break;
            buffer.append(chunk, static_cast<std::size_t>(got));
            continue;
        }
        std::string line = buffer.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only the line and its LF are erased, so pipelined commands already in the buffer are
        // handled on the next turns.
        buffer.erase(0, end + 1);
        if (mode == Mode::Data) {
            // dropped skips the final drain, so Serve closes the socket at once.
            if (drop_in_data) {
                dropped = true;
                break;
            }
            if (line != ".") {
                // Dot-unstuffing: "..x" is stored as ".x", and each line gets its CR LF back.
                mail.Data += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
                continue;
            }
            mode = Mode::Commands;
            auto found = table.find("END");
            // The mail is recorded before the END reply is sent, and only without a scripted END
            // or with one beginning "250". A scripted "452 ..." still gets sent but records
            // nothing.
            if (found == table.end() || found->second[0].rfind("250", 0) == 0) {
                mail.Auth = authenticated;
                mail.Greeting = greeting;
                mail.Lines = Split_Lines(mail.Data);
                std::lock_guard<std::mutex> guard(Lock);
                Accepted.push_back(mail);
            }
            // Reset so that a second transaction on the same connection starts empty.
            mail = Recorded_Mail();
            say("END", "250 2.0.0 queued\r\n");
            continue;
        }
        if (mode == Mode::Login_User) {
            login_user = Unbase64(line);
            send_text("334 UGFzc3dvcmQ6\r\n");
            mode = Mode::Login_Password;
            continue;
        }
        if (mode == Mode::Login_Password) {
            // Both the user and the password must match exactly.
            authenticate(login_user, login_user == Options.User && Unbase64(line) == Options.Password);
            continue;
        }
        if (mode == Mode::Cram) {
            std::string answer = Unbase64(line);
            // The decoded answer is split at its first space into user and digest.
            std::string user = answer.substr(0, answer.find(' '));
            std::string digest = answer.size() > user.size() ? answer.substr(user.size() + 1) : std::string();
            bool cram_fails = std::find(Options.Mechanisms.begin(), Options.Mechanisms.end(), "cram-fails") !=
                              Options.Mechanisms.end();
            // With cram-fails listed, even a correct digest is refused.
            authenticate(user, !cram_fails && user == Options.User &&
                                   digest == Hmac_Md5_Hex(Options.Password, challenge));
            continue;
        }
        // AUTH answers and data lines return earlier, so only command lines reach Received.
        if (first) {
            std::lock_guard<std::mutex> guard(Lock);
            Received.push_back(line);
        }
        // The verb is the first four characters, case-sensitive, so "ehlo" gets 500.
        std::string verb = line.substr(0, 4);
        if (verb == "EHLO" || verb == "HELO") {
            // With No_Ehlo and no scripted EHLO, the reply is the 502 and no greeting is kept, so
            // the client must fall back to HELO.
            if (verb == "EHLO" && Options.No_Ehlo && !table.count("EHLO")) {
                say("EHLO", ehlo_reply());
                continue;
            }
            greeting = line;
            say(verb, verb == "EHLO" ? ehlo_reply() : "250 peer.test\r\n");
        } else if (verb == "AUTH") {
            // "AUTH LOGIN" gives "LOGIN". A bare "AUTH" gives an empty string, which matches no
            // mechanism and gets 504.
            std::string mechanism = line.size() > 5 ? line.substr(5, line.find(' ', 5) - 5) : std::string();
            // A scripted AUTH replaces the whole exchange, and its normal reply is empty.
            if (table.count("AUTH")) say("AUTH", "");
            else if (mechanism == "LOGIN" && offered("LOGIN")) {
                send_text("334 VXNlcm5hbWU6\r\n");
                mode = Mode::Login_User;
            } else if (mechanism == "CRAM-MD5" && offered("CRAM-MD5")) {
                // The challenge is kept for the check in Cram mode.
                challenge = "<" + std::to_string(std::rand()) + "." + std::to_string(time(nullptr)) + "@peer.test>";
                send_text("334 " + Base64(challenge) + "\r\n");
                mode = Mode::Cram;
            } else {
                send_text("504 5.5.4 mechanism not offered\r\n");
            }
        } else if (verb == "MAIL") {
            mail = Recorded_Mail();
            mail.From = Bracketed(line);
            std::size_t size = line.find(" SIZE=");
            // The value runs to the next space: "MAIL FROM:<a@b> SIZE=120 BODY=8BITMIME" gives
            // "120".
            if (size != std::string::npos) mail.Size = line.substr(size + 6, line.find(' ', size + 6) - size - 6);
            say("MAIL", "250 2.1.0 ok\r\n");
        } else if (verb == "RCPT") {
            std::string address = Bracketed(line);
            // Refused addresses get 550 whatever the script says, and are never added to the mail.
            if (address.rfind("refuse", 0) == 0) {
                send_text("550 5.1.1 no such user\r\n");
                continue;
            }
            auto found = table.find("RCPT");
            // A scripted reply not beginning "25" leaves the address out of the recorded mail.
            if (found == table.end() || found->second[0].rfind("25", 0) == 0) mail.Rcpt.push_back(address);
            say("RCPT", "250 2.1.5 ok\r\n");
        } else if (verb == "DATA") {
            auto found = table.find("DATA");
            std::string reply = found == table.end() ? "354 go ahead\r\n" : found->second[0];
            if (reply == "STOP_READING") {
                send_text("354 go ahead\r\n");
                stop_reading = true;
            } else if (reply == "DROP_IN_DATA") {
                send_text("354 go ahead\r\n");
                drop_in_data = true;
                mode = Mode::Data;
            } else {
                say("DATA", "354 go ahead\r\n");
                // Data mode starts only when the reply begins with 354, so a scripted refusal,
                // STALL or DROP keeps command mode.
                if (reply.rfind("354", 0) == 0) mode = Mode::Data;
            }
        } else if (verb == "QUIT") {
            say("QUIT", "221 2.0.0 bye\r\n");
        } else {
            // Every other verb, such as RSET or NOOP, gets 500.
            send_text("500 5.5.2 what\r\n");
        }
    }
    if (!dropped) {
        // Wait for the client to close its side.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        char chunk[4096];
        // Stops on the client's close (recv returns 0), on Stopping, or after 5 s.
        while (!Stopping && std::chrono::steady_clock::now() < until) {
            pollfd look{fd, POLLIN, 0};
            if (poll(&look, 1, 50) != 1) continue;
            if (recv(fd, chunk, sizeof chunk, 0) <= 0) break;
        }
    }
}

}  // namespace kivo_test
