#include "kivo/login_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <map>
#include <sstream>

#include "kivo/database.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "kivo/transaction.h"

namespace kivo {

namespace {

constexpr int Slot = 3;
constexpr long long Forget_Seconds = 86400;
constexpr unsigned No_Such_Table = 1146;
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
    long long Failures = 0;  // failures, or uses within the window
    long long Last_Try = 0;
    long long Held_Until = 0;  // of a window: its end
};

// What a row counts: failures that hold the address for one name, or uses within a window.
struct Rule {
    bool Window = false;
    long long Limit = 0;
    long long Seconds = 0;
};

struct Guard_Row {
    std::string Door, Address, Name;
    Rule Counting;
    Count Counted;
};

// The one rule of both stores: a held row refuses and counts nothing; else the try counts.
Login_Try Next_Try(const Rule& rule, Count& count, long long now) {
    if (rule.Window) {
        if (count.Held_Until <= now) count = {0, now, now + rule.Seconds};
        if (count.Failures >= rule.Limit) return {false, count.Held_Until - now};
        ++count.Failures;
        count.Last_Try = now;
        return {true, 0};
    }
    if (count.Held_Until > now) return {false, count.Held_Until - now};
    if (now - count.Last_Try >= Forget_Seconds) count.Failures = 0;
    ++count.Failures;
    count.Last_Try = now;
    count.Held_Until = now + Hold_Seconds(count.Failures);
    return {true, 0};
}

// A try over several rows counts on all of them, or, when one of them refuses, on none.
Login_Try Next_Try(std::vector<Guard_Row>& rows, long long now) {
    Login_Try result{true, 0};
    std::vector<Count> next;
    for (const auto& row : rows) {
        Count count = row.Counted;
        Login_Try one = Next_Try(row.Counting, count, now);
        if (!one.Allowed) result = {false, std::max(result.Wait_Seconds, one.Wait_Seconds)};
        next.push_back(count);
    }
    if (result.Allowed)
        for (std::size_t i = 0; i < rows.size(); ++i) rows[i].Counted = next[i];
    return result;
}

// A success: the name starts afresh, and the address as a whole has one failure less.
void Forgive(const Rule& rule, Count& count) {
    if (!rule.Window) count = {};
    else if (count.Failures > 0) --count.Failures;
}

// The door's count of the address across names.
std::string Window_Door(std::string_view door) { return std::string(door) + "*"; }

const Rule Failure_Rule{};
const Rule Address_Rule{true, Address_Failures, Address_Window_Seconds};

// The rows a try counts on: the address as a whole first (so parallel tries queue there and
// never lock names in opposite orders), then one per name.
std::vector<Guard_Row> Try_Rows(std::string_view door, const std::vector<std::string>& names, const std::string& address) {
    if (door == Admin_Door) return {{std::string(door), address, "", Failure_Rule, {}}};
    std::vector<std::string> kept;
    for (const auto& name : names)
        if (!name.empty()) kept.push_back(Cut(name));
    if (kept.empty()) kept.push_back("");
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    std::vector<Guard_Row> rows = {{Window_Door(door), address, "", Address_Rule, {}}};
    for (const auto& name : kept) rows.push_back({std::string(door), address, name, Failure_Rule, {}});
    return rows;
}

// ---- the table: the rows are locked for the try, so parallel tries come one after the other.

std::string Key_Condition(const Guard_Row& row) {
    return "(Door=" + Sql_Quote(row.Door) + " AND IP=" + Sql_Quote(row.Address) + " AND Account=" + Sql_Quote(row.Name) + ")";
}

std::string Row_Values(const Guard_Row& row) {
    return "(" + Sql_Quote(row.Door) + "," + Sql_Quote(row.Address) + "," + Sql_Quote(row.Name) + "," +
           std::to_string(row.Counted.Failures) + ",FROM_UNIXTIME(" + std::to_string(std::max(row.Counted.Last_Try, 1LL)) +
           "),FROM_UNIXTIME(" + std::to_string(std::max(row.Counted.Held_Until, 1LL)) + "))";
}

// Writes the rows as they stand: new ones are made, stored ones take these counts.
bool Store_Rows(const std::vector<Guard_Row>& rows, const char* on_duplicate) {
    std::string values;
    for (const auto& row : rows) values += (values.empty() ? "" : ",") + Row_Values(row);
    return Db_Query(Slot, "INSERT INTO KIVO_Login_Failures (Door,IP,Account,Failures,Last_Try,Held_Until) VALUES " +
                              values + " ON DUPLICATE KEY UPDATE " + on_duplicate);
}

enum class Table_Outcome { Counted, Refused, No_Table, Failed };

// Counts the try on the table's rows. A name is stored as first typed; the rows' key compares
// names as the accounts' names compare, so "Alice" and "alice " count on one row.
Table_Outcome Table_Try(const std::vector<Guard_Row>& wanted, Login_Try& result) {
    if (!Db_Connected) return Table_Outcome::No_Table;
    std::map<std::string, Rule> rules;
    std::string condition;
    for (const auto& row : wanted) {
        rules[row.Door] = row.Counting;
        condition += (condition.empty() ? "" : " OR ") + Key_Condition(row);
    }
    bool no_table = false;
    Transaction_End end = Run_Transaction([&] {
        // Missing rows are made and every row is locked before it is read.
        if (!Store_Rows(wanted, "Failures=Failures")) {
            no_table = Db_Error_Number(Slot) == No_Such_Table;
            return Transaction_End::Failed;
        }
        if (!Db_Query(Slot, "SELECT Door,IP,Account,Failures,UNIX_TIMESTAMP(Last_Try),UNIX_TIMESTAMP(Held_Until),"
                            "UNIX_TIMESTAMP() FROM KIVO_Login_Failures WHERE " + condition) ||
            Db_Row_Count(Slot) < 1)
            return Transaction_End::Failed;
        std::vector<Guard_Row> stored;
        long long now = 0;
        for (long long row = 0; row < Db_Row_Count(Slot); ++row) {
            Guard_Row found{Db_Field(Slot, row, 0), Db_Field(Slot, row, 1), Db_Field(Slot, row, 2), rules[Db_Field(Slot, row, 0)], {}};
            if (!Parse_Whole(Db_Field(Slot, row, 3), found.Counted.Failures) ||
                !Parse_Whole(Db_Field(Slot, row, 4), found.Counted.Last_Try) ||
                !Parse_Whole(Db_Field(Slot, row, 5), found.Counted.Held_Until) || !Parse_Whole(Db_Field(Slot, row, 6), now))
                return Transaction_End::Failed;
            stored.push_back(found);
        }
        result = Next_Try(stored, now);
        if (!result.Allowed) return Transaction_End::Rollback;
        return Store_Rows(stored, "Failures=VALUES(Failures),Last_Try=VALUES(Last_Try),Held_Until=VALUES(Held_Until)")
                   ? Transaction_End::Commit
                   : Transaction_End::Failed;
    }, Slot);
    if (end == Transaction_End::Commit) return Table_Outcome::Counted;
    if (end == Transaction_End::Rollback) return Table_Outcome::Refused;
    return no_table ? Table_Outcome::No_Table : Table_Outcome::Failed;
}

// ---- the file: one line "door address name failures last_try held_until" per row, locked whole.
// Names are kept percent-encoded, so that a line holds no blank of theirs; lines of five fields
// (without the name) are read as the name's empty.

std::string File_Text(std::string text) {
    if (text.empty()) return "-";
    for (char& c : text)
        if (static_cast<unsigned char>(c) <= ' ') c = '_';
    return text;
}

bool Read_File_Line(const std::string& line, Guard_Row& row) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    if (words.size() == 5) words.insert(words.begin() + 2, "-");
    if (words.size() != 6) return false;
    row.Door = words[0];
    row.Address = words[1];
    row.Name = words[2];
    return Parse_Whole(words[3], row.Counted.Failures) && Parse_Whole(words[4], row.Counted.Last_Try) &&
           Parse_Whole(words[5], row.Counted.Held_Until);
}

