#include "kivo/log_totals.h"

#include "kivo/database.h"
#include "kivo/trigger_making.h"

namespace kivo {

namespace {

// The credits' log: its totals are amounts per member, kind, level and day; every other log's
// are rows per day.
bool Is_Credits(const Kept_Log& log) { return log.Column.empty(); }

// A credit's amount as the totals count it, of the row named (the log's own columns when empty):
// a debit (odd type) counts negative, as in every earnings figure.
std::string Credit_Amount(std::string_view row) {
    std::string of = row.empty() ? std::string() : std::string(row) + ".";
    return "IF(" + of + "Credit_Type MOD 2 = 1, -" + of + "Amount, " + of + "Amount)";
}

// A credit row's line of its totals, added (sign 1) or taken away (-1).
std::string Credit_Line(std::string_view row, int sign) {
    std::string of = std::string(row) + ".";
    return "(" + of + "Credited_User, " + of + "Amount_Type, " + of + "Level, DATE(" + of + "Credit_Time), " +
           (sign > 0 ? "" : "-") + Credit_Amount(row) + ", " + (sign > 0 ? "1" : "-1") + ")";
}

// An account table: counted per day of its dated column and per status.
bool Is_Account(const Kept_Log& log) { return !log.Status.empty(); }

// A count of a log's rows per key, kept in its totals table: per day of the dated column, or
// per value of the status column.
struct Row_Count {
    std::string Totals;
    std::string_view Key_Column, Column;
    // The key of the row named with its dot ("NEW."), or of the log's own columns ("").
    std::string Key(std::string_view row) const {
        std::string value = std::string(row) + std::string(Column);
        return Key_Column == "Day" ? "DATE(" + value + ")" : value;
    }
};

// The counts of a log other than the credits.
std::vector<Row_Count> Row_Counts(const Kept_Log& log) {
    std::vector<Row_Count> counts = {{Totals_Table(log.Log), "Day", log.Column}};
    if (Is_Account(log)) counts.push_back({Status_Totals_Table(log.Log), "Status", log.Status});
    return counts;
}

std::string Totals_Table_Creation(const Kept_Log& log) {
    std::string tail = ") ENGINE=InnoDB DEFAULT CHARSET=latin1;\n";
    auto head = [](const std::string& table) { return "CREATE TABLE IF NOT EXISTS " + table + " (\n"; };
    if (Is_Credits(log))
        return head(Totals_Table(log.Log)) +
               "  Credited_User VARCHAR(255) NOT NULL,\n"
               "  Amount_Type TINYINT(1) UNSIGNED NOT NULL,\n"
               "  Level SMALLINT UNSIGNED NOT NULL,\n"
               "  Day DATE NOT NULL,\n"
               "  Amount DECIMAL(40,8) NOT NULL DEFAULT 0,\n"
               "  Entries BIGINT NOT NULL DEFAULT 0,\n"
               "  PRIMARY KEY (Credited_User, Amount_Type, Level, Day)\n" +
               tail;
    std::string creations;
    for (const Row_Count& count : Row_Counts(log))
        creations += head(count.Totals) + "  " + std::string(count.Key_Column) +
                     (count.Key_Column == "Day" ? " DATE" : " TINYINT UNSIGNED") +
                     " NOT NULL,\n"
                     "  Slot TINYINT UNSIGNED NOT NULL,\n"
                     "  Entries BIGINT NOT NULL DEFAULT 0,\n"
                     "  PRIMARY KEY (" + std::string(count.Key_Column) + ", Slot)\n" +
                     tail;
    return creations;
}

// The statement that adds a row of the key to a count, in the slot of its connection (its number
// modulo 16, so that parallel writers do not wait on one row), or takes one away (sign -1).
std::string Count_Change(const Row_Count& count, const std::string& key, int sign) {
    return "INSERT INTO " + count.Totals + " (" + std::string(count.Key_Column) + ", Slot, Entries) VALUES (" + key +
           ", CONNECTION_ID() MOD 16, " + (sign > 0 ? "1" : "-1") +
           ") ON DUPLICATE KEY UPDATE Entries = Entries + VALUES(Entries)";
}

// A trigger of a log: the change it follows, the end of its name, and what it writes.
struct Trigger {
    std::string_view Event, Suffix;
    std::string Body;
};

// The three triggers that keep a log's totals. The credits' add and take away a member's amount;
// the day counts' add to their connection's slot, and a change that keeps a row's day (a logout)
// writes nothing.
std::vector<Trigger> Triggers(const Kept_Log& log) {
    std::string into = "INSERT INTO " + Totals_Table(log.Log);
    if (Is_Credits(log)) {
        into += " (Credited_User, Amount_Type, Level, Day, Amount, Entries)\n  VALUES ";
        std::string added = "\n  ON DUPLICATE KEY UPDATE Amount = Amount + VALUES(Amount), Entries = Entries + VALUES(Entries)";
        return {{"INSERT", "_Added", into + Credit_Line("NEW", 1) + added},
                {"UPDATE", "_Changed", into + Credit_Line("OLD", -1) + ",\n         " + Credit_Line("NEW", 1) + added},
                {"DELETE", "_Deleted", into + Credit_Line("OLD", -1) + added}};
    }
    const Row_Count day = Row_Counts(log).front();
    std::string day_of_new = day.Key("NEW."), day_of_old = day.Key("OLD.");
    std::string added = " ON DUPLICATE KEY UPDATE Entries = Entries + VALUES(Entries)";
    into += " (Day, Slot, Entries)";
    return {{"INSERT", "_Added", Count_Change(day, day_of_new, 1)},
            {"UPDATE", "_Changed",
             into + "\n  SELECT Moved_Day, CONNECTION_ID() MOD 16, Moved FROM (SELECT " + day_of_old +
                 " AS Moved_Day, -1 AS Moved UNION ALL SELECT " + day_of_new + ", 1) AS Moves\n  WHERE " + day_of_old +
                 " <> " + day_of_new + added},
            {"DELETE", "_Deleted", Count_Change(day, day_of_old, -1)}};
}

// The triggers of an account table: each count changed by its key, a row without a date in no
// day, and a change that keeps both keys (most changes of an account: its cash, its last click)
// writes nothing.
std::vector<Trigger> Account_Triggers(const Kept_Log& log) {
    auto counted = [](const Row_Count& count, std::string_view row, int sign) {
        std::string key = count.Key(row);
        return "IF " + key + " IS NOT NULL THEN " + Count_Change(count, key, sign) + "; END IF;";
    };
    std::string added, changed, deleted;
    for (const Row_Count& count : Row_Counts(log)) {
        added += "\n  " + counted(count, "NEW.", 1);
        deleted += "\n  " + counted(count, "OLD.", -1);
        changed += "\n  IF NOT " + count.Key("OLD.") + " <=> " + count.Key("NEW.") + " THEN\n    " +
                   counted(count, "OLD.", -1) + "\n    " + counted(count, "NEW.", 1) + "\n  END IF;";
    }
    auto body = [](const std::string& statements) { return "BEGIN" + statements + "\nEND"; };
    return {{"INSERT", "_Added", body(added)}, {"UPDATE", "_Changed", body(changed)}, {"DELETE", "_Deleted", body(deleted)}};
}

// The script's lines that make the log's triggers that another account owns again, each as it
// was (kivo/trigger_making.h), as the account that runs the script, so that no write finds one
// away. The account that made them may be gone: a start of an earlier version ran the script as
// the run folder's system user, whose database account a move renames, and a trigger whose owner
// is gone fails every write it fires. Cut short between a trigger's drop and its making, the log
// lacks it, and is counted again by the lines that follow, at this run or the next.
std::string Owned_Again(const Kept_Log& log) {
    return "DELIMITER ;;\n" + Triggers_Made_Again(log.Log, "DEFINER <> CURRENT_USER()") + ";;\nDELIMITER ;\n";
}

// The script's lines for one log: its totals tables, its triggers that another account owns made
// again as this one's, then, its log held, its totals kept right.
std::string Log_Setup(const Kept_Log& log) {
    std::vector<std::string> tables = Totals_Tables(log);
    std::string what = Is_Credits(log) ? ", its credits in " + tables.front()
                                       : ", its rows per day of " + std::string(log.Column) + " in " + tables.front();
    if (Is_Account(log)) what += " and per " + std::string(log.Status) + " in " + tables.back();
    std::string script = "\n-- " + std::string(log.Log) + what + ".\n" + Totals_Table_Creation(log) +
                         Owned_Again(log);
    std::string locks;
    for (const std::string& table : Count_Locks(log)) locks += ", " + table + " WRITE";
    script += "SET autocommit = 0;\nLOCK TABLES " + std::string(log.Log) + " WRITE" + locks + ";\n";
    for (const std::string& statement : Totals_Kept_Right(log)) script += statement + ";\n";
    return script + "UNLOCK TABLES;\nSET autocommit = 1;\n";
}

}  // namespace

const std::vector<Kept_Log>& Kept_Logs() {
    static const std::vector<Kept_Log> logs = {
        {"KIVO_Creditings", ""},
        {"KIVO_PTC_Stats", "Time"},
        {"KIVO_PTR_Stats", "Time"},
        {"KIVO_PTS_Stats", "Time"},
        {"KIVO_Users_Login_Sessions", "Login_Time"},
        {"KIVO_Advertisers_Login_Sessions", "Login_Time"},
        {"KIVO_Online_Visitors", "Action_Time"},
        {"KIVO_Members", "Signup_Time", "Status"},
        {"KIVO_Advertisers", "Signup_Time", "Status"},
    };
    return logs;
}

std::string Totals_Table(std::string_view log) { return std::string(log) + "_Days"; }

std::string Status_Totals_Table(std::string_view log) { return std::string(log) + "_Statuses"; }

std::string Account_Count_Statement(std::string_view table) {
    if (const Kept_Log* kept = Counted_Per_Status(table, "Status"))
        return "SELECT IFNULL(SUM(Entries),0) FROM " + Status_Totals_Table(kept->Log);
    return "SELECT COUNT(*) FROM " + std::string(table);
}

std::vector<std::string> Totals_Tables(const Kept_Log& log) {
    if (Is_Credits(log)) return {Totals_Table(log.Log)};
    std::vector<std::string> tables;
    for (const Row_Count& count : Row_Counts(log)) tables.push_back(count.Totals);
    return tables;
}

bool Is_Kept_Beside_Logs(std::string_view table) {
    if (table == Counted_Logs_Table) return true;
    for (const Kept_Log& log : Kept_Logs())
        for (const std::string& totals : Totals_Tables(log))
            if (table == totals) return true;
    return false;
}

const Kept_Log* Counted_Per_Day(std::string_view table, std::string_view column) {
    for (const Kept_Log& log : Kept_Logs())
        if (!log.Column.empty() && log.Log == table && log.Column == column) return &log;
    return nullptr;
}

const Kept_Log* Counted_Per_Status(std::string_view table, std::string_view column) {
    for (const Kept_Log& log : Kept_Logs())
        if (Is_Account(log) && log.Log == table && log.Status == column) return &log;
    return nullptr;
}

std::vector<std::string> Totals_Fill_Statements(const Kept_Log& log, const std::string& log_table,
                                                const std::vector<std::string>& totals_tables,
                                                std::string_view condition) {
    std::string where = condition.empty() ? std::string() : " WHERE " + std::string(condition);
    if (Is_Credits(log))
        return {"INSERT INTO " + totals_tables.at(0) + " (Credited_User, Amount_Type, Level, Day, Amount, Entries)\n"
                "SELECT Credited_User, Amount_Type, Level, DATE(Credit_Time), SUM(" + Credit_Amount("") + "), COUNT(*)\n"
                "FROM " + log_table + where + " GROUP BY Credited_User, Amount_Type, Level, DATE(Credit_Time)"};
    std::vector<Row_Count> counts = Row_Counts(log);
    std::vector<std::string> statements;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        std::string key = counts[i].Key("");
        // An account's row without a key (no sign-up date) is counted nowhere; the logs' dates
        // are never missing.
        std::string counted = where;
        if (Is_Account(log))
            counted = " WHERE " + (condition.empty() ? "" : "(" + std::string(condition) + ") AND ") + key + " IS NOT NULL";
        statements.push_back("INSERT INTO " + totals_tables.at(i) + " (" + std::string(counts[i].Key_Column) +
                             ", Slot, Entries)\nSELECT " + key + ", 0, COUNT(*) FROM " + log_table + counted +
                             " GROUP BY " + key);
    }
    return statements;
}

