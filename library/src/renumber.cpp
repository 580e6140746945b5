#include "kivo/renumber.h"

#include <algorithm>
#include <optional>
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
    // The live table, its copy and the table that the copy replaced, as named.
    std::string Table, Copy_Name, Replaced_Name;
    // The table of each copied row's old and new number, as named.
    std::string Numbers_Name;
    // Quoted: the live table, its copy, the table the copy replaced, and the numbers' table.
    std::string Live, Copy, Replaced, Numbers;
    // The triggers on the live table that follow its changes onto the copy, as named.
    std::string Changed, Deleted, Added;
    explicit Reset_Tables(std::string_view table)
        : Table(table),
          Copy_Name(Table + "_Renumbered"),
          Replaced_Name(Table + "_Old"),
          Numbers_Name(Table + "_Renumbering"),
          Live(Sql_Identifier(table)),
          Copy(Sql_Identifier(Copy_Name)),
          Replaced(Sql_Identifier(Replaced_Name)),
          Numbers(Sql_Identifier(Numbers_Name)),
          Changed(Table + std::string(Follower_Endings[0])),
          Deleted(Table + std::string(Follower_Endings[1])),
          Added(Table + std::string(Follower_Endings[2])) {
        for (const Kept_Log& log : Kept_Logs())
            if (log.Log == Table) Kept = &log;
    }
    // The totals kept beside the table by its own triggers, if it has any.
    const Kept_Log* Kept = nullptr;
    bool Valid() const { return !Live.empty() && !Copy.empty() && !Replaced.empty() && !Numbers.empty(); }
};

struct Renumbered {
    bool Done = false;
    bool Left = false;    // what the try made could not be undone at once
    bool In_Use = false;  // a row or a table stayed in use past its wait
    std::string Cause;    // another job in progress, a change of the table, or the database's error
};

// Notes why the slot's last statement failed, unless a cause is noted already.
bool Failed(int slot, Renumbered& renumbered) {
    if (renumbered.Cause.empty() && !renumbered.In_Use) {
        renumbered.In_Use = Db_Table_In_Use(slot);
        renumbered.Cause = Db_Error(slot);
    }
    return false;
}

// A table's columns and indexes as one text, and the columns a copied row takes as they are (all
// but the counter; a generated column is computed by the copy itself), quoted, read together:
// the columns copied are those of the shape that is checked.
struct Table_Shape {
    std::string Text;
    std::vector<std::string> Columns;
    bool Counted = false;  // the table has the counter
};

bool Read_Shape(int slot, const std::string& table, Table_Shape& shape) {
    std::string of = "WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME=" + Sql_Quote(table);
    if (!Db_Query(slot, "SELECT COLUMN_NAME,CONCAT_WS(',',COLUMN_NAME,COLUMN_TYPE,IS_NULLABLE,IFNULL(COLUMN_DEFAULT,'-'),"
                        "IFNULL(COLLATION_NAME,'-'),EXTRA),EXTRA LIKE '%auto_increment%',IS_GENERATED='NEVER' FROM "
                        "information_schema.COLUMNS " + of + " ORDER BY ORDINAL_POSITION"))
        return false;
    shape = {};
    for (long long row = 0; row < Db_Row_Count(slot); ++row) {
        std::string name = Db_Field(slot, row, 0);
        shape.Text += Db_Field(slot, row, 1) + ";";
        if (name == "Number") shape.Counted = Db_Field(slot, row, 2) == "1";
        else if (Db_Field(slot, row, 3) == "1") shape.Columns.push_back(Sql_Identifier(name));
    }
    if (!Db_Query(slot, "SELECT GROUP_CONCAT(CONCAT_WS(',',INDEX_NAME,SEQ_IN_INDEX,COLUMN_NAME,NON_UNIQUE,"
                        "IFNULL(SUB_PART,'-')) ORDER BY INDEX_NAME,SEQ_IN_INDEX SEPARATOR ';') FROM "
                        "information_schema.STATISTICS " + of))
        return false;
    shape.Text += "/" + Db_Field(slot, 0, 0);
    return true;
}

