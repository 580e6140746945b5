#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "front_controller.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/public/markers.h"
#include "kivo/settings.h"
#include "kivo/public/template_scanner.h"
#include "kivo/random.h"
#include "kivo/site_files.h"
#include "kivo/text.h"

namespace kivo {

namespace {

constexpr std::size_t Php_Name_Digits = 32;

bool Is_Script_Name(const char* name) {
    std::string_view text = name;
    if (text.size() != Php_Name_Digits + 4 || text.substr(Php_Name_Digits) != ".php") return false;
    for (std::size_t i = 0; i < Php_Name_Digits; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

std::string Make_Php_Temp_Name() {
    std::string name;
    for (std::size_t i = 0; i < Php_Name_Digits; ++i) name.push_back(static_cast<char>('0' + Secure_Random_Below(10)));
    return name + ".php";
}

// Scripts that the browser never fetched would stay for ever; older ones are removed here.
void Remove_Stale_Scripts(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    std::time_t limit = std::time(nullptr) - Php_Script_Lifetime;
    while (dirent* entry = readdir(dir)) {
        if (!Is_Script_Name(entry->d_name)) continue;
        struct stat info;
        if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            info.st_mtime < limit)
            unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

// A new file of a fresh name, never an existing file and never through a link.
int Create_Script(const std::string& folder, std::string& name) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        name = Make_Php_Temp_Name();
        int fd = open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The visitor learns only that the page failed; the web server's error log, where a program's
// standard error goes, names the folder and why for the operator.
[[noreturn]] void Script_Failed(const std::string& folder = "", const char* trouble = "", int error = 0) {
    if (error) std::fprintf(stderr, "kivo: the folder %s for temporary PHP scripts cannot be %s: %s\n", Log_Text(folder).c_str(),
                            trouble, std::strerror(error));
    Error_Page("Page not available!", "Please inform the site administrator about this error.");
}

}  // namespace

void Serve_Php_Page(std::FILE* page) {
    Settings temporary = Read_Settings(Default_Config, {"PHP_Temp_Dir", "PHP_Temp_URL"});
    std::string folder = Site_Path(Settings_Value(temporary, "PHP_Temp_Dir"));
    std::string address = Settings_Value(temporary, "PHP_Temp_URL");
    if (folder.empty()) Script_Failed();
    if (int error = Make_Site_Folder(folder, 0755)) Script_Failed(folder, "made", error);
    Remove_Stale_Scripts(folder);

    std::string name;
    int fd = Create_Script(folder, name);
    if (fd < 0) Script_Failed(folder, "written", errno);
    std::string path = folder + "/" + name;
    std::FILE* script = fdopen(fd, "w");
    if (!script) {
        int error = errno;
        close(fd);
        unlink(path.c_str());
        Script_Failed(folder, "written", error);
    }
    Page_Output_Open(script, Page_Kind::PHP);
    Copy_Page(page, Expand_Marker);
    Page_Write_Char('\n');
    // A page that leaves PHP code open at its end gets it closed, so that the last line parses.
    if (Page_Php_Context().Current() == Php_Context::Code) Page_Write_Text("?>");
    // The script's own name: digits and ".php" only, so it stands in the PHP string as it is.
    Page_Write_Text("<?php $dumping = @unlink('" + Escaped(name) + "'); ?>");
    bool written = !std::ferror(script);
    if (std::fclose(script) != 0) written = false;
    if (!written) {
        int error = errno ? errno : EIO;
        unlink(path.c_str());
        Script_Failed(folder, "written", error);
    }
    Redirect(address + "/" + name);
}

}  // namespace kivo
