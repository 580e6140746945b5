#include "kivo/renumber.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kivo/database.h"
#include "kivo/exclusive_statement.h"
#include "kivo/log_totals.h"
#include "kivo/number_jobs.h"
#include "kivo/schema.h"
#include "kivo/text.h"
#include "kivo/trigger_copies.h"

namespace kivo {

namespace {

// The rows of the first step, and the bounds of a step's rows: a step grows by a quarter at most
// from one to the next and shrinks by half at most, so that a quick step (its rows in memory) does
// not make the next one hold the table far past its time.
constexpr long long First_Step_Rows = 200, Fewest_Step_Rows = 20, Most_Step_Rows = 20000;

struct Renumbered {
    bool Done = false;
    bool Moved = false;   // some rows took new numbers
    bool In_Use = false;  // a row or a table stayed in use past its wait
    std::string Cause;    // another job in progress, or the database's error
};

// Notes why the slot's last statement failed, unless a cause is noted already.
bool Failed(int slot, Renumbered& renumbered) {
    if (renumbered.Cause.empty() && !renumbered.In_Use) {
        renumbered.In_Use = Db_Table_In_Use(slot);
        renumbered.Cause = Db_Error(slot);
    }
    return false;
}

// Whether the table has the counter: its `Number` counts by itself.
bool Has_Counter(int slot, std::string_view table, bool& counted) {
    if (!Db_Query(slot, "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME=" +
                            Sql_Quote(table) + " AND COLUMN_NAME='Number' AND EXTRA LIKE '%auto_increment%'"))
        return false;
    counted = Db_Field(slot, 0, 0) == "1";
    return true;
}

// Gives the rows numbered above `numbered`, `rows` of them at most, the numbers after it in the
// order of their numbers, in one statement; moves `numbered` past the rows it took. The number each
// row takes is counted in @kivo_number, which then holds the last one given.
bool Step_Taken(int slot, const std::string& table, long long& numbered, long long rows, Renumbered& renumbered) {
    long long last = numbered;
    if (!Db_Query(slot, "SET @kivo_number=" + std::to_string(numbered)) ||
        !Db_Query(slot, "UPDATE " + table + " SET Number=(@kivo_number:=@kivo_number+1) WHERE Number>" +
                            std::to_string(numbered) + " ORDER BY Number LIMIT " + std::to_string(rows)))
        return false;
    renumbered.Moved = renumbered.Moved || Db_Affected_Rows(slot) > 0;
    if (!Db_Query(slot, "SELECT @kivo_number") || !Parse_Whole(Db_Field(slot, 0, 0), last)) return false;
    numbered = last;
    return true;
}

// Whether the `rows` rows above `numbered` stand numbered already (numbered+1 .. numbered+rows):
// read from the index of numbers without a lock.
bool Stand_Numbered(int slot, const std::string& table, long long numbered, long long rows, bool& standing) {
    if (!Db_Query(slot, "SELECT Number FROM " + table + " WHERE Number>" + std::to_string(numbered) +
                            " ORDER BY Number LIMIT 1 OFFSET " + std::to_string(rows - 1)))
        return false;
    standing = Db_Row_Count(slot) == 1 && Db_Field(slot, 0, 0) == std::to_string(numbered + rows);
    return true;
}

// The next step's rows: as many as the last step's would have taken in the step's time.
long long Next_Step_Rows(long long rows, std::chrono::steady_clock::duration took) {
    double seconds = std::max(std::chrono::duration<double>(took).count(), 1e-3);
    double wanted = rows * std::chrono::duration<double>(Renumber_Step_Time).count() / seconds;
    wanted = std::clamp(wanted, rows / 2.0, rows * 1.25);
    return std::clamp(static_cast<long long>(wanted), Fewest_Step_Rows, Most_Step_Rows);
}

// The steps, each under the table's lock, until one finds fewer rows than it may take: the end of
// the table, where the counter is set in the same lock, so that no row is added between the last
// row's number and the counter's change. A request waits for a step before it looks for its rows:
// one that found a row's index entry first and waited for it there would miss the row moved to
// its new number, which the index holds before the old one. The lock's tries hold the site's
// statements a moment each.
bool Renumber_Rows(int slot, const std::string& table, const Walk_Progress& progress, Renumbered& renumbered) {
    long long numbered = 0, rows = First_Step_Rows;
    auto told = [&] {
        if (progress) progress(numbered);
    };
    for (bool end = false; !end;) {
        bool standing = false;
        if (!Stand_Numbered(slot, table, numbered, rows, standing)) return Failed(slot, renumbered);
        if (standing) {
            numbered += rows;
            told();
            continue;
        }
        if (!Db_Exclusive_Briefly(slot, "LOCK TABLES " + table + " WRITE", told)) return Failed(slot, renumbered);
        auto start = std::chrono::steady_clock::now();
        long long before = numbered;
        bool stepped = Step_Taken(slot, table, numbered, rows, renumbered);
        end = stepped && numbered - before < rows;
        if (end) stepped = Db_Query(slot, "ALTER TABLE " + table + " AUTO_INCREMENT=1");
        if (!stepped) Failed(slot, renumbered);
        if (!Db_Query(slot, "UNLOCK TABLES")) stepped = Failed(slot, renumbered);
        if (!stepped) return false;
        rows = Next_Step_Rows(rows, std::chrono::steady_clock::now() - start);
        told();
        if (!end) std::this_thread::sleep_for(Renumber_Step_Pause);
    }
    return true;
}

Renumbered Renumber(int slot, std::string_view name, const Walk_Progress& progress) {
    std::string table = Sql_Identifier(name);
    if (table.empty()) return {};
    // A job that the operator starts, however long the table: each step's waits are its own.
    Db_Wait_As_Job();
    Renumbered renumbered;
    Numbers_Hold hold = Reset_Numbers(slot, name);
    bool counted = false;
    if (!hold.Held()) renumbered.Cause = hold.Cause();
    else if (!Has_Counter(slot, name, counted)) Failed(slot, renumbered);
    // A table without the counter is left as it was.
    else if (counted) renumbered.Done = Renumber_Rows(slot, table, progress, renumbered);
    return renumbered;
}

// The names an earlier version's reset gave what it made beside the table.
struct Earlier_Reset {
    std::string Table, Copy, Numbers, Replaced;
    const Kept_Log* Kept = nullptr;  // the totals kept beside the table by its own triggers, if any
    explicit Earlier_Reset(std::string_view table)
        : Table(table), Copy(Table + "_Renumbered"), Numbers(Table + "_Renumbering"), Replaced(Table + "_Old") {
        for (const Kept_Log& log : Kept_Logs())
            if (log.Log == Table) Kept = &log;
    }
};

// The condition on information_schema.TRIGGERS that takes the triggers by which an earlier reset
// followed the live table onto its copy, under any prefix a restore gave them.
std::string Followers_Of(const Earlier_Reset& earlier) {
    std::string condition;
    for (std::string_view ending : Follower_Endings) {
        std::string pattern = "%" + earlier.Table + std::string(ending), escaped;
        for (char c : pattern) escaped += c == '_' ? std::string("\\_") : std::string(1, c);
        condition += (condition.empty() ? "" : " OR ") + std::string("TRIGGER_NAME LIKE ") + Sql_Quote(escaped);
    }
    return "EVENT_OBJECT_SCHEMA=DATABASE() AND EVENT_OBJECT_TABLE=" + Sql_Quote(earlier.Table) + " AND (" + condition + ")";
}

// A statement of the clearing, and how it is run: as it is, as one that takes the live table for
// itself (waited for in brief tries), as a drop of tables that no page uses (Db_Exclusive), or as
// one that lets go of what the clearing holds, run on every path.
struct Clearing_Step {
    enum Kind { Plain, Taking_Table, Dropping, Letting_Go };
    std::string Statement;
    Kind How = Plain;
};

// The clearing of what an earlier reset left (see Reset_Leftovers_Script), as statements run one
// after the other on one connection. In this order, so that a cut at any point leaves a table
// whose writes never fail and whose totals are counted again by the next start:
//  - the table the copy replaced (its followers with it) goes: nothing writes it;
//  - under the lock of the table, its totals, the copy and its numbers, with autocommit off: the
//    totals lose their mark, then the followers, the copy (with any trigger moved onto it) and its
//    numbers go together (which commits that), the triggers the table lacks are made, and its
//    totals are counted again and marked in one commit.
std::vector<Clearing_Step> Clearing_Steps(const Earlier_Reset& earlier) {
    std::string gate = Lock_Name(Reset_Lock(earlier.Table));
    auto standing = [](const std::string& table) {
        return "EXISTS(SELECT 1 FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME=" +
               Sql_Quote(table) + ")";
    };
    std::string locks = "LOCK TABLES " + Sql_Identifier(earlier.Table) + " WRITE";
    if (earlier.Kept)
        for (const std::string& table : Count_Locks(*earlier.Kept)) locks += "," + table + " WRITE";
    std::string lock = "CONCAT(" + Sql_Quote(locks);
    for (const std::string& table : {earlier.Copy, earlier.Numbers})
        lock += ",IF(" + standing(table) + "," + Sql_Quote("," + Sql_Identifier(table) + " WRITE") + ",'')";
    lock += ")";
    std::string unmark = earlier.Kept ? "DELETE FROM " + std::string(Counted_Logs_Table) + " WHERE Log=" +
                                            Sql_Quote(earlier.Kept->Log) + ";\n"
                                      : "";
    std::string drops;
    for (const std::string& table : {earlier.Copy, earlier.Numbers})
        drops += "IF " + standing(table) + " THEN\n  DROP TABLE " + Sql_Identifier(table) + ";\nEND IF;\n";
    std::vector<Clearing_Step> steps = {
        {"SET @kivo_gate = IFNULL(GET_LOCK(" + gate + ",0)=1,0)"},
        {"SET @kivo_left = @kivo_gate AND (" + standing(earlier.Copy) + " OR " + standing(earlier.Numbers) + " OR " +
         standing(earlier.Replaced) + " OR EXISTS(SELECT 1 FROM information_schema.TRIGGERS WHERE " + Followers_Of(earlier) +
         "))"},
        {"EXECUTE IMMEDIATE IF(@kivo_left," + Sql_Quote("DROP TABLE IF EXISTS " + Sql_Identifier(earlier.Replaced)) +
         ",'DO 0')", Clearing_Step::Dropping},
        {"SET autocommit=0"},
        {"SET @kivo_lock = IF(@kivo_left," + lock + ",'DO 0')"},
        {"EXECUTE IMMEDIATE @kivo_lock", Clearing_Step::Taking_Table},
        {"BEGIN NOT ATOMIC\nIF @kivo_left THEN\n" + unmark + "FOR Follower IN (SELECT TRIGGER_NAME AS Name FROM "
         "information_schema.TRIGGERS WHERE " + Followers_Of(earlier) + ") DO\n"
         "  EXECUTE IMMEDIATE CONCAT('DROP TRIGGER '," + Quoted_Name("Follower.Name") + ");\n"
         "END FOR;\n" + drops + "END IF;\nEND"}};
    if (earlier.Kept)
        for (std::string& statement : Totals_Kept_Right(*earlier.Kept, "@kivo_left")) steps.push_back({statement});
    for (const char* letting_go : {"ROLLBACK", "UNLOCK TABLES", "SET autocommit=1"})
        steps.push_back({letting_go, Clearing_Step::Letting_Go});
    steps.push_back({"DO IF(@kivo_gate,RELEASE_LOCK(" + gate + "),0)", Clearing_Step::Letting_Go});
    return steps;
}

}  // namespace

bool Db_Renumber(int slot, std::string_view table, const Walk_Progress& progress) {
    return Renumber(slot, table, progress).Done;
}

std::optional<std::string> Renumber_Refusal(int slot, std::string_view table, const Walk_Progress& progress) {
    Renumbered renumbered = Renumber(slot, table, progress);
    if (renumbered.Done) return std::nullopt;
    std::string refusal = "The counter could not be reset";
    if (!renumbered.In_Use && !renumbered.Cause.empty()) refusal += ": " + renumbered.Cause;
    else refusal = Refusal_With_Cause(refusal, renumbered.In_Use, table);
    if (renumbered.Moved)
        refusal += " The rows renumbered so far keep their new numbers, the others their old ones: the next reset "
                   "goes on from there.";
    return refusal;
}

const std::vector<std::string_view>& Counter_Tables() {
    static const std::vector<std::string_view> tables = {
        "KIVO_Members",       "KIVO_Advertisers",      "KIVO_Groups_of_Users", "KIVO_PTC_Campaigns", "KIVO_PTR_Campaigns",
        "KIVO_PTS_Campaigns", "KIVO_Rotating_Content", "KIVO_Mail_Messages",   "KIVO_Products_Info"};
    return tables;
}

bool Is_Counter_Table(std::string_view table) {
    const auto& tables = Counter_Tables();
    return std::find(tables.begin(), tables.end(), table) != tables.end();
}

Columns_Hold Hold_Columns(int slot, std::string_view table) {
    if (!Is_Counter_Table(table)) return {};
    Columns_Hold hold{Hold_Reset_Gate(slot, table), {}};
    if (!hold.Gate.Held()) hold.Refusal = hold.Gate.Cause();
    return hold;
}

std::string Reset_Leftovers_Script() {
    std::string script =
        "-- An earlier version reset a counter by renumbering a copy of its table, which followed the live\n"
        "-- table by triggers, and swapping it in. What such a reset cut short left (the copy, maybe with the\n"
        "-- table's own triggers moved onto it, the triggers that follow the table, the table it replaced) is\n"
        "-- taken away, unless the table's reset runs now, and the table's kept totals are counted again.\n"
        "DELIMITER ;;\n";
    for (std::string_view table : Counter_Tables())
        for (const Clearing_Step& step : Clearing_Steps(Earlier_Reset(table))) script += step.Statement + ";;\n";
    return script + "DELIMITER ;\n";
}

std::optional<Leftovers_Kept> Clear_Reset_Leftovers(int slot, std::string_view table) {
    if (!Is_Counter_Table(table)) return std::nullopt;
    Db_Waiting_Step step;
    std::optional<Leftovers_Kept> failure;
    for (const Clearing_Step& clearing : Clearing_Steps(Earlier_Reset(table))) {
        if (clearing.How == Clearing_Step::Letting_Go) {
            (void)Db_Query(slot, clearing.Statement);
            continue;
        }
        if (failure) continue;
        bool ran = clearing.How == Clearing_Step::Taking_Table ? Db_Exclusive_Briefly(slot, clearing.Statement)
                   : clearing.How == Clearing_Step::Dropping   ? Db_Exclusive(slot, clearing.Statement)
                                                               : Db_Query(slot, clearing.Statement);
        if (!ran) failure = Leftovers_Kept{Db_Table_In_Use(slot), Db_Error(slot)};
    }
    return failure;
}

}  // namespace kivo
