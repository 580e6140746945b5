#include "spool_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kivo {

namespace {

// The spool files this process holds, for a TERM to remove: a web server ends with it a request it
// gives up on (its browser gone), and what the run spooled goes with the run.
constexpr int Term_Slots = 4;
char Term_Paths[Term_Slots][4096];
volatile sig_atomic_t Term_Held[Term_Slots];

void Remove_Held_And_End(int signal_number) {
    for (int slot = 0; slot < Term_Slots; ++slot)
        if (Term_Held[slot]) unlink(Term_Paths[slot]);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// The slot that holds the path for a TERM, -1 when none is free or the path too long.
int Hold_For_Term(const std::string& path) {
    static bool handled = false;
    for (int slot = 0; slot < Term_Slots; ++slot) {
        if (Term_Held[slot] || path.size() >= sizeof Term_Paths[slot]) continue;
        std::memcpy(Term_Paths[slot], path.c_str(), path.size() + 1);
        Term_Held[slot] = 1;
        if (!handled) {
            struct sigaction action {};
            action.sa_handler = Remove_Held_And_End;
            sigemptyset(&action.sa_mask);
            handled = sigaction(SIGTERM, &action, nullptr) == 0;
        }
        return slot;
    }
    return -1;
}

void Let_Go_For_Term(int& slot) {
    if (slot >= 0) Term_Held[slot] = 0;
    slot = -1;
}

}  // namespace

Spool_File::Spool_File(const std::string& folder, const std::string& prefix) {
    for (int tries = 0; tries < 5 && Fd_ < 0; ++tries) {
        std::string path = folder + "/" + prefix + "XXXXXX";
        int fd = mkstemp(path.data());
        if (fd < 0) return;
        // Another run may have taken it for a leftover before it was locked: then it is gone.
        struct stat status;
        if (flock(fd, LOCK_EX) == 0 && fstat(fd, &status) == 0 && status.st_nlink > 0) {
            Fd_ = fd;
            Path_ = path;
            Term_Slot_ = Hold_For_Term(path);
        } else {
            close(fd);
        }
    }
}

Spool_File::~Spool_File() {
    Let_Go_For_Term(Term_Slot_);
    if (!Path_.empty()) unlink(Path_.c_str());
    if (Fd_ >= 0) close(Fd_);
}

void Spool_File::Kept() {
    Let_Go_For_Term(Term_Slot_);
    Path_.clear();
}

void Remove_Abandoned_Spool_Files(const std::string& folder, const std::vector<std::string>& prefixes) {
    DIR* listing = opendir(folder.c_str());
    if (!listing) return;
    std::vector<std::string> names;
    while (dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        for (const std::string& prefix : prefixes)
            if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    closedir(listing);
    for (const std::string& name : names) {
        std::string path = folder + "/" + name;
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        // Removed while locked: a run that has just made it finds it gone once it gets the lock.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(path.c_str());
        close(fd);
    }
}

bool No_Room(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

Descriptor_Writer::Descriptor_Writer(int fd) : Fd_(fd) { setp(Buffer_, Buffer_ + sizeof Buffer_); }

Descriptor_Writer::int_type Descriptor_Writer::overflow(int_type c) {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int Descriptor_Writer::sync() { return Drain() ? 0 : -1; }

bool Descriptor_Writer::Drain() {
    for (char* from = pbase(); from < pptr();) {
        ssize_t written = write(Fd_, from, static_cast<std::size_t>(pptr() - from));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (!Error_) Error_ = written < 0 ? errno : EIO;
            return false;
        }
        from += written;
    }
    setp(Buffer_, Buffer_ + sizeof Buffer_);
    return true;
}

}  // namespace kivo