// Counts the try on the file's rows, or, when forgiving, takes a success off them.
bool File_Update(std::vector<Guard_Row> rows, bool forgive, Login_Try& result) {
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
    std::vector<Guard_Row> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        Guard_Row row;
        // Rows quiet for a day are forgotten, so the file stays small.
        if (!Read_File_Line(line, row) || (now - row.Counted.Last_Try >= Forget_Seconds && row.Counted.Held_Until <= now))
            continue;
        lines.push_back(row);
    }
    for (auto& row : rows) {
        row.Address = File_Text(row.Address);
        row.Name = File_Text(Url_Encode(row.Name));
        for (const auto& line : lines)
            if (line.Door == row.Door && line.Address == row.Address && line.Name == row.Name) row.Counted = line.Counted;
    }
    if (forgive) {
        for (auto& row : rows) Forgive(row.Counting, row.Counted);
        result = {true, 0};
    } else {
        result = Next_Try(rows, now);
    }
    for (const auto& row : rows) {
        auto same = std::find_if(lines.begin(), lines.end(), [&](const Guard_Row& line) {
            return line.Door == row.Door && line.Address == row.Address && line.Name == row.Name;
        });
        if (same == lines.end()) lines.push_back(row);
        else same->Counted = row.Counted;
    }
    std::string out;
    for (const auto& l : lines)
        if (l.Counted.Failures > 0 || l.Counted.Held_Until > now)
            out += l.Door + " " + l.Address + " " + l.Name + " " + std::to_string(l.Counted.Failures) + " " +
                   std::to_string(l.Counted.Last_Try) + " " + std::to_string(l.Counted.Held_Until) + "\n";
    bool ok = ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0 &&
              write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
    close(fd);
    return ok;
}

}  // namespace