constexpr char Changed_Meanwhile[] = "the table's columns or indexes were changed meanwhile. Try again.";

// Whether the table's shape is still the one the copy was made from; if not, the cause.
bool Same_Shape(int slot, const std::string& table, const Table_Shape& copied, Renumbered& renumbered) {
    Table_Shape now;
    if (!Read_Shape(slot, table, now)) return Failed(slot, renumbered);
    if (now.Text == copied.Text) return true;
    renumbered.Cause = Changed_Meanwhile;
    return false;
}

// After a statement of the copy failed: a change of the live table's columns is named as such,
// not as the error it gave the statement.
bool Failed_Or_Changed(int slot, const Reset_Tables& tables, const Table_Shape& copied, Renumbered& renumbered) {
    Failed(slot, renumbered);
    Renumbered checked;
    if (!Same_Shape(slot, tables.Table, copied, checked) && checked.Cause == Changed_Meanwhile) {
        renumbered.Cause = Changed_Meanwhile;
        renumbered.In_Use = false;
    }
    return false;
}

// The condition on TRIGGER_NAME that takes the triggers following the table onto its copy, under
// any prefix a copy gave them; or, with `table` empty, any table's.
std::string Follower_Condition(std::string_view table) {
    std::string condition;
    for (std::string_view ending : Follower_Endings) {
        std::string pattern = "%" + std::string(table) + std::string(ending), escaped;
        for (char c : pattern) escaped += c == '_' ? std::string("\\_") : std::string(1, c);
        condition += (condition.empty() ? "" : " OR ") + std::string("TRIGGER_NAME LIKE ") + Sql_Quote(escaped);
    }
    return "(" + condition + ")";
}

// The lock under which the live table's own triggers move between it and its copy, either way: the
// live table, its copy and numbers where they stand, and what a count of its kept totals holds.
// No write of the table comes between two statements of the move. Chosen into @kivo_move_lock
// (as a lock statement, or "DO 0" unless `when` holds), then taken by Move_Lock_Taken.
std::string Move_Lock_Chosen(const Reset_Tables& tables, std::string_view when = "TRUE") {
    auto if_standing = [](const std::string& name, const std::string& quoted) {
        return ",IF(EXISTS(SELECT 1 FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME=" +
               Sql_Quote(name) + ")," + Sql_Quote("," + quoted + " WRITE") + ",'')";
    };
    std::string kept;
    if (tables.Kept)
        for (const std::string& table : Count_Locks(*tables.Kept)) kept += "," + table + " WRITE";
    return "SET @kivo_move_lock=IF(" + std::string(when) + ",CONCAT(" + Sql_Quote("LOCK TABLES " + tables.Live + " WRITE") +
           if_standing(tables.Copy_Name, tables.Copy) + if_standing(tables.Numbers_Name, tables.Numbers) + "," +
           Sql_Quote(kept) + "),'DO 0')";
}
constexpr char Move_Lock_Taken[] = "EXECUTE IMMEDIATE @kivo_move_lock";

