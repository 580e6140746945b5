#include "kivo/login_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <functional>
#include <sstream>
#include <tuple>

#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/login_cookies.h"
#include "kivo/request.h"
#include "kivo/secret.h"
#include "kivo/site_files.h"
#include "kivo/text.h"
#include "kivo/transaction.h"
#include "kivo/waits.h"

namespace kivo {

namespace {

constexpr int Slot = 3;
constexpr long long Forget_Seconds = 86400;
// Where the count lives without a database: beside the backups, outside every served folder.
std::string Guard_Folder() { return Site_Path("../backup"); }
std::string Guard_File() { return Site_Path("../backup/login-failures"); }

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
    long long Held_Until = 0;  // of a fixed window: its end; of a sliding one: when a use leaves it
    std::vector<long long> Recent;  // of a sliding window: the times of its uses, oldest first
};

// What a row counts: failures that hold the address for one name, or uses within a window of
// time: fixed, from its first use on, or sliding, over the uses of the last Seconds.
struct Rule {
    bool Window = false;
    long long Limit = 0;
    long long Seconds = 0;
    bool Sliding = false;
};

struct Guard_Row {
    std::string Door, Address, Name;
    Rule Counting;
    Count Counted;
    long long Added = 1;  // the failures the try adds; 0: the row is only asked whether it holds
};

// A sliding window: a use is allowed while fewer than the limit were counted in the window before
// it; refused, it waits until the oldest use that fills the window leaves it. Only the last uses
// up to the limit are kept: no older one can refuse a later try.
Login_Try Next_Sliding(const Rule& rule, Count& count, long long added, long long now) {
    if (rule.Limit <= 0) return {false, rule.Seconds};
    std::erase_if(count.Recent, [&](long long use) { return use <= now - rule.Seconds; });
    auto used = static_cast<long long>(count.Recent.size());
    if (used >= rule.Limit) return {false, count.Recent[static_cast<std::size_t>(used - rule.Limit)] + rule.Seconds - now};
    if (added == 0) return {true, 0};
    count.Recent.insert(count.Recent.end(), static_cast<std::size_t>(added), now);
    used = static_cast<long long>(count.Recent.size());
    if (used > rule.Limit) count.Recent.erase(count.Recent.begin(), count.Recent.begin() + (used - rule.Limit));
    used = static_cast<long long>(count.Recent.size());
    count.Failures = used;
    count.Last_Try = now;
    count.Held_Until = count.Recent[static_cast<std::size_t>(used >= rule.Limit ? used - rule.Limit : 0)] + rule.Seconds;
    return {true, 0};
}

// The one rule of both stores: a held row refuses and counts nothing; else the try counts.
Login_Try Next_Try(const Rule& rule, Count& count, long long added, long long now) {
    if (rule.Sliding) return Next_Sliding(rule, count, added, now);
    if (rule.Window) {
        if (count.Held_Until <= now) {
            if (added == 0) return {true, 0};
            count = {0, now, now + rule.Seconds};
        }
        if (count.Failures >= rule.Limit) return {false, count.Held_Until - now};
        count.Failures += added;
        if (added > 0) count.Last_Try = now;
        return {true, 0};
    }
    if (count.Held_Until > now) return {false, count.Held_Until - now};
    if (added == 0) return {true, 0};
    if (now - count.Last_Try >= Forget_Seconds) count.Failures = 0;
    count.Failures += added;
    count.Last_Try = now;
    count.Held_Until = now + Hold_Seconds(count.Failures);
    return {true, 0};
}

// An account's failures at a door across all addresses within the last day.
struct Account_Sum {
    std::string Door, Name;
    long long Failures = 0;
    long long Oldest_Try = 0;  // the oldest counted row's last try
};

// Past the limit the account refuses every client counted on it until the sum falls below,
// which it does when the oldest counted row is a day old.
Login_Try Account_Hold(const Account_Sum& sum, long long now) {
    if (sum.Failures <= Account_Failures) return {true, 0};
    return {false, std::max(1LL, sum.Oldest_Try + Forget_Seconds - now)};
}

// A try over several rows counts on all of them, or, when one of them or one of the accounts'
// sums refuses, on none.
Login_Try Next_Try(std::vector<Guard_Row>& rows, const std::vector<Account_Sum>& sums, long long now) {
    Login_Try result{true, 0};
    auto refuse = [&](const Login_Try& one, bool across_addresses) {
        if (one.Allowed) return;
        result.Allowed = false;
        result.Wait_Seconds = std::max(result.Wait_Seconds, one.Wait_Seconds);
        result.Across_Addresses = result.Across_Addresses || across_addresses;
    };
    for (const auto& sum : sums) refuse(Account_Hold(sum, now), true);
    std::vector<Count> next;
    for (const auto& row : rows) {
        Count count = row.Counted;
        refuse(Next_Try(row.Counting, count, row.Added, now), false);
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
// The door's count of the clients that showed an account's device cookie, apart from the others.
std::string Device_Door(std::string_view door) { return std::string(door) + "-dev"; }

const Rule Failure_Rule{};
const Rule Address_Rule{true, Address_Failures, Address_Window_Seconds};

// An account a try is made at: its name as counted (the stored name, or a name that names no
// account as typed), the identifier of its device cookie when the client showed a valid one (empty:
// none), and the wrong passwords the try counts on it (0: the password was right, the account's
// holds are only asked).
struct Tried_Account {
    std::string Name;
    std::string Device;
    long long Failures = 1;
};

std::vector<Tried_Account> As_Typed(const std::vector<std::string>& names, long long failures = 1) {
    std::vector<Tried_Account> accounts;
    for (const auto& name : names) accounts.push_back({name, "", failures});
    return accounts;
}

struct Guard_Try {
    std::vector<Guard_Row> Rows;
    std::vector<Account_Sum> Sums;
};

// The rows a try counts on: the address as a whole first, then one per account in the order of
// their keys (so that parallel tries never lock names in opposite orders); a device's own row in
// place of both, keyed by its identifier in place of the address, so that it counts wherever the
// browser tries from. At the accounts' doors each account's sum across addresses holds too, but never a
// device. The administrator's door has one row per address and the door's sum across addresses
// (its rows' name is empty), or for his device its own row alone.
Guard_Try Try_Rows(std::string_view door, const std::vector<Tried_Account>& accounts, const std::string& address) {
    if (door == Admin_Door) {
        for (const auto& account : accounts)
            if (!account.Device.empty()) return {{{Device_Door(door), account.Device, "", Failure_Rule, {}}}, {}};
        return {{{std::string(door), address, "", Failure_Rule, {}}}, {{std::string(door), ""}}};
    }
    std::vector<Tried_Account> kept;
    for (const auto& account : accounts)
        if (!account.Name.empty()) kept.push_back({Cut(account.Name), account.Device, account.Failures});
    if (kept.empty()) kept.push_back({"", "", 1});
    std::sort(kept.begin(), kept.end(), [](const Tried_Account& a, const Tried_Account& b) {
        return std::tie(a.Device, a.Name) < std::tie(b.Device, b.Name);
    });
    kept.erase(std::unique(kept.begin(), kept.end(),
                           [](const Tried_Account& a, const Tried_Account& b) { return a.Device == b.Device && a.Name == b.Name; }),
               kept.end());
    bool account_door = door == Member_Door || door == Advertiser_Door;
    Guard_Try rows;
    long long window_added = -1;
    for (const auto& account : kept)
        if (account.Device.empty()) window_added = std::max(window_added, account.Failures);
    if (window_added >= 0) rows.Rows.push_back({Window_Door(door), address, "", Address_Rule, {}, window_added});
    for (const auto& account : kept) {
        if (!account.Device.empty()) {
            rows.Rows.push_back({Device_Door(door), account.Device, account.Name, Failure_Rule, {}, account.Failures});
            continue;
        }
        rows.Rows.push_back({std::string(door), address, account.Name, Failure_Rule, {}, account.Failures});
        if (account_door && !account.Name.empty()) rows.Sums.push_back({std::string(door), account.Name});
    }
    return rows;
}

// ---- the table: the rows are locked for the try, so parallel tries come one after the other.

std::string Key_Condition(const Guard_Row& row) {
    return "(Door=" + Sql_Quote(row.Door) + " AND IP=" + Sql_Quote(row.Address) + " AND Account=" + Sql_Quote(row.Name) + ")";
}

bool Any_Sliding(const std::vector<Guard_Row>& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const Guard_Row& row) { return row.Counting.Sliding; });
}

// A sliding window's uses as stored (Recent_Tries): each use's seconds before the last try, so that
// moving a row's times moves its uses with them.
std::string Recent_Text(const Count& count) {
    std::string text;
    for (long long use : count.Recent) text += (text.empty() ? "" : " ") + std::to_string(count.Last_Try - use);
    return text;
}

// The uses read back. A row counted before its window slid has none stored: its uses are taken as
// made when its fixed window began, so that they hold as long as that window did.
std::vector<long long> Recent_Uses(const std::string& text, const Rule& rule, const Count& count) {
    std::vector<long long> uses;
    std::istringstream offsets(text);
    for (long long before; offsets >> before;) uses.push_back(count.Last_Try - before);
    if (uses.empty() && count.Failures > 0)
        uses.assign(static_cast<std::size_t>(std::min(count.Failures, rule.Limit)), count.Held_Until - rule.Seconds);
    std::sort(uses.begin(), uses.end());
    return uses;
}

std::string Row_Values(const Guard_Row& row, bool sliding) {
    return "(" + Sql_Quote(row.Door) + "," + Sql_Quote(row.Address) + "," + Sql_Quote(row.Name) + "," +
           std::to_string(row.Counted.Failures) + ",FROM_UNIXTIME(" + std::to_string(std::max(row.Counted.Last_Try, 1LL)) +
           "),FROM_UNIXTIME(" + std::to_string(std::max(row.Counted.Held_Until, 1LL)) + ")" +
           (sliding ? "," + Sql_Quote(Recent_Text(row.Counted)) : std::string()) + ")";
}

// Writes the rows: new ones are made, stored ones are locked and, given `counts`, take these
// counts. Recent_Tries is named only for sliding windows.
bool Store_Rows(const std::vector<Guard_Row>& rows, bool counts) {
    Db_Upkeep upkeep;
    bool sliding = Any_Sliding(rows);
    std::string values;
    for (const auto& row : rows) values += (values.empty() ? "" : ",") + Row_Values(row, sliding);
    std::string update = !counts ? "Failures=Failures"
                                 : std::string("Failures=VALUES(Failures),Last_Try=VALUES(Last_Try),Held_Until=VALUES(Held_Until)") +
                                       (sliding ? ",Recent_Tries=VALUES(Recent_Tries)" : "");
    return Db_Query(Slot, std::string("INSERT INTO KIVO_Login_Failures (Door,IP,Account,Failures,Last_Try,Held_Until") +
                              (sliding ? ",Recent_Tries" : "") + ") VALUES " + values + " ON DUPLICATE KEY UPDATE " + update);
}

// Reads the stored counts of the rows (a row not stored yet keeps an empty count) and the
// database's clock, locking nothing.
bool Read_Counts(std::vector<Guard_Row>& rows, long long& now) {
    bool sliding = Any_Sliding(rows);
    std::string condition, which = "CASE";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        condition += (condition.empty() ? "" : " OR ") + Key_Condition(rows[i]);
        // Which row a stored one is, compared as the key compares.
        which += " WHEN " + Key_Condition(rows[i]) + " THEN " + std::to_string(i);
    }
    which += " END";
    if (!Db_Query(Slot, "SELECT Clock.Now," + which + ",Failures,UNIX_TIMESTAMP(Last_Try),UNIX_TIMESTAMP(Held_Until)" +
                            (sliding ? ",Recent_Tries" : "") +
                            " FROM (SELECT UNIX_TIMESTAMP() AS Now) AS Clock LEFT JOIN KIVO_Login_Failures ON " + condition) ||
        Db_Row_Count(Slot) < 1 || !Parse_Whole(Db_Field(Slot, 0, 0), now))
        return false;
    for (auto& row : rows) row.Counted = {};
    for (long long stored = 0; stored < Db_Row_Count(Slot); ++stored) {
        if (Db_Field(Slot, stored, 1).empty()) continue;  // none of them is stored
        long long index = -1;
        if (!Parse_Whole(Db_Field(Slot, stored, 1), index) || index < 0 || index >= static_cast<long long>(rows.size()))
            return false;
        Guard_Row& row = rows[static_cast<std::size_t>(index)];
        if (!Parse_Whole(Db_Field(Slot, stored, 2), row.Counted.Failures) ||
            !Parse_Whole(Db_Field(Slot, stored, 3), row.Counted.Last_Try) ||
            !Parse_Whole(Db_Field(Slot, stored, 4), row.Counted.Held_Until))
            return false;
        if (row.Counting.Sliding) row.Counted.Recent = Recent_Uses(Db_Field(Slot, stored, 5), row.Counting, row.Counted);
    }
    return true;
}

