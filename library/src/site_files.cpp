#include "kivo/site_files.h"

#include <sys/stat.h>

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

}  // namespace kivo
