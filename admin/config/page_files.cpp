/*
 * Reads and replaces page files whole with plain POSIX calls. A read loops to end of file,
 * retrying on EINTR. A replacement writes a temporary file in the same folder, syncs it and
 * renames it over the target, so the old file stays as it was when any step fails. The folder and
 * line-end helpers pass straight on to site_files and setting_rules.
 */
#include "page_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "kivo/site_files.h"
#include "setting_rules.h"

namespace kivo {

namespace {

// write may take fewer bytes than asked, so this loops; EINTR retries, while 0 or any other error
// gives false with errno as write left it.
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
    // With no slash, rfind gives npos and npos + 1 wraps to 0, so the temporary goes in the
    // current folder; "pages/a.html" gives "pages/.kivo-page-XXXXXX".
    std::string temporary = path.substr(0, slash + 1) + ".kivo-page-XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) return errno;
    // A new page is readable by the web server like the site's own page files.
    struct stat old_status;
    // The old file's permission bits are kept; 0644 is used only when there is no file to stat.
    mode_t mode = lstat(path.c_str(), &old_status) == 0 ? (old_status.st_mode & 07777) : 0644;
    // Cleared so that a failure which leaves errno untouched, such as write returning 0, is
    // reported as EIO.
    errno = 0;
    bool written = fchmod(fd, mode) == 0 && Write_All(fd, text) && fsync(fd) == 0;
    int error = written ? 0 : (errno ? errno : EIO);
    if (close(fd) != 0 && !error) error = errno;
    if (!error && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    // The temporary is removed on every failure, a failed rename included.
    if (error) unlink(temporary.c_str());
    return error;
}

int Make_Page_Folder() { return Make_Site_Folder(Site_Path(Page_Folder), 0755); }

std::string With_File_Line_Ends(const std::string& posted, const std::string& old_text) {
    return old_text.find("\r\n") != std::string::npos ? posted : Bare_Line_Feeds(posted);
}

}  // namespace kivo