std::string Client_Address() { return Cut(Get_Env_Var("REMOTE_ADDR"), 64); }

Login_Try Begin_Login_Try(std::string_view door, const std::vector<std::string>& names, const std::string& address) {
    std::vector<Guard_Row> rows = Try_Rows(door, names, address);
    Login_Try result;
    switch (Table_Try(rows, result)) {
    case Table_Outcome::Counted: return {true, 0};
    case Table_Outcome::Refused: return result;
    // The file is never a way around a table that exists.
    case Table_Outcome::Failed: return {false, First_Hold_Seconds};
    case Table_Outcome::No_Table: break;
    }
    if (File_Update(rows, false, result)) return result;
    // Nowhere to count: a try that cannot be counted is not made.
    return {false, First_Hold_Seconds};
}

void Login_Succeeded(std::string_view door, const std::vector<std::string>& names, const std::string& address) {
    std::vector<Guard_Row> rows = Try_Rows(door, names, address);
    if (Db_Connected) {
        std::string named, window;
        for (const auto& row : rows) {
            if (row.Counting.Window) window = Key_Condition(row);
            else named += (named.empty() ? "" : " OR ") + Key_Condition(row);
        }
        // Rows quiet for a day go with it, so that the table keeps only live counts.
        Db_Query(Slot, "DELETE FROM KIVO_Login_Failures WHERE " + named +
                           " OR (Last_Try<NOW()-INTERVAL 1 DAY AND Held_Until<NOW())");
        if (!window.empty())
            Db_Query(Slot, "UPDATE KIVO_Login_Failures SET Failures=Failures-1 WHERE " + window + " AND Failures>0");
    }
    Login_Try ignored;
    if (access(Guard_File, F_OK) == 0) File_Update(rows, true, ignored);
}

bool Guarded_Lookup(std::string_view door, const std::vector<std::string>& names, int slot, const std::string& lookup,
                    const std::vector<int>& name_fields) {
    std::string address = Client_Address();
    // Live counts only: a name's failures of the last day, the address's window while it lasts.
    std::string counted = "(SELECT COUNT(*) FROM KIVO_Login_Failures WHERE IP=" + Sql_Quote(address) + " AND Door IN (" +
                          Sql_Quote(door) + "," + Sql_Quote(Window_Door(door)) + ") AND Failures>0 AND (Held_Until>NOW() OR (Door=" +
                          Sql_Quote(door) + " AND Last_Try>NOW()-INTERVAL 1 DAY)))";
    bool guarded = Db_Connected && Db_Query(slot, "SELECT Found.*," + counted + " FROM (" + lookup + ") AS Found");
    if (guarded && Db_Row_Count(slot) > 0 && Db_Field(slot, 0, Db_Field_Count(slot) - 1) == "0") return true;
    bool found = guarded && Db_Row_Count(slot) > 0;
    if (!Begin_Login_Try(door, names, address).Allowed) return false;
    // Without the guard's table the lookup runs alone, the try counted in the file.
    if (!guarded) found = Db_Connected && Db_Query(slot, "SELECT Found.*,0 FROM (" + lookup + ") AS Found") && Db_Row_Count(slot) > 0;
    if (!found) return false;
    std::vector<std::string> cleared = names;
    for (int field : name_fields) cleared.push_back(Db_Field(slot, 0, field));
    Login_Succeeded(door, cleared, address);
    return true;
}

std::string Login_Held_Message(const Login_Try& refused) {
    return "Too many failed logins from your address: please wait " + std::to_string(refused.Wait_Seconds) +
           " seconds and try again.";
}

bool Take_Allowances(const std::vector<Allowance>& allowances) {
    std::vector<Guard_Row> rows;
    for (const auto& allowance : allowances)
        rows.push_back({std::string(allowance.Door), Cut(allowance.Address, 64), Cut(allowance.Name),
                        {true, allowance.Limit, allowance.Window_Seconds}, {}});
    Login_Try ignored;
    return !rows.empty() && Table_Try(rows, ignored) == Table_Outcome::Counted;
}

bool Allowance_Left(const Allowance& allowance) {
    if (!Db_Connected ||
        !Db_Query(Slot, "SELECT NULL FROM KIVO_Login_Failures WHERE Door=" + Sql_Quote(allowance.Door) +
                            " AND IP=" + Sql_Quote(Cut(allowance.Address, 64)) + " AND Account=" +
                            Sql_Quote(Cut(allowance.Name)) + " AND Failures>=" + std::to_string(allowance.Limit) +
                            " AND Held_Until>NOW()"))
        return true;
    return Db_Row_Count(Slot) == 0;
}

}  // namespace kivo
