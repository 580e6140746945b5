#include "page_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "kivo/site_files.h"
#include "kivo/text.h"
#include "setting_rules.h"

namespace kivo {

namespace {

std::optional<std::string> Real_Path(const std::string& path) {
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) return std::nullopt;
    return std::string(resolved);
}

bool Write_All(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<std::string> Page_File_Path(std::string_view location) {
    // A control byte (a line feed, say) would make a file whose name no listing shows as it is.
    if (location.empty() || location.size() > Max_Text || Has_Control_Byte(location)) return std::nullopt;
    auto folder = Real_Path(Site_Path(Page_Folder));
    if (!folder) return std::nullopt;
    std::string text = Site_Path(location);
    std::size_t slash = text.rfind('/');
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : text.substr(0, slash);
    std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    auto resolved_parent = Real_Path(parent);
    if (!resolved_parent) return std::nullopt;
    if (*resolved_parent != *folder && resolved_parent->rfind(*folder + "/", 0) != 0) return std::nullopt;
    // A file can be made only in a folder: not under a plain file, nor in a page folder that a
    // file has taken the place of.
    struct stat status;
    if (stat(resolved_parent->c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
    std::string path = *resolved_parent + "/" + name;
    if (lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) return std::nullopt;
    return path;
}

std::optional<std::string> Read_Page_File(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[65536];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) != 0) {
        if (got < 0) {
            if (errno == EINTR) continue;
            close(fd);
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return text;
}

int Replace_Page_File(const std::string& path, const std::string& text) {
    std::size_t slash = path.rfind('/');
    std::string temporary = path.substr(0, slash + 1) + ".kivo-page-XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) return errno;
    // A new page is readable by the web server like the site's own page files.
    struct stat old_status;
    mode_t mode = lstat(path.c_str(), &old_status) == 0 ? (old_status.st_mode & 07777) : 0644;
    errno = 0;
    bool written = fchmod(fd, mode) == 0 && Write_All(fd, text) && fsync(fd) == 0;
    int error = written ? 0 : (errno ? errno : EIO);
    if (close(fd) != 0 && !error) error = errno;
    if (!error && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error) unlink(temporary.c_str());
    return error;
}

int Make_Page_Folder() { return Make_Site_Folder(Site_Path(Page_Folder), 0755); }

std::string With_File_Line_Ends(const std::string& posted, const std::string& old_text) {
    return old_text.find("\r\n") != std::string::npos ? posted : Bare_Line_Feeds(posted);
}

}  // namespace kivo
