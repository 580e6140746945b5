#include "kivo/renumber.h"

#include <string>
#include <vector>

#include "kivo/database.h"
#include "kivo/exclusive_statement.h"
#include "kivo/log_totals.h"
#include "kivo/number_jobs.h"
#include "kivo/schema.h"
#include "kivo/text.h"
#include "kivo/transaction.h"
#include "kivo/trigger_copies.h"

namespace kivo {

namespace {

// The rows a step of the copy takes: a short transaction, whose rows the site's requests changing
// them wait for a moment at most.
constexpr long long Copy_Step = 2000;

// What a reset of a table works with, its names derived from the table's.
struct Reset_Tables {
    // The live table and the table that the copy replaced, as named.
    std::string Table, Replaced_Name;
    // Quoted: the live table, its copy, the table the copy replaced, and each copied row's old and
    // new number.
    std::string Live, Copy, Replaced, Numbers;
    // The triggers on the live table that follow its changes onto the copy, as named.
    std::string Changed, Deleted, Added;
    explicit Reset_Tables(std::string_view table)
        : Table(table),
          Replaced_Name(Table + "_Old"),
          Live(Sql_Identifier(table)),
          Copy(Sql_Identifier(Table + "_Renumbered")),
          Replaced(Sql_Identifier(Replaced_Name)),
          Numbers(Sql_Identifier(Table + "_Renumbering")),
          Changed(Table + "_Renumbering_Changed"),
          Deleted(Table + "_Renumbering_Deleted"),
          Added(Table + "_Renumbering_Added") {}
    bool Valid() const { return !Live.empty() && !Copy.empty() && !Replaced.empty() && !Numbers.empty(); }
    std::vector<std::string> Followers() const { return {Changed, Deleted, Added}; }
};

struct Renumbered {
    bool Done = false;
    bool Swapped = false;  // the copy took the live table's place, its triggers and totals not yet made
    bool In_Use = false;   // a row or a table stayed in use past its wait
    std::string Cause;     // another job in progress, a change of the table, or the database's error
};

// Notes why the slot's last statement failed, unless a cause is noted already.
bool Failed(int slot, Renumbered& renumbered) {
    if (renumbered.Cause.empty() && !renumbered.In_Use) {
        renumbered.In_Use = Db_Table_In_Use(slot);
        renumbered.Cause = Db_Error(slot);
    }
    return false;
}

// Whether the table exists.
bool Exists(int slot, const std::string& table, bool& exists) {
    if (!Db_Query(slot, "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME=" +
                            Sql_Quote(table)))
        return false;
    exists = Db_Field(slot, 0, 0) != "0";
    return true;
}

// Drops those of the triggers that the table has.
bool Drop_Triggers(int slot, const std::string& table, const std::vector<std::string>& names) {
    std::string listed;
    for (const std::string& name : names) listed += (listed.empty() ? "" : ",") + Sql_Quote(name);
    if (!Db_Query(slot, "SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA=DATABASE() AND "
                        "EVENT_OBJECT_TABLE=" + Sql_Quote(table) + " AND TRIGGER_NAME IN (" + listed + ")"))
        return false;
    std::vector<std::string> present;
    for (long long row = 0; row < Db_Row_Count(slot); ++row) present.push_back(Db_Field(slot, row, 0));
    for (const std::string& name : present)
        if (!Db_Exclusive(slot, "DROP TRIGGER " + Sql_Identifier(name))) return false;
    return true;
}

// The live table's columns that a copied row takes as they are (all but the counter; a generated
// column is computed by the copy itself), quoted; and whether it has the counter.
bool Copied_Columns(int slot, const Reset_Tables& tables, std::vector<std::string>& columns, bool& counted) {
    if (!Db_Query(slot, "SELECT COLUMN_NAME,EXTRA LIKE '%auto_increment%',IS_GENERATED='NEVER' FROM "
                        "information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME=" +
                        Sql_Quote(tables.Table) + " ORDER BY ORDINAL_POSITION"))
        return false;
    counted = false;
    for (long long row = 0; row < Db_Row_Count(slot); ++row) {
        std::string name = Db_Field(slot, row, 0);
        if (name == "Number") counted = Db_Field(slot, row, 1) == "1";
        else if (Db_Field(slot, row, 2) == "1") columns.push_back(Sql_Identifier(name));
    }
    return true;
}

// The live table's columns and indexes as one text: a copy made before a change of them would not
// take the live table's place.
bool Shape(int slot, const Reset_Tables& tables, std::string& shape) {
    std::string of = "WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME=" + Sql_Quote(tables.Table);
    if (!Db_Query(slot, "SELECT CONCAT_WS('/',(SELECT GROUP_CONCAT(CONCAT_WS(',',COLUMN_NAME,COLUMN_TYPE,IS_NULLABLE,"
                        "IFNULL(COLUMN_DEFAULT,'-'),IFNULL(COLLATION_NAME,'-'),EXTRA) ORDER BY ORDINAL_POSITION SEPARATOR "
                        "';') FROM information_schema.COLUMNS " + of + "),(SELECT GROUP_CONCAT(CONCAT_WS(',',INDEX_NAME,"
                        "SEQ_IN_INDEX,COLUMN_NAME,NON_UNIQUE,IFNULL(SUB_PART,'-')) ORDER BY INDEX_NAME,SEQ_IN_INDEX "
                        "SEPARATOR ';') FROM information_schema.STATISTICS " + of + "))"))
        return false;
    shape = Db_Field(slot, 0, 0);
    return true;
}

// Whether the live table's shape is still the one the copy was made from; if not, the cause.
bool Same_Shape(int slot, const Reset_Tables& tables, const std::string& copied, Renumbered& renumbered) {
    std::string now;
    if (!Shape(slot, tables, now)) return Failed(slot, renumbered);
    if (now == copied) return true;
    renumbered.Cause = "the table's columns or indexes were changed meanwhile. Try again.";
    return false;
}

// The copy and what follows the live table onto it go: the triggers first, which write into them.
bool Drop_Copy(int slot, const Reset_Tables& tables) {
    return Drop_Triggers(slot, tables.Table, tables.Followers()) &&
           Db_Exclusive(slot, "DROP TABLE IF EXISTS " + tables.Copy + "," + tables.Numbers);
}

// The statements that count the kept totals of the table again from its rows, as the setup script
// does, and mark it counted: one transaction, under the tables' lock.
std::vector<std::string> Recount_Statements(const Kept_Log& log, const Reset_Tables& tables) {
    std::vector<std::string> statements;
    std::vector<std::string> totals = Totals_Tables(log);
    for (const std::string& table : totals) statements.push_back("DELETE FROM " + table);
    for (const std::string& fill : Totals_Fill_Statements(log, tables.Live, totals)) statements.push_back(fill);
    statements.push_back("INSERT INTO " + std::string(Counted_Logs_Table) + " (Log) VALUES (" + Sql_Quote(tables.Table) +
                         ") ON DUPLICATE KEY UPDATE Log=Log");
    return statements;
}

// Runs the statements as one transaction while the connection holds tables locked (a transaction
// begun would let go of them): all or none.
bool Locked_Transaction(int slot, const std::vector<std::string>& statements) {
    if (!Db_Query(slot, "SET autocommit=0")) return false;
    bool done = true;
    for (const std::string& statement : statements) done = done && Db_Query(slot, statement);
    done = done && Db_Query(slot, "COMMIT");
    if (!done) Db_Rollback(slot);
    return Db_Query(slot, "SET autocommit=1") && done;
}

// After the rename: the live table gets the triggers of the table it replaced (but those that
// followed it onto the copy), and its kept totals are counted again, which the rows written
// between the rename and the triggers made again missed; then the table replaced goes, unless it
// stays in use (a backup reading it): the next try drops it. Its mark of counted totals goes
// first, and comes back with the count: the setup script counts a table cut short in between.
// Returns whether the live table has its triggers and totals; `dropped`, whether the table
// replaced went too.
bool Finish_Swap(int slot, const Reset_Tables& tables, Renumbered& renumbered, bool& dropped) {
    if (!Drop_Triggers(slot, tables.Replaced_Name, tables.Followers())) return Failed(slot, renumbered);
    const Kept_Log* kept = nullptr;
    for (const Kept_Log& log : Kept_Logs())
        if (log.Log == tables.Table) kept = &log;
    std::string locks = tables.Live + " WRITE," + tables.Replaced + " WRITE";
    if (kept) {
        for (const std::string& totals : Totals_Tables(*kept)) locks += "," + totals + " WRITE";
        locks += "," + std::string(Counted_Logs_Table) + " WRITE";
    }
    if (!Db_Exclusive(slot, "LOCK TABLES " + locks)) return Failed(slot, renumbered);
    bool done = (!kept || Db_Query(slot, "DELETE FROM " + std::string(Counted_Logs_Table) + " WHERE Log=" +
                                             Sql_Quote(tables.Table))) &&
                Copy_Triggers(slot, tables.Replaced_Name, tables.Table, Reset_Copy_Prefix) &&
                (!kept || Locked_Transaction(slot, Recount_Statements(*kept, tables)));
    if (!done) Failed(slot, renumbered);
    // Let go whatever came of it; a connection that cannot lets go as it ends.
    if (!Db_Query(slot, "UNLOCK TABLES")) return Failed(slot, renumbered);
    dropped = done && Db_Exclusive(slot, "DROP TABLE IF EXISTS " + tables.Replaced + "," + tables.Numbers);
    if (done && !dropped) Failed(slot, renumbered);
    return done;
}

// What an earlier try cut short left: finished when its copy took the live table's place, else
// dropped.
bool Clear_Leftovers(int slot, const Reset_Tables& tables, Renumbered& renumbered) {
    bool replaced = false;
    if (!Exists(slot, tables.Replaced_Name, replaced)) return Failed(slot, renumbered);
    bool dropped = false;
    if (replaced && (!Finish_Swap(slot, tables, renumbered, dropped) || !dropped)) return false;
    return Drop_Copy(slot, tables) || Failed(slot, renumbered);
}

// A list of the quoted columns, each after `of` ("NEW." or a table's "Name.").
std::string Listed(const std::vector<std::string>& columns, std::string_view of = {}) {
    std::string list;
    for (const std::string& column : columns) list += (list.empty() ? "" : ",") + std::string(of) + column;
    return list;
}

// The copy's row of a live row, found by its old number.
std::string Copied_Row(const Reset_Tables& tables) {
    return "Number=(SELECT New FROM " + tables.Numbers + " WHERE Old=OLD.Number)";
}

// The copy's rows and numbers of the live rows of the condition, numbered from after `numbered`
// in the order of their numbers; adds them to `numbered`. A row is read locked until the
// transaction ends: a change of it waits, and then finds its copy to follow.
bool Copy_Rows(int slot, const Reset_Tables& tables, const std::vector<std::string>& columns,
               const std::string& condition, std::string_view locking, long long& numbered) {
    if (!Db_Query(slot, "INSERT INTO " + tables.Numbers + " (Old,New) SELECT Number," + std::to_string(numbered) +
                            "+ROW_NUMBER() OVER (ORDER BY Number) FROM " + tables.Live + " WHERE " + condition +
                            std::string(locking)))
        return false;
    long long copied = Db_Affected_Rows(slot);
    // The condition names the live table's Number alone: the numbers' table has none. No aliases:
    // under LOCK TABLES a table is known by the names it was locked by.
    if (!Db_Query(slot, "INSERT INTO " + tables.Copy + " (Number," + Listed(columns) + ") SELECT " + tables.Numbers +
                            ".New," + Listed(columns, tables.Live + ".") + " FROM " + tables.Live + " JOIN " +
                            tables.Numbers + " ON " + tables.Numbers + ".Old=" + tables.Live + ".Number WHERE " + condition))
        return false;
    numbered += copied;
    return true;
}

// Fills the copy from the live table and puts it in its place (see Db_Renumber).
bool Copy_And_Swap(int slot, const Reset_Tables& tables, const std::vector<std::string>& columns,
                   const Walk_Progress& progress, Renumbered& renumbered) {
    std::string shape;
    if (!Shape(slot, tables, shape) || !Db_Query(slot, "CREATE TABLE " + tables.Copy + " LIKE " + tables.Live) ||
        !Db_Query(slot, "CREATE TABLE " + tables.Numbers + " (Old INT UNSIGNED NOT NULL, New INT UNSIGNED NOT NULL, "
                        "PRIMARY KEY (Old)) ENGINE=InnoDB"))
        return Failed(slot, renumbered);
    // A live row's change or delete follows it onto its copy once it has one; a row not yet
    // copied is copied as it is then.
    std::string set;
    for (const std::string& column : columns) set += (set.empty() ? "" : ",") + column + "=NEW." + column;
    auto follower = [&](const std::string& name, std::string_view event, const std::string& body) {
        return "CREATE TRIGGER " + Sql_Identifier(name) + " AFTER " + std::string(event) + " ON " + tables.Live +
               " FOR EACH ROW " + body;
    };
    if (!Db_Exclusive(slot, follower(tables.Changed, "UPDATE",
                                     "UPDATE " + tables.Copy + " SET " + set + " WHERE " + Copied_Row(tables))) ||
        !Db_Exclusive(slot, follower(tables.Deleted, "DELETE", "DELETE FROM " + tables.Copy + " WHERE " + Copied_Row(tables))))
        return Failed(slot, renumbered);
    long long numbered = 0;
    bool walked = Walk_By_Number(slot, tables.Table, Copy_Step, [&](const Key_Step& step) {
        if (!Same_Shape(slot, tables, shape, renumbered)) return false;
        long long before = numbered;
        // The count is set anew at each try: an undone try leaves it where the try stopped.
        return Run_Transaction([&] {
            numbered = before;
            renumbered = {};
            return Copy_Rows(slot, tables, columns, step.Range(), " LOCK IN SHARE MODE", numbered) ||
                   Failed(slot, renumbered);
        }, slot) || Failed(slot, renumbered);
    }, progress);
    if (!walked) return Failed(slot, renumbered);
    // The rows added since the last step take the next numbers, and a row added from here on is
    // added to the copy too, under the counter the copy goes on with.
    if (!Db_Exclusive(slot, "LOCK TABLES " + tables.Live + " WRITE," + tables.Copy + " WRITE," + tables.Numbers + " WRITE"))
        return Failed(slot, renumbered);
    long long last_copied = 0;
    bool caught_up =
        Same_Shape(slot, tables, shape, renumbered) &&
        Db_Query(slot, "SELECT IFNULL(MAX(Old),0),IFNULL(MAX(New),0) FROM " + tables.Numbers) &&
        Parse_Whole(Db_Field(slot, 0, 0), last_copied) && Parse_Whole(Db_Field(slot, 0, 1), numbered) &&
        Copy_Rows(slot, tables, columns, "Number>" + std::to_string(last_copied), "", numbered) &&
        Db_Query(slot, "ALTER TABLE " + tables.Copy + " AUTO_INCREMENT=1") &&
        Db_Query(slot, follower(tables.Added, "INSERT",
                                "BEGIN INSERT INTO " + tables.Copy + " (" + Listed(columns) + ") VALUES (" +
                                    Listed(columns, "NEW.") + "); INSERT INTO " + tables.Numbers +
                                    " (Old,New) VALUES (NEW.Number,LAST_INSERT_ID()); END"));
    if (!caught_up) Failed(slot, renumbered);
    if (!Db_Query(slot, "UNLOCK TABLES")) return Failed(slot, renumbered);
    // A request waiting for the live table meanwhile uses the copy once it is renamed.
    return caught_up && (Db_Exclusive(slot, "RENAME TABLE " + tables.Live + " TO " + tables.Replaced + "," + tables.Copy +
                                                " TO " + tables.Live) ||
                         Failed(slot, renumbered));
}

Renumbered Renumber(int slot, std::string_view table, const Walk_Progress& progress) {
    Reset_Tables tables(table);
    if (!tables.Valid()) return {};
    // A job that the operator starts, however long the table: each step's waits are its own.
    Db_Wait_As_Job();
    Renumbered renumbered;
    Numbers_Hold hold = Reset_Numbers(slot, table);
    if (!hold.Held()) {
        renumbered.Cause = hold.Cause();
        return renumbered;
    }
    std::vector<std::string> columns;
    bool counted = false;
    if (!Copied_Columns(slot, tables, columns, counted)) {
        Failed(slot, renumbered);
        return renumbered;
    }
    // A table without the counter is left as it was.
    if (!counted) return renumbered;
    if (!Clear_Leftovers(slot, tables, renumbered)) return renumbered;
    if (!Copy_And_Swap(slot, tables, columns, progress, renumbered)) {
        // Undone at once when it can be; else by the next try.
        (void)Drop_Copy(slot, tables);
        return renumbered;
    }
    renumbered.Swapped = true;
    bool dropped = false;
    renumbered.Done = Finish_Swap(slot, tables, renumbered, dropped);
    return renumbered;
}

}  // namespace

bool Db_Renumber(int slot, std::string_view table, const Walk_Progress& progress) {
    return Renumber(slot, table, progress).Done;
}

std::optional<std::string> Renumber_Refusal(int slot, std::string_view table, const Walk_Progress& progress) {
    Renumbered renumbered = Renumber(slot, table, progress);
    if (renumbered.Done) return std::nullopt;
    const std::string refusal = renumbered.Swapped
                                    ? "The counter was reset, but the totals kept beside the table could not be "
                                      "counted again (its next reset or the site's next start counts them)"
                                    : "The counter could not be reset";
    if (!renumbered.In_Use && !renumbered.Cause.empty()) return refusal + ": " + renumbered.Cause;
    return Refusal_With_Cause(refusal, renumbered.In_Use);
}

const std::vector<std::string_view>& Counter_Tables() {
    static const std::vector<std::string_view> tables = {
        "KIVO_Members",       "KIVO_Advertisers",      "KIVO_Groups_of_Users", "KIVO_PTC_Campaigns", "KIVO_PTR_Campaigns",
        "KIVO_PTS_Campaigns", "KIVO_Rotating_Content", "KIVO_Mail_Messages",   "KIVO_Products_Info"};
    return tables;
}

std::string Renumber_Leftovers_Script() {
    std::string script =
        "-- A counter's reset cut short after its rename leaves the table it replaced (named with \"_Old\"),\n"
        "-- whose triggers hold the names that this script gives the live table's when it lacks them; cut\n"
        "-- short before, its copy, whose triggers on the live table would fail its every write once a\n"
        "-- column they name is dropped. They go, unless a reset of the table runs now (which finishes or\n"
        "-- drops them itself). The rows are all in the live table, counted below when its triggers are\n"
        "-- made again.\n";
    for (std::string_view table : Counter_Tables()) {
        std::string lock = Lock_Name(Reset_Lock(table));
        const Reset_Tables tables(table);
        script += "SET @reset_free = GET_LOCK(" + lock + ", 0);\n";
        std::vector<std::string> drops;
        for (const std::string& follower : tables.Followers())
            drops.push_back("DROP TRIGGER IF EXISTS " + Sql_Identifier(follower));
        drops.push_back("DROP TABLE IF EXISTS " + tables.Replaced + "," + tables.Copy + "," + tables.Numbers);
        for (const std::string& drop : drops)
            script += "EXECUTE IMMEDIATE IF(@reset_free = 1, " + Sql_Quote(drop) + ", 'DO 0');\n";
        script += "DO RELEASE_LOCK(" + lock + ");\n";
    }
    return script;
}

}  // namespace kivo