// Then_Failed: the try was admitted, but the work that was to share its commit did not go through.
enum class Table_Outcome { Counted, Refused, No_Table, Failed, Then_Failed };

// The accounts' sums across addresses, in one statement of one column per account, each read
// down the index of door and account.
bool Read_Sums(std::vector<Account_Sum>& sums) {
    if (sums.empty()) return true;
    std::string columns;
    for (const auto& sum : sums)
        columns += std::string(columns.empty() ? "" : ",") +
                   "(SELECT CONCAT(IFNULL(SUM(Failures),0),' ',IFNULL(UNIX_TIMESTAMP(MIN(Last_Try)),0)) FROM "
                   "KIVO_Login_Failures WHERE Door=" + Sql_Quote(sum.Door) + " AND Account=" + Sql_Quote(sum.Name) +
                   " AND Failures>0 AND Last_Try>NOW()-INTERVAL 1 DAY)";
    if (!Db_Query(Slot, "SELECT " + columns) || Db_Row_Count(Slot) != 1) return false;
    for (std::size_t i = 0; i < sums.size(); ++i) {
        std::istringstream fields(Db_Field(Slot, 0, static_cast<int>(i)));
        if (!(fields >> sums[i].Failures >> sums[i].Oldest_Try)) return false;
    }
    return true;
}

