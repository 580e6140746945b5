// Fuzz target for the page folder's path check, which the page editor and the programs that send
// page files share: any location, resolved from a programs' folder beside a page folder that
// holds files, a subfolder and symbolic links leading in and out. A path given back must name a
// plain file (or none yet) in a folder inside the page folder, by its real path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "kivo/page_file.h"

namespace fs = std::filesystem;

namespace {

std::string Site;

void Remove_Site() {
    std::error_code ignored;
    fs::remove_all(Site, ignored);
}

std::string Programs_Folder() { return Site + "/cgi-bin"; }

// The site, made once: cgi-bin (the programs' folder), templates and what lies around it.
std::string Page_Folder() {
    static const std::string folder = [] {
        std::string pattern = (fs::temp_directory_path() / "kivo-fuzz-pages-XXXXXX").string();
        if (!mkdtemp(pattern.data())) __builtin_trap();
        Site = pattern;
        std::atexit(Remove_Site);
        fs::create_directories(Site + "/cgi-bin");
        fs::create_directories(Site + "/templates/sub");
        fs::create_directories(Site + "/templates-other");
        std::ofstream(Site + "/templates/Home.html") << "home";
        std::ofstream(Site + "/templates/sub/Inner.html") << "inner";
        std::ofstream(Site + "/templates-other/Other.html") << "other";
        std::ofstream(Site + "/outside.html") << "outside";
        fs::create_symlink("../outside.html", Site + "/templates/out.html");
        fs::create_symlink("Home.html", Site + "/templates/home-link.html");
        fs::create_directory_symlink("..", Site + "/templates/up");
        fs::create_directory_symlink("sub", Site + "/templates/inner");
        return fs::canonical(Site + "/templates").string();
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string folder = Page_Folder();
    std::string location(reinterpret_cast<const char*>(data), size);
    // The check runs in the programs' folder, as the programs do; the fuzzer's own relative paths
    // (its corpus) need the folder it was started in.
    int started_in = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (started_in < 0 || chdir(Programs_Folder().c_str()) != 0) __builtin_trap();
    auto path = kivo::Page_File_Path(location);
    if (fchdir(started_in) != 0) __builtin_trap();
    close(started_in);
    if (!path) return 0;
    if (location.empty() || location.size() > 255) __builtin_trap();
    // A name given back holds no control byte.
    for (unsigned char c : location)
        if (c < 0x20 || c == 0x7F) __builtin_trap();
    // Inside the page folder, below it, by a path that is already its real one.
    if (path->rfind(folder + "/", 0) != 0) __builtin_trap();
    std::string parent = path->substr(0, path->rfind('/')), name = path->substr(path->rfind('/') + 1);
    if (name.empty() || name == "." || name == "..") __builtin_trap();
    std::error_code error;
    if (fs::canonical(parent, error).string() != parent || error) __builtin_trap();
    // A folder that a file can be made in, never a plain file standing in a folder's place.
    if (!fs::is_directory(parent, error) || error) __builtin_trap();
    // A plain file or none at all: never a folder or a symbolic link.
    struct stat status;
    if (lstat(path->c_str(), &status) == 0 && !S_ISREG(status.st_mode)) __builtin_trap();
    return 0;
}
