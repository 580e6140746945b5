#include "backup_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <vector>

#include "admin_access.h"
#include "dump_staging.h"
#include "spool_file.h"
#include "start_settings.h"
#include "log_totals.h"
#include "kivo/log_totals.h"
#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/exclusive_statement.h"
#include "kivo/renumber.h"
#include "kivo/schema.h"
#include "kivo/site_files.h"
#include "kivo/spawn.h"
#include "kivo/text.h"

namespace kivo {

namespace {

// Backups live in one folder of the site's own, outside every folder the web server serves.
const std::string Backup_Folder = Site_Path("../backup");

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

std::string Backup_Path(const std::string& name) { return Backup_Folder + "/" + name; }

// The hidden temporary files of the backup folder: a backup's dump on its way, a restore's copy.
constexpr const char* Dump_Spool = ".dump-";
constexpr const char* Restore_Spool = ".restore-";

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

// Whether the file's content, and then its name in the folder, reached the disk: 0, or the
// system's error number.
int Synced(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return error;
}

// A file of the backup folder that could not be made or written: no room, or another cause.
Failure_Detail Folder_Failure(int error) {
    if (No_Room(error)) return {.Cause = Failure_Cause::Disk_Full, .Folder = Shown_Path(Backup_Folder)};
    return {.Cause = Failure_Cause::Folder_Not_Written, .Folder = Shown_Path(Backup_Folder), .Error = error};
}

// The client's first error line: the mysql client's "ERROR ..." line, else the first line that
// is no warning (the dump program's "mysqldump: Got error ...").
std::string First_Error_Line(const std::string& output) {
    auto line_at = [&output](std::size_t at) {
        std::size_t end = output.find('\n', at);
        return output.substr(at, end == std::string::npos ? std::string::npos : end - at);
    };
    std::size_t at = output.find("ERROR ");
    if (at != std::string::npos) return line_at(at);
    for (std::size_t start = 0; start < output.size();) {
        std::string line = line_at(start);
        if (!line.empty() && line.rfind("Warning", 0) != 0) return line;
        start += line.size() + 1;
    }
    return {};
}

// Why a client program did not end well; a server or a disk out of room is Disk_Full.
Failure_Detail Client_Failure(const Program_Run& run, int start_error) {
    if (!run.Started) return {.Cause = Failure_Cause::Client_Not_Started, .Error = start_error};
    if (run.Timed_Out) return {.Cause = Failure_Cause::Client_Timed_Out};
    if (run.Signal != 0) return {.Cause = Failure_Cause::Client_Stopped, .Signal = run.Signal};
    std::string line = First_Error_Line(run.Output);
    bool full = line.rfind("ERROR 1114 ", 0) == 0 || line.rfind("ERROR 1021 ", 0) == 0 ||
                line.find("(Errcode: 28") != std::string::npos || line.find("errno 28 ") != std::string::npos;
    if (full) return {.Cause = Failure_Cause::Disk_Full};
    return {.Cause = Failure_Cause::Client_Failed, .Exit_Status = run.Exit_Status, .Said = Cut(line)};
}

// How a failed step ended: the database still answers (nothing changed, for the reason given),
// or it went away.
Restore_Result Failure(Restore_Outcome reason, Failure_Detail why = {}) {
    if (!Db_Query(2, "DO 0")) return {Restore_Outcome::Database_Lost};
    Restore_Result result{reason};
    result.Why = std::move(why);
    return result;
}

// A statement of the restore's own (on slot 2) that the database refused, or that failed because
// the database went away.
Restore_Result Refused() {
    std::string said = Db_Error(2);
    return Failure(Restore_Outcome::Failed, {.Cause = Failure_Cause::Database_Refused, .Said = Cut(said)});
}

// Drops the staging and replaced tables there are: those of a failed load, those that a swap
// replaced, and those that a restore cut short by the database's going away left behind.
bool Drop_Restore_Tables() {
    if (!Db_Query(2, "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE() AND " +
                         Restore_Tables_Condition()))
        return false;
    std::string tables;
    for (long long row = 0; row < Db_Row_Count(2); ++row)
        tables += (tables.empty() ? "" : ",") + Sql_Identifier(Db_Field(2, row, 0));
    return tables.empty() || Db_Query(2, "DROP TABLE " + tables);
}

std::string Staging_Table(const std::string& table) { return Sql_Identifier(std::string(Staging_Prefix) + table); }

// The running session survives the restore: the code and login times of the backup would end it
// and bring the links of the session that made the backup back to life. Those of the tables the
// dump holds go into their staging tables, to be swapped in with the rest. False when they could
// not be read or kept: the restore then changes no table, and the session goes on.
bool Keep_Admin_Session(const std::vector<std::string>& tables) {
    auto restored = [&](const char* table) { return std::find(tables.begin(), tables.end(), table) != tables.end(); };
    if (restored("KIVO_Secure_Login_Code")) {
        std::optional<std::string> code = Read_Login_Code(2);
        if (!code) return false;
        if (Is_Whole(*code) && !Db_Query(2, "UPDATE " + Staging_Table("KIVO_Secure_Login_Code") + " SET Code=" + *code))
            return false;
    }
    if (!restored("KIVO_Login_Stats")) return true;
    if (!Db_Query(2, "SELECT Current_Login, Last_Login FROM KIVO_Login_Stats")) return false;
    std::string current_login = Db_Field(2, 0, 0), last_login = Db_Field(2, 0, 1);
    auto time_value = [](const std::string& value) { return value.empty() ? std::string("NULL") : Sql_Quote(value); };
    return Db_Query(2, "UPDATE " + Staging_Table("KIVO_Login_Stats") + " SET Current_Login=" + time_value(current_login) +
                           ",Last_Login=" + time_value(last_login));
}

// Puts every staging table in its table's place in one statement, which the server carries out
// whole or not at all; the tables replaced keep their data under their replaced names. While it
// waits for a table in use, the site's statements on the tables it holds queue behind it: it
// waits a short while at a time, and gives up when the tables stay in use.
bool Swap_In(const std::vector<std::string>& tables) {
    if (tables.empty()) return true;
    if (!Db_Query(2, "SHOW TABLES LIKE 'KIVO%'")) return false;
    std::set<std::string> existing;
    for (long long row = 0; row < Db_Row_Count(2); ++row) existing.insert(Db_Field(2, row, 0));
    std::string renames;
    for (const std::string& table : tables) {
        if (existing.count(table))
            renames += Sql_Identifier(table) + " TO " + Sql_Identifier(std::string(Replaced_Prefix) + table) + ",";
        renames += Staging_Table(table) + " TO " + Sql_Identifier(table) + ",";
    }
    renames.pop_back();
    return Db_Exclusive(2, "RENAME TABLE " + renames);
}

// Writes the restore's own copy of the dump into the spool file; the refused line when the dump
// is not the site's, Disk_Full when the copy found no room.
Restore_Result Stage_Into(const std::string& dump_path, const Spool_File& spool, Staged_Dump& staged) {
    std::ifstream dump(dump_path, std::ios::binary);
    int read_error = errno;
    Descriptor_Writer writer(spool.Fd());
    std::ostream staged_dump(&writer);
    if (!dump) return Failure(Restore_Outcome::Failed, {.Cause = Failure_Cause::File_Not_Read, .Error = read_error});
    staged = Stage_Dump(dump, staged_dump);
    int error = staged_dump.flush() ? writer.Error() : (writer.Error() ? writer.Error() : EIO);
    if (!error && staged.Ok && fsync(spool.Fd()) != 0) error = errno;
    staged.Ok = staged.Ok && !error;
    if (staged.Ok) return {Restore_Outcome::Restored};
    if (No_Room(error)) return {Restore_Outcome::Disk_Full};
    if (staged.Refused_Line_Number > 0)
        return {Restore_Outcome::Not_A_Dump, staged.Refused_Line_Number, Cut(staged.Refused_Line)};
    if (error) return Failure(Restore_Outcome::Failed, Folder_Failure(error));
    return Failure(Restore_Outcome::Failed, {.Cause = Failure_Cause::File_Not_Read, .Error = EIO});
}

// The size of the open file, 0 when it cannot be had.
long long File_Size(int fd) {
    struct stat status;
    return fstat(fd, &status) == 0 ? static_cast<long long>(status.st_size) : 0;
}

// Tells the progress, when there is one to tell: a count, or a stage that begins.
void Tell(const Job_Progress& progress, const std::string& line, bool stage = false) {
    if (progress) progress(line, stage);
}

// Loads the dump into staging tables and swaps them in; on any failure the staging tables go and
// the site's tables stay as they were.
Restore_Result Restore_Through_Staging(const std::string& dump_path, const Job_Progress& progress) {
    if (!Drop_Restore_Tables()) return Refused();
    Spool_File spool(Backup_Folder, Restore_Spool);
    if (!spool.Ok()) {
        if (No_Room(errno)) return {Restore_Outcome::Disk_Full};
        return Failure(Restore_Outcome::Failed, Folder_Failure(errno));
    }
    Staged_Dump staged;
    Restore_Result result = Stage_Into(dump_path, spool, staged);
    if (result.Outcome != Restore_Outcome::Restored) return result;
    // A client left running by a restore killed midway would go on loading into the staging
    // tables of the next one.
    const std::string total = std::to_string(File_Size(spool.Fd()));
    // Told as the client moves on in the file: it is watched once more at its end, and it reads
    // nothing more while it runs its last statements.
    std::optional<long long> told;
    Program_Run run = Run_Database_Client("mysql", {"--batch", "--database=" + Config_Db_Name}, spool.Path(),
                                          When_Caller_Ends::Ends_Too, [&](const Program_Motion& motion) {
                                              if (told == motion.Input_Read) return;
                                              told = motion.Input_Read;
                                              Tell(progress, std::to_string(motion.Input_Read) + " of " + total +
                                                                 " bytes of the backup loaded.");
                                          });
    int start_error = errno;
    bool loaded = run.Started && run.Exit_Status == 0;
    bool done = loaded && Keep_Admin_Session(staged.Tables) && Keep_Start_Settings(staged.Tables);
    if (done) {
        Tell(progress, "Counting the totals kept beside the logs.", true);
        done = Stage_Log_Totals(staged.Tables);
    }
    if (done) {
        Tell(progress, "Putting the restored tables in place.", true);
        done = Swap_In(staged.Tables);
    }
    if (!done) {
        Restore_Result failure;
        if (loaded) {
            failure = Db_Table_In_Use(2) ? Failure(Restore_Outcome::Tables_In_Use) : Refused();
        } else {
            Failure_Detail why = Client_Failure(run, start_error);
            bool full = why.Cause == Failure_Cause::Disk_Full;
            failure = Failure(full ? Restore_Outcome::Disk_Full : Restore_Outcome::Failed, full ? Failure_Detail{} : why);
        }
        if (failure.Outcome != Restore_Outcome::Database_Lost) Drop_Restore_Tables();
        return failure;
    }
    Drop_Restore_Tables();
    return {Restore_Outcome::Restored};
}

// The setup script's additions, the changes of later versions to existing tables, run as the script
// runs them at every start: a dump taken before an update brings its tables as they were then, and
// the programs expect them as this version has them. They run again without harm and keep every
// row. Why they did not run through, if they did not.
std::optional<Failure_Detail> Bring_To_Current_Layout() {
    Program_Run run = Run_Database_Client("mysql", {"--batch", "--database=" + Config_Db_Name}, "kivo-additions.sql",
                                          When_Caller_Ends::Ends_Too);
    if (run.Started && run.Exit_Status == 0) return std::nullopt;
    return Client_Failure(run, errno);
}

// The restore under the reset gate of every counter's table (kivo/number_jobs.h), held to its end:
// no reset renumbers a table that the swap replaces. Released before the restore's own lock, so
// that a reset refused meanwhile names the restore.
Restore_Result Restore_Counters_Held(const std::string& dump_path, const Job_Progress& progress) {
    std::vector<Numbers_Hold> holds;
    for (std::string_view table : Counter_Tables()) {
        holds.push_back(Hold_Reset_Gate(2, table));
        if (!holds.back().Held()) {
            Restore_Result refused = Failure(Restore_Outcome::Counter_Held);
            if (refused.Outcome == Restore_Outcome::Counter_Held) refused.Held_By = holds.back().Cause();
            return refused;
        }
    }
    Remove_Abandoned_Spool_Files(Backup_Folder, {Dump_Spool, Restore_Spool});
    Restore_Result result = Restore_Through_Staging(dump_path, progress);
    if (result.Outcome != Restore_Outcome::Restored) return result;
    // A backup taken while an earlier version's reset ran brings its copy back: it goes, and the
    // kept totals are counted again.
    std::vector<Reset_Leftover> left;
    for (std::string_view table : Counter_Tables())
        if (std::optional<Leftovers_Kept> why = Clear_Reset_Leftovers(2, table))
            left.push_back({std::string(table), std::move(*why)});
    if (std::optional<Failure_Detail> why = Bring_To_Current_Layout())
        result = {.Outcome = Restore_Outcome::Restored_Layout_Behind, .Why = std::move(*why)};
    result.Reset_Left = std::move(left);
    return result;
}

}  // namespace

Backup_Result Run_Backup(const std::string& file, const Job_Progress& progress) {
    auto failed = [](Failure_Detail why) { return Backup_Result{false, std::move(why)}; };
    if (!Is_Plain_File_Name(file)) return failed({.Cause = Failure_Cause::Bad_Name});
    // A job that the operator starts: each wait bounded by itself, however long the dump took.
    Db_Wait_As_Job();
    if (int error = Make_Site_Folder(Backup_Folder, 0700))
        return failed({.Cause = Failure_Cause::Folder_Not_Made, .Folder = Shown_Path(Backup_Folder), .Error = error});
    Remove_Abandoned_Spool_Files(Backup_Folder, {Dump_Spool, Restore_Spool});
    Spool_File temporary(Backup_Folder, Dump_Spool);
    if (!temporary.Ok()) return failed(Folder_Failure(errno));
    // Every table of the site is InnoDB: the dump reads one snapshot in a transaction of its own and
    // locks no table, so a writer's open transaction holds up neither the backup nor, queued
    // behind the backup's table locks, every other page.
    std::vector<std::string> arguments = {"--single-transaction", "--skip-lock-tables", "--add-drop-table",
                                          "--add-locks", "-q", "-f", "--skip-triggers",
                                          "--result-file=" + temporary.Path(), Config_Db_Name};
    // "_" alone matches any byte: escaped, only the site's own tables are taken; the totals kept
    // beside the logs are counted again by the restore, and the site's marks of counted logs stay.
    // A list that could not be read is no empty list: the dump program would take every table.
    if (!Db_Query(1, "SHOW TABLES LIKE 'KIVO\\\\_%'"))
        return failed({.Cause = Failure_Cause::Database_Refused, .Said = Cut(Db_Error(1))});
    for (long long row = 0; row < Db_Row_Count(1); ++row)
        if (!Is_Kept_Beside_Logs(Db_Field(1, row, 0))) arguments.push_back(Db_Field(1, row, 0));
    Program_Run run = Run_Database_Client("mysqldump", arguments, "", When_Caller_Ends::Ends_Too, [&](const Program_Motion&) {
        Tell(progress, std::to_string(File_Size(temporary.Fd())) + " bytes of the backup written.");
    });
    if (!run.Started || run.Exit_Status != 0) {
        Failure_Detail why = Client_Failure(run, errno);
        // The dump program writes the file itself: out of room, it is the backup folder's disk.
        if (why.Cause == Failure_Cause::Disk_Full) why.Folder = Shown_Path(Backup_Folder);
        return failed(why);
    }
    if (!Dump_Complete(temporary.Path())) return failed({.Cause = Failure_Cause::Dump_Not_Complete});
    if (int error = Synced(temporary.Path())) return failed(Folder_Failure(error));
    if (std::rename(temporary.Path().c_str(), Backup_Path(file).c_str()) != 0) return failed(Folder_Failure(errno));
    temporary.Kept();
    if (int error = Synced(Backup_Folder)) return failed(Folder_Failure(error));
    return {true, {}};
}

Restore_Result Run_Restore(const std::string& file, const Job_Progress& progress) {
    if (!Is_Plain_File_Name(file) || access(Backup_Path(file).c_str(), R_OK) != 0) return {Restore_Outcome::No_File};
    if (!Dump_Complete(Backup_Path(file))) {
        // The first line that would be refused names what the file is, when one is.
        std::ifstream dump(Backup_Path(file), std::ios::binary);
        std::ostream nowhere(nullptr);
        Staged_Dump scanned = Stage_Dump(dump, nowhere);
        return {Restore_Outcome::Not_A_Dump, scanned.Refused_Line_Number, Cut(scanned.Refused_Line)};
    }
    // A job that the operator starts: each wait bounded by itself, so that the swap still waits
    // and tries again however long the load and the count of the logs took.
    Db_Wait_As_Job();
    if (!Db_Get_Lock(2, Restore_Lock)) return Failure(Restore_Outcome::Busy);
    Restore_Result result = Restore_Counters_Held(Backup_Path(file), progress);
    Db_Release_Lock(2, Restore_Lock);
    return result;
}

}  // namespace kivo