// The statements, for a compound statement of the server's run under the move's lock, that move each
// trigger of `from` but the followers onto `to`, in their order: each made on `to` under its
// copy's name, then dropped from `from`. A write of the table reaches each trigger once at every
// moment: the followers carry the live table's writes to the copy. One standing on both already
// (a move cut short between its two statements) is dropped from `from` alone, and the table's
// kept totals, which counted writes twice meanwhile, lose their mark, to be counted again.
std::string Move_Triggers(const Reset_Tables& tables, const std::string& from, const std::string& to) {
    std::string of = "EVENT_OBJECT_SCHEMA=DATABASE() AND EVENT_OBJECT_TABLE=";
    std::string twice = tables.Kept ? "DELETE FROM " + std::string(Counted_Logs_Table) + " WHERE Log=" +
                                          Sql_Quote(tables.Kept->Log) + ";"
                                    : "DO 0;";
    return "FOR Moved IN (SELECT TRIGGER_NAME AS Name,ACTION_TIMING AS Timing,EVENT_MANIPULATION AS Event,ACTION_STATEMENT "
           "AS Body FROM information_schema.TRIGGERS WHERE " + of + Sql_Quote(from) + " AND NOT " +
           Follower_Condition({}) + " ORDER BY ACTION_ORDER) DO\n"
           "  IF EXISTS (SELECT 1 FROM information_schema.TRIGGERS WHERE " + of + Sql_Quote(to) +
           " AND ACTION_TIMING=Moved.Timing AND EVENT_MANIPULATION=Moved.Event AND ACTION_STATEMENT=Moved.Body) THEN\n"
           "    " + twice + "\n"
           "  ELSE\n"
           "    EXECUTE IMMEDIATE CONCAT('CREATE TRIGGER '," + Quoted_Name(Trigger_Copy_Name("Moved.Name", Reset_Copy_Prefix)) +
           ",' ',Moved.Timing,' ',Moved.Event," + Sql_Quote(" ON " + Sql_Identifier(to) + " FOR EACH ROW ") + ",Moved.Body);\n"
           "  END IF;\n"
           "  EXECUTE IMMEDIATE CONCAT('DROP TRIGGER '," + Quoted_Name("Moved.Name") + ");\n"
           "END FOR;\n";
}

// A statement of the undo, and how it is run: as it is, as one that takes a table for itself
// (waited for as Db_Exclusive does), or as one that lets go of what the undo holds, run on every
// path.
struct Undo_Step {
    enum Kind { Plain, Taking_Table, Letting_Go };
    std::string Statement;
    Kind How = Plain;
};

// The undo of whatever a reset of the table left, at any point, as statements run one after the
// other on one connection: by the setup script, and by a reset, a change of columns and a restore,
// which hold the table's gate already (the gate's named lock, taken again, is theirs). Nothing is
// done while another connection holds the gate: a reset runs, which undoes it itself. Run again,
// it finds nothing to do.
//  - The table the copy replaced goes (after the rename the live table has its triggers).
//  - Unless no trigger is left to move or drop (on the copy, a follower) and the kept totals have
//    their mark (which an undo cut short in its count leaves taken away), under the move's lock
//    with autocommit off: the live table's triggers come back from the copy while the followers
//    still carry its writes there, then the followers go, under any prefix and on any table; the
//    kept totals are then made right (a trigger that stood on neither table made again, the totals
//    counted again where their mark was taken away), in one commit.
//  - Last the copy and its numbers go, and the gate taken here is let go.
std::vector<Undo_Step> Undo_Steps(const Reset_Tables& tables) {
    std::string gate = Lock_Name(Reset_Lock(tables.Table));
    auto when = [](std::string_view held, const std::string& statement) {
        return "EXECUTE IMMEDIATE IF(" + std::string(held) + "," + statement + ",'DO 0')";
    };
    std::string unmarked = tables.Kept ? " OR NOT EXISTS(SELECT 1 FROM " + std::string(Counted_Logs_Table) +
                                             " WHERE Log=" + Sql_Quote(tables.Kept->Log) + ")"
                                       : "";
    std::vector<Undo_Step> steps = {
        {"SET @kivo_gate = IFNULL(GET_LOCK(" + gate + ",0)=1,0)"},
        {when("@kivo_gate", Sql_Quote("DROP TABLE IF EXISTS " + tables.Replaced)), Undo_Step::Taking_Table},
        {"SET @kivo_undo = @kivo_gate AND (EXISTS(SELECT 1 FROM information_schema.TRIGGERS WHERE "
         "EVENT_OBJECT_SCHEMA=DATABASE() AND (EVENT_OBJECT_TABLE=" + Sql_Quote(tables.Copy_Name) + " OR " +
         Follower_Condition(tables.Table) + "))" + unmarked + ")"},
        {"SET autocommit=0"},
        {Move_Lock_Chosen(tables, "@kivo_undo")},
        {Move_Lock_Taken, Undo_Step::Taking_Table},
        {"BEGIN NOT ATOMIC\nIF @kivo_undo THEN\n" + Move_Triggers(tables, tables.Copy_Name, tables.Table) +
         "FOR Follower IN (SELECT TRIGGER_NAME AS Name FROM information_schema.TRIGGERS WHERE "
         "EVENT_OBJECT_SCHEMA=DATABASE() AND " + Follower_Condition(tables.Table) + ") DO\n"
         "  EXECUTE IMMEDIATE CONCAT('DROP TRIGGER '," + Quoted_Name("Follower.Name") + ");\n"
         "END FOR;\nEND IF;\nEND"}};
    if (tables.Kept)
        for (std::string& statement : Totals_Kept_Right(*tables.Kept, "@kivo_undo")) steps.push_back({statement});
    for (const char* letting_go : {"ROLLBACK", "UNLOCK TABLES", "SET autocommit=1"})
        steps.push_back({letting_go, Undo_Step::Letting_Go});
    steps.push_back({when("@kivo_gate", Sql_Quote("DROP TABLE IF EXISTS " + tables.Copy + "," + tables.Numbers)),
                     Undo_Step::Taking_Table});
    steps.push_back({"DO IF(@kivo_gate,RELEASE_LOCK(" + gate + "),0)", Undo_Step::Letting_Go});
    return steps;
}

