/*
 * Hands a finished mail to a sendmail-style program. The text is written to a private temporary
 * file, which becomes the program's standard input. With -t the program takes recipients from the
 * headers, and -oi keeps a lone dot from ending the message.
 */
#include "kivo/sendmail.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "kivo/spawn.h"

namespace kivo {

// Only an absolute path to an executable regular file counts, matching Run_Program, which refuses
// any path that does not start with '/'.
bool Sendmail_Usable(const std::string& path) {
    struct stat status;
    return !path.empty() && path[0] == '/' && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

// Needs exactly one '@' with text on both sides, and rejects blanks, control bytes and the listed
// punctuation, so "a@b, c@d" and "Name <a@b>" both fail.
bool Plain_Mail_Address(std::string_view address) {
    std::size_t at = address.find('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == address.size() ||
        address.find('@', at + 1) != std::string_view::npos)
        return false;
    for (char c : address) {
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return false;
        if (std::string_view(",;<>\"'()\\[]:").find(c) != std::string_view::npos) return false;
    }
    return true;
}

bool Send_Mail(const std::string& sendmail_path, const std::string& mail_text) {
    if (mail_text.empty() || !Sendmail_Usable(sendmail_path)) return false;
    // The mail goes to the program's standard input from a private file of its own.
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder && *folder ? folder : "/tmp") + "/kivo-mail-XXXXXX";
    // mkstemp replaces the six X's and creates a new file only this process's user can open.
    int descriptor = mkstemp(path.data());
    if (descriptor < 0) return false;
    bool written = write(descriptor, mail_text.data(), mail_text.size()) == static_cast<ssize_t>(mail_text.size());
    close(descriptor);
    Program_Run run;
    if (written) run = Run_Program({sendmail_path, "-oi", "-t"}, path);
    // The file is removed whether or not the program ran.
    unlink(path.c_str());
    // Success needs both a started program and exit status 0.
    return run.Started && run.Exit_Status == 0;
}

}  // namespace kivo