// Counts the try on the table's rows. A name is stored as first typed; the rows' key compares
// names as the accounts' names compare, so "Alice" and "alice " count on one row. `then`, when
// given, is work of the caller's that the admitted try commits with the count (it may run more
// than once); false from it undoes both.
// The accounts' rows are locked first: each is one account's at one address (or one device's), so
// a try waits only for tries at its own accounts. The windows (the address's count across names,
// an allowance) are read without a lock to decide; one that the try adds to is locked, read again
// and counted at the end, after the caller's work, so that the tries from one address, each
// counted there, hold it only for their commit.
Table_Outcome Table_Try(const Guard_Try& wanted, Login_Try& result, const std::function<bool()>& then = {}) {
    if (!Db_Connected) return Table_Outcome::No_Table;
    std::vector<Guard_Row> own, windows;
    for (const auto& row : wanted.Rows) {
        if (!row.Counting.Window) own.push_back(row);
        else if (row.Added > 0) windows.push_back(row);
    }
    bool no_table = false, then_failed = false;
    auto failed = [&] {
        no_table = Db_Failed_With(Slot, Server_Error::No_Such_Table);
        return Transaction_End::Failed;
    };
    Transaction_End end = Run_Transaction([&] {
        then_failed = false;
        // Missing rows of the accounts are made and locked before they are read.
        if (!own.empty() && !Store_Rows(own, false)) return failed();
        std::vector<Guard_Row> rows = wanted.Rows;
        std::vector<Account_Sum> sums = wanted.Sums;
        long long now = 0;
        if (!Read_Counts(rows, now) || !Read_Sums(sums)) return failed();
        result = Next_Try(rows, sums, now);
        if (!result.Allowed) return Transaction_End::Rollback;
        std::vector<Guard_Row> counted;
        for (const auto& row : rows)
            if (!row.Counting.Window) counted.push_back(row);
        if (!counted.empty() && !Store_Rows(counted, true)) return failed();
        if (then && !then()) {
            then_failed = true;
            return Transaction_End::Failed;
        }
        if (windows.empty()) return Transaction_End::Commit;
        counted = windows;
        if (!Store_Rows(windows, false) || !Read_Counts(counted, now)) return failed();
        result = Next_Try(counted, {}, now);
        if (!result.Allowed) return Transaction_End::Rollback;
        return Store_Rows(counted, true) ? Transaction_End::Commit : failed();
    }, Slot);
    if (end == Transaction_End::Commit) return Table_Outcome::Counted;
    if (end == Transaction_End::Rollback) return Table_Outcome::Refused;
    if (then_failed) return Table_Outcome::Then_Failed;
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

// The file opened (made when asked to) and locked whole; -1 when it could not be.
int Locked_Guard_File(bool make) {
    if (make && Make_Site_Folder(Guard_Folder(), 0700) != 0) return -1;
    int fd = open(Guard_File().c_str(), O_RDWR | O_CLOEXEC | (make ? O_CREAT : 0), 0600);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The file's live lines: rows quiet for a day are forgotten, so the file stays small.
std::vector<Guard_Row> Read_File_Lines(int fd, long long now) {
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    std::vector<Guard_Row> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        Guard_Row row;
        if (!Read_File_Line(line, row) || (now - row.Counted.Last_Try >= Forget_Seconds && row.Counted.Held_Until <= now))
            continue;
        lines.push_back(row);
    }
    return lines;
}

// Writes the lines that still count over the file's, and closes it.
bool Write_File_Lines(int fd, const std::vector<Guard_Row>& lines, long long now) {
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

// Counts the try on the file's rows, or, when forgiving, takes a success off them.
bool File_Update(const Guard_Try& wanted, bool forgive, Login_Try& result) {
    std::vector<Guard_Row> rows = wanted.Rows;
    int fd = Locked_Guard_File(true);
    if (fd < 0) return false;
    long long now = static_cast<long long>(std::time(nullptr));
    std::vector<Guard_Row> lines = Read_File_Lines(fd, now);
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
        std::vector<Account_Sum> sums = wanted.Sums;
        for (auto& sum : sums) {
            std::string name = File_Text(Url_Encode(sum.Name));
            for (const auto& line : lines)
                if (line.Door == sum.Door && line.Name == name && line.Counted.Failures > 0 &&
                    now - line.Counted.Last_Try < Forget_Seconds) {
                    sum.Oldest_Try = sum.Failures == 0 ? line.Counted.Last_Try : std::min(sum.Oldest_Try, line.Counted.Last_Try);
                    sum.Failures += line.Counted.Failures;
                }
        }
        result = Next_Try(rows, sums, now);
    }
    for (const auto& row : rows) {
        auto same = std::find_if(lines.begin(), lines.end(), [&](const Guard_Row& line) {
            return line.Door == row.Door && line.Address == row.Address && line.Name == row.Name;
        });
        if (same == lines.end()) lines.push_back(row);
        else same->Counted = row.Counted;
    }
    return Write_File_Lines(fd, lines, now);
}

Login_Try Begin_Try(std::string_view door, const std::vector<Tried_Account>& accounts, const std::string& address) {
    Guard_Try rows = Try_Rows(door, accounts, address);
    Login_Try result;
    switch (Table_Try(rows, result)) {
    case Table_Outcome::Counted: return {true, 0};
    case Table_Outcome::Refused: return result;
    // The file is never a way around a table that exists.
    case Table_Outcome::Failed:
    case Table_Outcome::Then_Failed: return {false, First_Hold_Seconds, true};
    case Table_Outcome::No_Table: break;
    }
    if (File_Update(rows, false, result)) return result;
    // Nowhere to count: a try that cannot be counted is not made.
    return {false, First_Hold_Seconds, true};
}

// Rows quiet for a day go, so that the table keeps only live counts. They are found by a locking
// read that passes over rows another connection holds (left for a later success) and locks
// nothing else, then deleted by their key, the condition checked again: a clearing never waits
// for a row that it does not change.
bool Forget_Quiet_Rows() {
    const std::string quiet = "Last_Try<NOW()-INTERVAL 1 DAY AND Held_Until<NOW()";
    // A read that skips held rows is never to wait; the server fails it at a row's wait of none
    // (the session's, once its waiting is spent), so it is given one.
    if (!Db_Query(Slot, "SET STATEMENT innodb_lock_wait_timeout=1 FOR SELECT Door,IP,Account FROM KIVO_Login_Failures "
                        "FORCE INDEX (Last_Try) WHERE " + quiet + " LIMIT 100 FOR UPDATE SKIP LOCKED"))
        return false;
    std::string keys;
    for (long long row = 0; row < Db_Row_Count(Slot); ++row)
        keys += (keys.empty() ? "" : " OR ") + Key_Condition({Db_Field(Slot, row, 0), Db_Field(Slot, row, 1), Db_Field(Slot, row, 2)});
    return keys.empty() || Db_Query(Slot, With_Own_Waits("DELETE FROM KIVO_Login_Failures WHERE (" + keys + ") AND " + quiet, 1));
}

// A success: the accounts' own rows at the address start afresh; forgiving, the address's count
// across names has one failure less (the one the try counted before the secret was compared).
// Whether the table's statements went through (in a transaction, a failed one may have ended it).
bool Clear_Rows(Guard_Try rows, bool forgive) {
    Db_Upkeep upkeep;
    if (!forgive)
        std::erase_if(rows.Rows, [](const Guard_Row& row) { return row.Counting.Window; });
    bool cleared = true;
    if (Db_Connected) {
        std::string named, window;
        for (const auto& row : rows.Rows) {
            if (row.Counting.Window) window = Key_Condition(row);
            else named += (named.empty() ? "" : " OR ") + Key_Condition(row);
        }
        cleared = (named.empty() || Db_Query(Slot, "DELETE FROM KIVO_Login_Failures WHERE " + named)) && Forget_Quiet_Rows();
        if (!window.empty())
            cleared = Db_Query(Slot, "UPDATE KIVO_Login_Failures SET Failures=Failures-1 WHERE " + window + " AND Failures>0") &&
                      cleared;
    }
    Login_Try ignored;
    if (access(Guard_File().c_str(), F_OK) == 0) File_Update(rows, true, ignored);
    return cleared;
}

// The request's writes, when given, in a transaction of their own, with the clearing of the rows
// when given; the outcome of the try says whether they were stored.
Account_Found With_Writes(Account_Found found, const Try_Writes& writes, const Guard_Try* cleared = nullptr) {
    if (writes) found.Stored = Run_Transaction([&] { return (!cleared || Clear_Rows(*cleared, false)) && writes(found); }, Slot);
    return found;
}

// The answer to a try that the door did not admit: held, the same for any password, the writes
// given run as for nobody found; or, when its count could not be kept (its rows or table in use),
// refused whole: nothing was compared, as when the accounts cannot be read.
Account_Found Not_Admitted(const Login_Try& refused, const Try_Writes& writes) {
    Account_Found found;
    if (refused.Not_Counted) {
        found.Failed = true;
        return found;
    }
    found.Held = refused;
    return With_Writes(found, writes);
}

// The values that are not empty, cut to the longest text.
std::vector<std::string> Filled(const std::vector<std::string>& values) {
    std::vector<std::string> kept;
    for (const auto& value : values)
        if (!value.empty()) kept.push_back(Cut(value));
    return kept;
}

std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The identifier of the device cookie the client shows for the configured administrator and his
// key as it stands: his own browser, that logged in to the console since the password was last
// set. Empty for any other client.
std::string Administrator_Device_Id() {
    if (!Administrator_Set()) return {};
    std::optional<Device_Key> key = Administrator_Device_Key();
    Shown_Device shown = Shown_Device_Cookie(Administrator_Device);
    return key && Device_Of_Account(Administrator_Device, shown, Config_Admin_User, *key) ? shown.Id : "";
}

// Who a door's try is made at: the names as typed; at the administrator's door nobody named, but
// whether it is his device.
std::vector<Tried_Account> Tried_At(std::string_view door, const std::vector<std::string>& names) {
    if (door == Admin_Door) return {{"", Administrator_Device_Id(), 1}};
    return As_Typed(names);
}

}  // namespace

