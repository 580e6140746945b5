#include "backup_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "admin_access.h"
#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/spawn.h"
#include "kivo/text.h"

namespace kivo {

namespace {

// Backups live in one folder beside the programs, outside every folder the web server serves.
constexpr const char* Backup_Folder = "../backup";

// A file name of the backup folder: no folder part, no hidden file (the temporary dumps are
// hidden), nothing a client could read as an option.
bool Is_Plain_File_Name(const std::string& name) {
    if (name.empty() || name.size() > Max_Text || name[0] == '.' || name[0] == '-' || name[0] == ' ') return false;
    for (char c : name) {
        bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
                     c == '_' || c == '-' || c == ' ';
        if (!plain) return false;
    }
    return true;
}

std::string Backup_Path(const std::string& name) { return std::string(Backup_Folder) + "/" + name; }

// Whether the file is a whole dump: its last line is the dump program's completion line, which
// it writes only after the last table.
bool Dump_Complete(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat status;
    std::string tail(4096, '\0');
    ssize_t got = -1;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        off_t start = status.st_size > static_cast<off_t>(tail.size()) ? status.st_size - static_cast<off_t>(tail.size()) : 0;
        got = pread(fd, tail.data(), tail.size(), start);
    }
    close(fd);
    if (got <= 0) return false;
    tail.resize(static_cast<std::size_t>(got));
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
    std::size_t line = tail.rfind('\n');
    return tail.compare(line == std::string::npos ? 0 : line + 1, 17, "-- Dump completed") == 0;
}

// Whether the file's content, and then its name in the folder, reached the disk.
bool Synced(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

}  // namespace

bool Run_Backup(const std::string& file) {
    if (!Is_Plain_File_Name(file)) return false;
    if (mkdir(Backup_Folder, 0700) != 0 && errno != EEXIST) return false;
    std::string temporary = Backup_Path(".dump-XXXXXX");
    int fd = mkstemp(temporary.data());
    if (fd < 0) return false;
    close(fd);
    std::vector<std::string> arguments = {"--add-drop-table", "--add-locks", "-q", "-f",
                                          "--result-file=" + temporary, Config_Db_Name};
    // "_" alone matches any byte: escaped, only the site's own tables are taken.
    Db_Query(1, "SHOW TABLES LIKE 'KIVO\\\\_%'");
    for (long long row = 0; row < Db_Row_Count(1); ++row) arguments.push_back(Db_Field(1, row, 0));
    Program_Run run = Run_Database_Client("mysqldump", arguments);
    bool done = run.Started && run.Exit_Status == 0 && Dump_Complete(temporary) && Synced(temporary) &&
                std::rename(temporary.c_str(), Backup_Path(file).c_str()) == 0;
    if (!done) unlink(temporary.c_str());
    return done && Synced(Backup_Folder);
}

bool Run_Restore(const std::string& file) {
    if (!Is_Plain_File_Name(file) || !Dump_Complete(Backup_Path(file))) return false;
    // The running session survives the restore: the code and login times of the backup would
    // end it and bring the links of the session that made the backup back to life.
    std::string code = Read_Login_Code(2);
    Db_Query(2, "SELECT Current_Login, Last_Login FROM KIVO_Login_Stats");
    std::string current_login = Db_Field(2, 0, 0), last_login = Db_Field(2, 0, 1);
    Program_Run run = Run_Database_Client("mysql", {"--batch", "--database=" + Config_Db_Name}, Backup_Path(file));
    bool ok = run.Started && run.Exit_Status == 0;
    if (Is_Whole(code)) Db_Query(2, "UPDATE KIVO_Secure_Login_Code SET Code=" + code);
    auto time_value = [](const std::string& value) { return value.empty() ? std::string("NULL") : Sql_Quote(value); };
    Db_Query(2, "UPDATE KIVO_Login_Stats SET Current_Login=" + time_value(current_login) +
                    ",Last_Login=" + time_value(last_login));
    return ok;
}

}  // namespace kivo