// Why an undo failed: a table in use past its wait, or the database's error.
struct Undo_Failure {
    bool In_Use = false;
    std::string Error;
};

// Runs the undo on the slot up to its first failure; what it holds is let go on every path (the
// server lets go of it when the connection is cut).
std::optional<Undo_Failure> Clear_Leftovers(int slot, const Reset_Tables& tables) {
    std::optional<Undo_Failure> failure;
    for (const Undo_Step& step : Undo_Steps(tables)) {
        if (step.How == Undo_Step::Letting_Go) {
            (void)Db_Query(slot, step.Statement);
            continue;
        }
        if (failure) continue;
        bool ran = step.How == Undo_Step::Taking_Table ? Db_Exclusive(slot, step.Statement) : Db_Query(slot, step.Statement);
        if (!ran) failure = Undo_Failure{Db_Table_In_Use(slot), Db_Error(slot)};
    }
    return failure;
}

// A list of the quoted columns, each after `of` ("NEW." or a table's "Name.").
std::string Listed(const std::vector<std::string>& columns, std::string_view of = {}) {
    std::string list;
    for (const std::string& column : columns) list += (list.empty() ? "" : ",") + std::string(of) + column;
    return list;
}

// A trigger's statements that do `change` to the copy's row of the live row OLD. The row's new
// number is read locking, so that it is the one committed last whatever the statement's snapshot:
// a statement that waited for a step of the copy finds the rows that step copied.
std::string On_Copied_Row(const Reset_Tables& tables, const std::string& change) {
    return "BEGIN DECLARE Copied INT UNSIGNED; DECLARE CONTINUE HANDLER FOR NOT FOUND SET Copied=NULL; SELECT New INTO "
           "Copied FROM " + tables.Numbers + " WHERE Old=OLD.Number LOCK IN SHARE MODE; " + change +
           " WHERE Number=Copied; END";
}

// The copy's rows and numbers of the live rows of the condition, numbered from after `numbered`
// in the order of their numbers; adds them to `numbered`. A row is read locked until the
// transaction ends: a change of it waits, and then finds its copy to follow; a change made before
// is read with it.
bool Copy_Rows(int slot, const Reset_Tables& tables, const std::vector<std::string>& columns,
               const std::string& condition, std::string_view locking, long long& numbered) {
    if (!Db_Query(slot, "INSERT INTO " + tables.Numbers + " (Old,New) SELECT Number," + std::to_string(numbered) +
                            "+ROW_NUMBER() OVER (ORDER BY Number) FROM " + tables.Live + " WHERE " + condition +
                            std::string(locking)))
        return false;
    long long copied = Db_Affected_Rows(slot);
    // The rows just numbered, found by their new numbers, each row then by its old one, and read
    // whole, and so locked whole: read by the index of numbers alone, only that index's entries
    // would be locked, and a change of another column would not wait. No aliases: under LOCK
    // TABLES a table is known by the names it was locked by.
    if (!Db_Query(slot, "INSERT INTO " + tables.Copy + " (Number," + Listed(columns) + ") SELECT STRAIGHT_JOIN " +
                            tables.Numbers + ".New," + Listed(columns, tables.Live + ".") + " FROM " + tables.Numbers +
                            " JOIN " + tables.Live + " ON " + tables.Live + ".Number=" + tables.Numbers + ".Old WHERE " +
                            tables.Numbers + ".New>" + std::to_string(numbered) + std::string(locking)))
        return false;
    numbered += copied;
    return true;
}

