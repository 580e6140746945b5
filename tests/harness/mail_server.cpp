/*
 * Runs a local SMTP server as a child process, with a sendmail-style wrapper that delivers to it,
 * and reads back what it filed. Aiosmtpd gets a temporary folder and a loopback port in its
 * constructor, launches python3's aiosmtpd in Start, and on destruction stops the child and
 * deletes the folder. Mail_Server holds one Aiosmtpd: it writes the msmtp configuration and the
 * wrapper into that folder, then starts the server with the Mailbox handler aimed at Maildir.
 * Mails reads Maildir/new oldest first and splits each file; Wait_For polls Mails and Clear
 * empties new/.
 */
#include "mail_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "harness.h"

namespace kivo_test {

namespace fs = std::filesystem;

namespace {

void Write_File(const std::string& path, const std::string& text, mode_t mode) {
    // The temporary stream is flushed and closed at the end of this statement, so chmod runs on
    // the finished file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    chmod(path.c_str(), mode);
}

std::string Lower(std::string text) {
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::string Received_Mail::Header(const std::string& name) const {
    // The colon is part of the match, so "To" does not match a "To-Extra:" line.
    std::string wanted = Lower(name) + ":";
    std::size_t start = 0;
    while (start < Headers.size()) {
        std::size_t end = Headers.find('\n', start);
        // Handles a last line that has no "\n".
        if (end == std::string::npos) end = Headers.size();
        std::string line = Headers.substr(start, end - start);
        if (Lower(line.substr(0, wanted.size())) == wanted) {
            std::string value = line.substr(wanted.size());
            // Only spaces are dropped, so "Subject:   Hi" gives "Hi"; a value of spaces alone
            // gives "" because npos is clamped to the size.
            return value.substr(std::min(value.find_first_not_of(' '), value.size()));
        }
        start = end + 1;
    }
    return {};
}

Aiosmtpd::Aiosmtpd(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the XXXXXX in place, so pattern becomes the real folder name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder for the SMTP server");
    Folder = pattern;
    Port = Free_Port();
}

Aiosmtpd::~Aiosmtpd() {
    // Pid stays -1 until Start forks, and a failed Start sets it back to -1, so only a running
    // child is signalled here.
    if (Pid > 0) {
        kill(Pid, SIGTERM);
        waitpid(Pid, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(Folder, ignored);
}

void Aiosmtpd::Start(const std::vector<std::string>& arguments, const std::string& module_folder) {
    std::vector<std::string> command{"python3", "-m", "aiosmtpd", "-n", "-l", "127.0.0.1:" + std::to_string(Port)};
    command.insert(command.end(), arguments.begin(), arguments.end());
    Pid = fork();
    if (Pid == 0) {
        if (!module_folder.empty()) setenv("PYTHONPATH", module_folder.c_str(), 1);
        std::vector<char*> argv;
        for (auto& argument : command) argv.push_back(argument.data());
        argv.push_back(nullptr);
        // Debian's interpreter, where the server's package lives, whatever python3 comes first on PATH.
        execv("/usr/bin/python3", argv.data());
        // _exit skips the atexit handlers and stdio buffers inherited from the test process when
        // execv fails.
        _exit(127);
    }
    // The interpreter may take long to start on a busy machine: wait while it runs, up to a minute.
    for (int i = 0; i < 1200; ++i) {
        if (Loopback_Accepts(Port)) return;
        // WNOHANG returns the pid only once the child has exited, which ends the wait early
        // instead of polling a dead server.
        if (waitpid(Pid, nullptr, WNOHANG) == Pid) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(Pid, SIGTERM);
    waitpid(Pid, nullptr, 0);
    // Reset so that the destructor does not signal or wait again.
    Pid = -1;
    throw std::runtime_error("the SMTP server did not start");
}

Mail_Server::Mail_Server() {
    // Process is a member, so it is constructed before this body runs and its Folder and Port are
    // already set.
    Folder = Process.Folder;
    Maildir = Folder + "/Maildir";
    Sendmail = Folder + "/sendmail";
    Port = Process.Port;
    // msmtp refuses a configuration file that others may read.
    Write_File(Folder + "/msmtprc",
               "defaults\nauth off\ntls off\n\naccount default\nhost 127.0.0.1\nport " + std::to_string(Port) +
                   "\nfrom kivo-site@localhost\n",
               0600);
    // "$@" passes the caller's sendmail arguments straight to msmtp, which reads the configuration
    // written above.
    Write_File(Sendmail, "#!/bin/sh\nexec /usr/bin/msmtp -C " + Folder + "/msmtprc \"$@\"\n", 0700);
    Process.Start({"-c", "aiosmtpd.handlers.Mailbox", Maildir});
}

// Process's destructor stops the server and removes the folder, along with the Maildir, the
// wrapper and msmtprc.
Mail_Server::~Mail_Server() = default;

std::vector<Received_Mail> Mail_Server::Mails() const {
    std::vector<std::pair<fs::file_time_type, fs::path>> files;
    std::error_code error;
    // While new/ does not exist yet, the error code is set and the loop yields nothing, so the
    // result is empty instead of an exception.
    for (const auto& entry : fs::directory_iterator(Maildir + "/new", error))
        files.emplace_back(entry.last_write_time(), entry.path());
    // Pairs sort by write time, and mails filed within the same time tick fall back to path order.
    std::sort(files.begin(), files.end());
    std::vector<Received_Mail> mails;
    for (const auto& [time, path] : files) {
        Received_Mail mail;
        mail.Raw = Read_File(path.string());
        std::string text = mail.Raw;
        // Raw keeps the stored line ends; the parsed parts use "\n" only.
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        std::size_t split = text.find("\n\n");
        // For "A: 1\nB: 2\n\nHi", split is 9, so Headers is "A: 1\nB: 2\n" (its last newline kept)
        // and Body is "Hi". A file without an empty line is all headers.
        mail.Headers = text.substr(0, split == std::string::npos ? text.size() : split + 1);
        mail.Body = split == std::string::npos ? std::string() : text.substr(split + 2);
        mails.push_back(std::move(mail));
    }
    return mails;
}

std::vector<Received_Mail> Mail_Server::Wait_For(std::size_t count, std::chrono::milliseconds limit) const {
    // Wait_For_Count rereads the folder every 20 ms until the count is reached or the limit
    // passes.
    return Wait_For_Count(count, limit, [this] { return Mails(); });
}

void Mail_Server::Clear() const {
    std::error_code error;
    // Only new/ is emptied, and failures are ignored through the error code.
    for (const auto& entry : fs::directory_iterator(Maildir + "/new", error)) fs::remove(entry.path(), error);
}

}  // namespace kivo_test