std::string Client_Address() { return Cut(Get_Env_Var("REMOTE_ADDR"), 64); }

Login_Try Begin_Login_Try(std::string_view door, const std::vector<std::string>& names, const std::string& address) {
    return Begin_Try(door, Tried_At(door, names), address);
}

void Login_Succeeded(std::string_view door, const std::vector<std::string>& names, const std::string& address) {
    Clear_Rows(Try_Rows(door, Tried_At(door, names), address), true);
}

bool Clear_Door_Count(std::string_view door) {
    Db_Upkeep upkeep;
    const std::vector<std::string> doors = {std::string(door), Window_Door(door), Device_Door(door)};
    bool cleared = true;
    if (Db_Connected) {
        std::string list;
        for (const auto& one : doors) list += (list.empty() ? "" : ",") + Sql_Quote(one);
        cleared = Db_Query(Slot, "DELETE FROM KIVO_Login_Failures WHERE Door IN (" + list + ")") ||
                  Db_Failed_With(Slot, Server_Error::No_Such_Table);
    }
    if (access(Guard_File().c_str(), F_OK) != 0) return cleared;
    int fd = Locked_Guard_File(false);
    if (fd < 0) return false;
    long long now = static_cast<long long>(std::time(nullptr));
    std::vector<Guard_Row> lines = Read_File_Lines(fd, now);
    std::erase_if(lines, [&](const Guard_Row& line) { return std::find(doors.begin(), doors.end(), line.Door) != doors.end(); });
    return Write_File_Lines(fd, lines, now) && cleared;
}

