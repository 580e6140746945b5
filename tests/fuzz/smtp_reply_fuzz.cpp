// Fuzz target for the SMTP client's reading of replies: the input is the server's side of a
// whole dialogue, read by the client on a connected socket while it sends a mail with
// credentials (so that it reads the AUTH mechanisms and a CRAM-MD5 challenge too).
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "kivo/mailing/smtp_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
    // The whole answer waits in the socket, then the server is gone: no wait can last.
    std::size_t written = 0;
    while (written < size) {
        ssize_t sent = write(ends[1], data + written, size - written);
        if (sent <= 0) break;
        written += static_cast<std::size_t>(sent);
    }
    shutdown(ends[1], SHUT_WR);
    kivo::Smtp_Mail mail{.From = "Site <site@kivo.test>", .Recipients = {"ann@kivo.test", "bob@kivo.test"},
                         .Lines = {"Subject: x", "", ".dot", "body"}, .User = "tim", .Password = "pw"};
    int ends_seen = 0;
    kivo::Smtp_Control control{.Wait = std::chrono::milliseconds(20),
                               .Before_Data_End = [&] { return ++ends_seen == 1; }};
    bool sent = kivo::Smtp_Dialogue(ends[0], mail, control);
    if (ends_seen > 1 || (sent && ends_seen != 1)) __builtin_trap();
    close(ends[1]);
    return 0;
}