// Fills the copy from the live table and puts it in its place (see Db_Renumber).
bool Copy_And_Swap(int slot, const Reset_Tables& tables, const Table_Shape& shape, const Walk_Progress& progress,
                   Renumbered& renumbered) {
    const std::vector<std::string>& columns = shape.Columns;
    Table_Shape made;
    if (!Db_Query(slot, "CREATE TABLE " + tables.Copy + " LIKE " + tables.Live) ||
        !Db_Query(slot, "CREATE TABLE " + tables.Numbers + " (Old INT UNSIGNED NOT NULL, New INT UNSIGNED NOT NULL, "
                        "PRIMARY KEY (Old), UNIQUE KEY New (New)) ENGINE=InnoDB") ||
        !Read_Shape(slot, tables.Copy_Name, made))
        return Failed(slot, renumbered);
    // A change between the shape's read and the copy's making.
    if (made.Text != shape.Text) {
        renumbered.Cause = Changed_Meanwhile;
        return false;
    }
    // A live row's change or delete follows it onto its copy once it has one; a row not yet
    // copied is copied as it is then.
    std::string set;
    for (const std::string& column : columns) set += (set.empty() ? "" : ",") + column + "=NEW." + column;
    auto follower = [&](const std::string& name, std::string_view event, const std::string& body) {
        return "CREATE TRIGGER " + Sql_Identifier(name) + " AFTER " + std::string(event) + " ON " + tables.Live +
               " FOR EACH ROW " + body;
    };
    // The live table's statements wait a moment at most behind each try of its changes, however
    // long it stays in use (the database's purge may hold it for seconds); the page keeps its lines.
    long long numbered = 0;
    auto waiting = [&] {
        if (progress) progress(numbered);
    };
    if (!Db_Exclusive_Briefly(
            slot, follower(tables.Changed, "UPDATE", On_Copied_Row(tables, "UPDATE " + tables.Copy + " SET " + set)),
            waiting) ||
        !Db_Exclusive_Briefly(
            slot, follower(tables.Deleted, "DELETE", On_Copied_Row(tables, "DELETE FROM " + tables.Copy)), waiting))
        return Failed_Or_Changed(slot, tables, shape, renumbered);
    bool walked = Walk_By_Number(slot, tables.Table, Copy_Step, [&](const Key_Step& step) {
        if (!Same_Shape(slot, tables.Table, shape, renumbered)) return false;
        long long before = numbered;
        // The count is set anew at each try: an undone try leaves it where the try stopped.
        return Run_Transaction([&] {
            numbered = before;
            renumbered = {};
            return Copy_Rows(slot, tables, columns, step.Range(), " LOCK IN SHARE MODE", numbered) ||
                   Failed(slot, renumbered);
        }, slot) || Failed_Or_Changed(slot, tables, shape, renumbered);
    }, progress);
    if (!walked) return Failed(slot, renumbered);
    // The rows added since the last step take the next numbers, a row added from here on is added
    // to the copy too, under the counter the copy goes on with, and the live table's own triggers
    // move onto the copy, which the followers now carry every write to. The move is one statement
    // that the server runs whole, whatever becomes of this program.
    if (!Db_Query(slot, Move_Lock_Chosen(tables)) || !Db_Exclusive_Briefly(slot, Move_Lock_Taken, waiting))
        return Failed(slot, renumbered);
    long long last_copied = 0;
    bool caught_up =
        Same_Shape(slot, tables.Table, shape, renumbered) && Same_Shape(slot, tables.Copy_Name, shape, renumbered) &&
        Db_Query(slot, "SELECT IFNULL(MAX(Old),0),IFNULL(MAX(New),0) FROM " + tables.Numbers) &&
        Parse_Whole(Db_Field(slot, 0, 0), last_copied) && Parse_Whole(Db_Field(slot, 0, 1), numbered) &&
        Copy_Rows(slot, tables, columns, "Number>" + std::to_string(last_copied), "", numbered) &&
        Db_Query(slot, "ALTER TABLE " + tables.Copy + " AUTO_INCREMENT=1") &&
        Db_Query(slot, follower(tables.Added, "INSERT",
                                "BEGIN INSERT INTO " + tables.Copy + " (" + Listed(columns) + ") VALUES (" +
                                    Listed(columns, "NEW.") + "); INSERT INTO " + tables.Numbers +
                                    " (Old,New) VALUES (NEW.Number,LAST_INSERT_ID()); END")) &&
        Db_Query(slot, "BEGIN NOT ATOMIC\n" + Move_Triggers(tables, tables.Table, tables.Copy_Name) + "END");
    if (!caught_up) Failed_Or_Changed(slot, tables, shape, renumbered);
    if (!Db_Query(slot, "UNLOCK TABLES")) return Failed(slot, renumbered);
    // A request waiting for the live table meanwhile uses the copy once it is renamed.
    return caught_up && (Db_Exclusive_Briefly(slot, "RENAME TABLE " + tables.Live + " TO " + tables.Replaced + "," +
                                                        tables.Copy + " TO " + tables.Live, waiting) ||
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
    if (std::optional<Undo_Failure> failure = Clear_Leftovers(slot, tables)) {
        renumbered.In_Use = failure->In_Use;
        renumbered.Cause = failure->Error;
        return renumbered;
    }
    Table_Shape shape;
    if (!Read_Shape(slot, tables.Table, shape)) {
        Failed(slot, renumbered);
        return renumbered;
    }
    // A table without the counter is left as it was.
    if (!shape.Counted) return renumbered;
    if (!Copy_And_Swap(slot, tables, shape, progress, renumbered)) {
        // Undone at once when it can be; else by the next try or the site's next start.
        renumbered.Left = Clear_Leftovers(slot, tables).has_value();
        return renumbered;
    }
    renumbered.Done = true;
    // The table replaced goes; one still in use (a backup reading it) goes at the next try.
    (void)Db_Exclusive(slot, "DROP TABLE IF EXISTS " + tables.Replaced + "," + tables.Numbers);
    return renumbered;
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
    else refusal = Refusal_With_Cause(refusal, renumbered.In_Use);
    if (renumbered.Left)
        refusal += " What the try made beside the table could not be taken away yet: its next try or the site's next "
                   "start takes it away.";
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
    if (!hold.Gate.Held()) {
        hold.Refusal = hold.Gate.Cause();
        return hold;
    }
    Db_Waiting_Step step;
    if (std::optional<Undo_Failure> failure = Clear_Leftovers(slot, Reset_Tables(table)))
        hold.Refusal = failure->In_Use ? std::string(Table_In_Use_Cause)
                                       : "what a reset of the counter cut short left could not be taken away: " + failure->Error;
    return hold;
}

std::string Renumber_Leftovers_Script() {
    std::string script =
        "-- A counter's reset cut short leaves its copy, the triggers that follow the live table onto it\n"
        "-- (which would fail the table's every write once a column they name is dropped, or once a copy of\n"
        "-- them names a table gone), maybe the live table's own triggers moved onto the copy (or, cut\n"
        "-- inside their move, one on both tables, counting each write twice), or the table the copy\n"
        "-- replaced. All of it is undone, unless a reset of the table runs now (which undoes it itself):\n"
        "-- every row is in the live table, its triggers count every write once, and its kept totals are\n"
        "-- counted again where a trigger stood on both tables or on neither.\n"
        "DELIMITER ;;\n";
    for (std::string_view table : Counter_Tables())
        for (const Undo_Step& step : Undo_Steps(Reset_Tables(table))) script += step.Statement + ";;\n";
    return script + "DELIMITER ;\n";
}

}  // namespace kivo