std::vector<std::string> Count_Locks(const Kept_Log& log) {
    std::vector<std::string> tables = Totals_Tables(log);
    tables.emplace_back(Counted_Logs_Table);
    return tables;
}

std::vector<std::string> Totals_Kept_Right(const Kept_Log& log, std::string_view when) {
    std::string name(log.Log), quoted = Sql_Quote(log.Log), counted(Counted_Logs_Table), only = "(" + std::string(when) + ")";
    std::vector<Trigger> triggers = Is_Account(log) ? Account_Triggers(log) : Triggers(log);
    // Whether the log lacks each of its triggers: @no_Added, @no_Changed, @no_Deleted.
    auto lacks = [](const Trigger& trigger) { return "@no" + std::string(trigger.Suffix); };
    std::string counts, variables, any_lacking;
    for (const Trigger& trigger : triggers) {
        counts += std::string(counts.empty() ? "SELECT " : ",\n       ") + only + " AND COUNT(IF(EVENT_MANIPULATION = '" +
                  std::string(trigger.Event) + "', 1, NULL)) = 0";
        variables += (variables.empty() ? "" : ", ") + lacks(trigger);
        any_lacking += (any_lacking.empty() ? "" : " OR ") + lacks(trigger);
    }
    std::vector<std::string> statements = {
        counts + "\nINTO " + variables + "\nFROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA = DATABASE() AND "
                 "EVENT_OBJECT_TABLE = " + quoted + " AND ACTION_TIMING = 'AFTER'",
        "DELETE FROM " + counted + " WHERE Log = " + quoted + " AND (" + any_lacking + ")"};
    for (const Trigger& trigger : triggers)
        statements.push_back("EXECUTE IMMEDIATE IF(" + lacks(trigger) + ", " +
                             Sql_Quote("CREATE TRIGGER " + name + std::string(trigger.Suffix) + " AFTER " +
                                       std::string(trigger.Event) + " ON " + name + " FOR EACH ROW\n  " + trigger.Body) +
                             ", 'DO 0')");
    statements.push_back("SET @counted = NOT " + only + " OR EXISTS (SELECT 1 FROM " + counted + " WHERE Log = " + quoted + ")");
    std::vector<std::string> tables = Totals_Tables(log);
    for (const std::string& table : tables) statements.push_back("DELETE FROM " + table + " WHERE NOT @counted");
    for (const std::string& fill : Totals_Fill_Statements(log, name, tables, "NOT @counted")) statements.push_back(fill);
    statements.push_back("INSERT INTO " + counted + " (Log) SELECT " + quoted + " FROM DUAL WHERE NOT @counted "
                         "ON DUPLICATE KEY UPDATE Log = Log");
    statements.push_back("COMMIT");
    return statements;
}

