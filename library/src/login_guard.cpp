#include "kivo/login_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <sstream>
#include <vector>

#include "kivo/database.h"
#include "kivo/request.h"
#include "kivo/text.h"

namespace kivo {

namespace {

constexpr int Slot = 3;
constexpr long long Forget_Seconds = 86400;
// Where the count lives without a database: beside the backups, outside every served folder.
constexpr const char* Guard_Folder = "../backup";
constexpr const char* Guard_File = "../backup/login-failures";

// The hold after a count of failures: none within the free ones, then doubling.
long long Hold_Seconds(long long failures) {
    if (failures <= Free_Login_Failures) return 0;
    long long hold = First_Hold_Seconds;
    for (long long n = Free_Login_Failures + 1; n < failures && hold < Longest_Hold_Seconds; ++n) hold *= 2;
    return hold < Longest_Hold_Seconds ? hold : Longest_Hold_Seconds;
}

struct Count {
    long long Failures = 0;
    long long Last_Try = 0;
    long long Held_Until = 0;
};

// The one rule of both stores: a held address is refused and not counted; else the try counts.
Login_Try Next_Try(Count& count, long long now) {
    if (count.Held_Until > now) return {false, count.Held_Until - now};
    if (now - count.Last_Try >= Forget_Seconds) count.Failures = 0;
    ++count.Failures;
    count.Last_Try = now;
    count.Held_Until = now + Hold_Seconds(count.Failures);
    return {true, 0};
}

// ---- the table: the row is locked for the try, so parallel tries come one after the other.

bool Table_Ready() {
    return Db_Connected && Db_Query(Slot, "SELECT 1 FROM KIVO_Login_Failures LIMIT 0");
}

bool Table_Try(std::string_view door, const std::string& address, Login_Try& result) {
    std::string key = "Door=" + Sql_Quote(door) + " AND IP=" + Sql_Quote(address);
    // The row exists before the transaction locks it, so that parallel first tries do not
    // deadlock on inserting it.
    if (!Db_Query(Slot, "INSERT IGNORE INTO KIVO_Login_Failures (Door,IP,Failures,Last_Try,Held_Until) VALUES (" +
                            Sql_Quote(door) + "," + Sql_Quote(address) + ",0,FROM_UNIXTIME(1),FROM_UNIXTIME(1))"))
        return false;
    if (!Db_Query(Slot, "START TRANSACTION")) return false;
    bool ok = Db_Query(Slot, "SELECT Failures,UNIX_TIMESTAMP(Last_Try),UNIX_TIMESTAMP(Held_Until),UNIX_TIMESTAMP() "
                             "FROM KIVO_Login_Failures WHERE " + key + " FOR UPDATE") &&
              Db_Row_Count(Slot) == 1;
    Count count;
    long long now = 0;
    ok = ok && Parse_Whole(Db_Field(Slot, 0, 0), count.Failures) && Parse_Whole(Db_Field(Slot, 0, 1), count.Last_Try) &&
         Parse_Whole(Db_Field(Slot, 0, 2), count.Held_Until) && Parse_Whole(Db_Field(Slot, 0, 3), now);
    if (ok) {
        result = Next_Try(count, now);
        if (result.Allowed)
            ok = Db_Query(Slot, "UPDATE KIVO_Login_Failures SET Failures=" + std::to_string(count.Failures) +
                                    ",Last_Try=FROM_UNIXTIME(" + std::to_string(count.Last_Try) +
                                    "),Held_Until=FROM_UNIXTIME(" + std::to_string(count.Held_Until) + ") WHERE " + key) &&
                 Db_Affected_Rows(Slot) == 1;
    }
    if (!ok) {
        Db_Query(Slot, "ROLLBACK");
        return false;
    }
    return Db_Query(Slot, "COMMIT");
}

// ---- the file: one line "door address failures last_try held_until" per address, locked whole.

struct File_Line {
    std::string Door, Address;
    Count Counted;
};

bool File_Update(std::string_view door, const std::string& address, bool clear, Login_Try& result) {
    if (mkdir(Guard_Folder, 0700) != 0 && errno != EEXIST) return false;
    int fd = open(Guard_File, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX) != 0) {
        close(fd);
        return false;
    }
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    long long now = static_cast<long long>(std::time(nullptr));
    std::vector<File_Line> lines;
    std::istringstream stream(text);
    File_Line line;
    Count* mine = nullptr;
    while (stream >> line.Door >> line.Address >> line.Counted.Failures >> line.Counted.Last_Try >>
           line.Counted.Held_Until) {
        // Addresses quiet for a day are forgotten, so the file stays small.
        if (now - line.Counted.Last_Try >= Forget_Seconds && line.Counted.Held_Until <= now) continue;
        lines.push_back(line);
    }
    // Addresses hold no blanks; a door is one of the constant words.
    std::string safe_address = address.empty() ? "-" : address;
    for (char& c : safe_address)
        if (c <= ' ') c = '_';
    for (auto& l : lines)
        if (l.Door == door && l.Address == safe_address) mine = &l.Counted;
    if (!mine) {
        lines.push_back({std::string(door), safe_address, {}});
        mine = &lines.back().Counted;
    }
    if (clear) {
        *mine = {};
        result = {true, 0};
    } else {
        result = Next_Try(*mine, now);
    }
    std::string out;
    for (const auto& l : lines)
        if (l.Counted.Failures > 0 || l.Counted.Held_Until > now)
            out += l.Door + " " + l.Address + " " + std::to_string(l.Counted.Failures) + " " +
                   std::to_string(l.Counted.Last_Try) + " " + std::to_string(l.Counted.Held_Until) + "\n";
    bool ok = ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0 &&
              write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
    close(fd);
    return ok;
}

}  // namespace

std::string Client_Address() { return Cut(Get_Env_Var("REMOTE_ADDR"), 64); }

Login_Try Begin_Login_Try(std::string_view door, const std::string& address) {
    Login_Try result;
    if (Table_Ready()) {
        // A try that the server turned away (a lock wait or deadlock between parallel tries) is
        // made again; the file is never a way around a table that exists.
        for (int attempt = 0; attempt < 5; ++attempt)
            if (Table_Try(door, address, result)) return result;
        return {false, First_Hold_Seconds};
    }
    if (File_Update(door, address, false, result)) return result;
    // Nowhere to count: a try that cannot be counted is not made.
    return {false, First_Hold_Seconds};
}

void Login_Succeeded(std::string_view door, const std::string& address) {
    Login_Try ignored;
    if (Table_Ready())
        Db_Query(Slot, "DELETE FROM KIVO_Login_Failures WHERE Door=" + Sql_Quote(door) + " AND IP=" + Sql_Quote(address));
    if (access(Guard_File, F_OK) == 0) File_Update(door, address, true, ignored);
}

std::string Login_Held_Message(const Login_Try& refused) {
    return "Too many failed logins from your address: please wait " + std::to_string(refused.Wait_Seconds) +
           " seconds and try again.";
}

}  // namespace kivo