Account_Found Try_Account_Password(const Account_Password_Try& request, int slot, const Try_Writes& writes) {
    Account_Found found;
    bool member = request.Side == Account_Side::Member;
    std::string_view door = member ? Member_Door : Advertiser_Door;
    std::string name_column = member ? "Username" : "Business_Name";
    std::vector<std::string> names = Filled(request.Names), addresses = Filled(request.Addresses);
    if (names.empty() && addresses.empty()) return With_Writes(found, writes);
    std::vector<std::string> passwords;
    for (const auto& password : request.Passwords) passwords.push_back(Cut(password));
    if (passwords.empty()) passwords.push_back("");
    std::sort(passwords.begin(), passwords.end());
    passwords.erase(std::unique(passwords.begin(), passwords.end()), passwords.end());
    // Each password tried is a guess of its own.
    long long tried = static_cast<long long>(passwords.size());

    // Each account named is read whatever the password, so that a failure counts on the account
    // itself, whichever of its names was typed; the first row is the one let in, if any, the
    // first-named account first.
    std::string who, preference = "CASE";
    int rank = 0;
    auto name_each = [&](const std::string& column, const std::vector<std::string>& values) {
        if (values.empty()) return;
        std::string list;
        for (const auto& value : values) {
            list += (list.empty() ? "" : ",") + Sql_Quote(value);
            preference += " WHEN " + column + "=" + Sql_Quote(value) + " THEN " + std::to_string(rank++);
        }
        who += (who.empty() ? "" : " OR ") + column + " IN (" + list + ")";
    };
    name_each(name_column, names);
    name_each("E_Mail", addresses);
    preference += " END";
    std::string password_list;
    for (const auto& password : passwords) password_list += (password_list.empty() ? "" : ",") + Sql_Quote(password);
    std::string address = Client_Address();
    // The device cookie shown, unchecked: its identifier finds its count, its signature is checked
    // only when a count is at stake.
    Shown_Device shown = Shown_Device_Cookie(Device_Of(request.Side));
    std::string device_count = shown.Id.empty() ? std::string()
                                                : " OR (Door=" + Sql_Quote(Device_Door(door)) + " AND IP=" + Sql_Quote(shown.Id) + ")";
    // Live counts only: the account's failures of the last day across addresses, and whether this
    // client has a live count at the door (a name's failures of the last day from its address or on
    // its device, the address's window while it lasts).
    std::string account_failures = "(SELECT IFNULL(SUM(Failures),0) FROM KIVO_Login_Failures WHERE Door=" + Sql_Quote(door) +
                                   " AND Account=Account_Row." + name_column +
                                   " AND Failures>0 AND Last_Try>NOW()-INTERVAL 1 DAY)";
    std::string address_counted = "(SELECT COUNT(*) FROM KIVO_Login_Failures WHERE ((IP=" + Sql_Quote(address) + " AND Door IN (" +
                                  Sql_Quote(door) + "," + Sql_Quote(Window_Door(door)) + "))" + device_count +
                                  ") AND Failures>0 AND (Held_Until>NOW() OR (Door<>" + Sql_Quote(Window_Door(door)) +
                                  " AND Last_Try>NOW()-INTERVAL 1 DAY)))";
    auto lookup = [&](const std::string& sum, const std::string& counted) {
        return "SELECT Found.*," + counted + " FROM (SELECT " + name_column + (request.Columns.empty() ? "" : "," + request.Columns) +
               ",Password IN (" + password_list + ") AS Right_Password," +
               (request.Condition.empty() ? std::string("1") : "(" + request.Condition + ")") + " AS Let_In," + preference +
               " AS Preference," + sum + " AS Account_Failures,Password AS Device_Password,Password_Stamp AS Device_Stamp FROM " +
               (member ? "KIVO_Members" : "KIVO_Advertisers") +
               " AS Account_Row WHERE " + who + ") AS Found ORDER BY Found.Right_Password AND Found.Let_In DESC,Found.Preference";
    };
    bool guarded = Db_Connected && Db_Query(slot, lookup(account_failures, address_counted));
    // Without the guard's table the lookup runs alone, the try counted in the file. Accounts that
    // cannot be read at all, or a table in use past the wait, compare no password: nothing to
    // count, and the caller is told.
    if (!guarded && (Db_Lock_Conflict(slot) || !(Db_Connected && Db_Query(slot, lookup("0", "0"))))) {
        found.Failed = true;
        return found;
    }

    // Right_Password, Let_In, Preference, Account_Failures, Device_Password, Device_Stamp, the client's count
    constexpr int Own_Columns = 7;
    int columns = Db_Field_Count(slot) - Own_Columns;
    std::vector<Tried_Account> accounts;
    std::vector<long long> sums;  // each account's failures of the day across addresses
    std::vector<Device_Key> device_keys;  // what each account's device cookie is signed with
    bool client_counted = false, accepted = false;
    for (long long row = 0; row < Db_Row_Count(slot); ++row) {
        bool right = Db_Field(slot, row, columns) == "1";
        Tried_Account account{Db_Field(slot, row, 0), "", right ? tried - 1 : tried};
        if (row == 0 && right && Db_Field(slot, row, columns + 1) == "1") {
            accepted = true;
            account.Failures = 0;
            found.Name = Db_Field(slot, 0, 0);
            for (int column = 1; column < columns; ++column) found.Values.push_back(Db_Field(slot, 0, column));
        }
        long long failures = 0;
        Parse_Whole(Db_Field(slot, row, columns + 3), failures);
        sums.push_back(failures);
        device_keys.push_back({Db_Field(slot, row, columns + 4), Db_Field(slot, row, columns + 5)});
        client_counted = client_counted || Db_Field(slot, row, columns + 6) != "0";
        accounts.push_back(account);
    }
    // The device cookie (and the site's secret with it) is read only when a count is at stake:
    // a wrong password, a live count of the address, or an account past its day's failures.
    bool at_stake = client_counted;
    for (std::size_t i = 0; i < accounts.size(); ++i) at_stake = at_stake || accounts[i].Failures > 0 || sums[i] > Account_Failures;
    bool live = client_counted;
    if (at_stake) {
        for (std::size_t i = 0; i < accounts.size(); ++i) {
            if (Device_Of_Account(Device_Of(request.Side), shown, accounts[i].Name, device_keys[i]))
                accounts[i].Device = shown.Id;
            live = live || (accounts[i].Device.empty() && sums[i] > Account_Failures);
        }
    }
    // A name that names no account is counted as typed.
    if (accounts.empty()) accounts = As_Typed(Joined(names, addresses), tried);

    std::vector<Tried_Account> failed;
    for (const auto& account : accounts)
        if (account.Failures > 0) failed.push_back(account);
    if (guarded && !live) {
        // Nothing held this client or these accounts: the statement alone decides, and only
        // the wrong passwords are counted (a hold that came meanwhile holds this try too).
        Login_Try counted = failed.empty() ? Login_Try{true, 0} : Begin_Try(door, failed, address);
        if (!counted.Allowed) return Not_Admitted(counted, writes);
        found.Found = accepted;
        return With_Writes(found, writes);
    }
    // A live count: the guard admits the try first, the right password's account only asked, and
    // the right one clears the account's count from the address. A try that counts no failure
    // stores nothing that must stand apart: the guard's check, the clearing and the request's
    // writes are one commit.
    Guard_Try cleared = Try_Rows(door, {accounts[0]}, address);
    if (guarded && accepted && failed.empty() && writes) {
        found.Found = true;
        Login_Try result;
        switch (Table_Try(Try_Rows(door, accounts, address), result, [&] { return Clear_Rows(cleared, false) && writes(found); })) {
        case Table_Outcome::Counted: found.Stored = true; return found;
        case Table_Outcome::Then_Failed: return found;
        case Table_Outcome::Refused: return Not_Admitted(result, writes);
        case Table_Outcome::Failed: return Not_Admitted({false, 0, true}, writes);
        case Table_Outcome::No_Table: break;  // gone meanwhile: counted in the file, below
        }
    }
    Login_Try admitted = Begin_Try(door, accounts, address);
    if (!admitted.Allowed) return Not_Admitted(admitted, writes);
    if (!accepted) return With_Writes({}, writes);
    found.Found = true;
    if (!writes) {
        Clear_Rows(cleared, false);
        return found;
    }
    return With_Writes(found, writes, &cleared);
}

std::string Login_Held_Message(const Login_Try& refused) {
    if (refused.Across_Addresses)
        return "Too many failed logins from many addresses: please wait " + Wait_Text(refused.Wait_Seconds) +
               " and try again, or log in from the browser you logged in with before.";
    return "Too many failed logins from your address: please wait " + Wait_Text(refused.Wait_Seconds) + " and try again.";
}

Login_Try Take_Allowances(const std::vector<Allowance>& allowances) {
    Guard_Try rows;
    for (const auto& allowance : allowances)
        rows.Rows.push_back({std::string(allowance.Door), Cut(allowance.Address, 64), Cut(allowance.Name),
                             {true, allowance.Limit, allowance.Window_Seconds, true}, {}});
    Login_Try result;
    if (rows.Rows.empty()) return {};
    switch (Table_Try(rows, result)) {
        case Table_Outcome::Counted: return {true, 0};
        case Table_Outcome::Refused: return {false, result.Wait_Seconds};
        default: return {};
    }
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
