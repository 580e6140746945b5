#include "kivo/site_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "kivo/config_file.h"

namespace kivo {

namespace {

// The folders beside the programs' folder that the programs write in.
constexpr std::string_view Written_Folders[] = {"../templates", "../backup", "../php-temp"};

}  // namespace

std::string Site_Path(std::string_view path) {
    const char* folder = std::getenv(Site_Files_Variable);
    if (!folder || !*folder) return std::string(path);
    std::string own = std::string(folder) + "/";
    if (path == Config_File_Name) return own + std::string(path);
    for (std::string_view written : Written_Folders) {
        // The folder itself or a path beneath it; "../templates2" is another folder.
        bool beneath = path.size() == written.size() || (path.size() > written.size() && path[written.size()] == '/');
        if (path.substr(0, written.size()) == written && beneath) return own + std::string(path.substr(3));
    }
    return std::string(path);
}

std::string Shown_Path(const std::string& path) {
    std::error_code unknown;  // the path as it is given
    return std::filesystem::absolute(path, unknown).lexically_normal().string();
}

int Make_Site_Folder(const std::string& path, mode_t mode) {
    if (mkdir(path.c_str(), mode) == 0) return 0;
    if (errno != EEXIST) return errno;
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return errno;
    return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

bool Write_Private_File(const std::string& folder, const std::string& path, std::string_view text, bool replace) {
    int folder_error = Make_Site_Folder(folder, 0700);
    if (folder_error != 0) {
        errno = folder_error;
        return false;
    }
    struct stat status;
    if (stat(folder.c_str(), &status) != 0) return false;
    std::string temporary = path + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) return false;
    // Root writing in the programs' folder (kivoconfig from a root shell) leaves the file theirs.
    bool written = fchmod(fd, 0600) == 0 && (geteuid() != 0 || fchown(fd, status.st_uid, status.st_gid) == 0) &&
                   write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (written) written = replace ? rename(temporary.c_str(), path.c_str()) == 0 : link(temporary.c_str(), path.c_str()) == 0;
    int reason = errno;  // the caller's to tell
    if (!written || !replace) unlink(temporary.c_str());
    errno = reason;
    return written;
}

Hex_File Read_Hex_File(const std::string& path, std::size_t digits, std::string& text) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT ? Hex_File::Missing : Hex_File::Unreadable;
    // One byte more than wanted tells a longer file.
    std::string buffer(digits + 1, '\0');
    ssize_t got = read(fd, buffer.data(), buffer.size());
    close(fd);
    if (got != static_cast<ssize_t>(digits)) return Hex_File::Unreadable;
    buffer.resize(digits);
    if (buffer.find_first_not_of("0123456789abcdef") != std::string::npos) return Hex_File::Unreadable;
    text = buffer;
    return Hex_File::Read;
}

}  // namespace kivo