std::string Log_Totals_Setup_Script() {
    std::string script =
        "-- Totals kept beside the logs, so that a member's earnings and the statistics page read a few rows\n"
        "-- whatever the logs hold. The database keeps them itself: a trigger on each log changes its\n"
        "-- totals in the same statement, and so the same transaction, as every row written, changed or\n"
        "-- deleted, by the site or by hand. Each totals table is named after its log.\n"
        "-- A log's totals are known to be true only once their count is committed: the count marks its log\n"
        "-- in " + std::string(Counted_Logs_Table) + " in its own transaction, and a log that is not marked is counted\n"
        "-- again, whatever cut the last count short. A log that lacks a trigger (a site set up before, a\n"
        "-- log made again by hand, or one whose triggers were dropped to count it anew) loses its mark\n"
        "-- before the trigger is made. Each count holds its log locked, so that no row is counted twice\n"
        "-- or missed. A log's triggers are the account's that runs the script: one that another account\n"
        "-- owns is made again, the same, under a lock of its log. This part is written from the programs'\n"
        "-- own list of the logs.\n"
        "CREATE TABLE IF NOT EXISTS " + std::string(Counted_Logs_Table) + " (\n"
        "  Log VARCHAR(64) NOT NULL,\n"
        "  PRIMARY KEY (Log)\n"
        ") ENGINE=InnoDB DEFAULT CHARSET=latin1;\n"
        "-- The procedure of an older script, left when that script was cut short.\n"
        "DROP PROCEDURE IF EXISTS KIVO_Keep_Day_Counts;\n";
    for (const Kept_Log& log : Kept_Logs()) script += Log_Setup(log);
    return script;
}

}  // namespace kivo
