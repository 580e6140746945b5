#include "kivo/page_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "kivo/output.h"
#include "kivo/site_files.h"
#include "kivo/text.h"

namespace kivo {

namespace {

std::optional<std::string> Real_Path(const std::string& path) {
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) return std::nullopt;
    return std::string(resolved);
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

std::FILE* Open_Page_File(std::string_view location) {
    auto path = Page_File_Path(location);
    if (!path) return nullptr;
    // A link put in the file's place since the check is not followed out of the folder.
    int fd = open(path->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "rb");
    if (!file) close(fd);
    return file;
}

void Write_Page_File(std::FILE* file) {
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        Write_Text(Raw_Markup(std::string_view(buffer, got)), 0);
}

void Send_Special_Page_File(std::string_view location) {
    std::FILE* file = Open_Page_File(location);
    if (!file) Error_Page("Page not found!", "Please inform the site administrator about this error.");
    Content_Type("text/html");
    Write_Page_File(file);
    std::fclose(file);
    End_Process(0);
}

}  // namespace kivo
