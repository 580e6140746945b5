#include "kivo/log_totals.h"

#include "kivo/database.h"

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

std::string Totals_Table_Creation(const Kept_Log& log) {
    std::string head = "CREATE TABLE IF NOT EXISTS " + Totals_Table(log.Log) + " (\n";
    std::string tail = ") ENGINE=InnoDB DEFAULT CHARSET=latin1;\n";
    if (Is_Credits(log))
        return head +
               "  Credited_User VARCHAR(255) NOT NULL,\n"
               "  Amount_Type TINYINT(1) UNSIGNED NOT NULL,\n"
               "  Level SMALLINT UNSIGNED NOT NULL,\n"
               "  Day DATE NOT NULL,\n"
               "  Amount DECIMAL(40,8) NOT NULL DEFAULT 0,\n"
               "  Entries BIGINT NOT NULL DEFAULT 0,\n"
               "  PRIMARY KEY (Credited_User, Amount_Type, Level, Day)\n" +
               tail;
    return head +
           "  Day DATE NOT NULL,\n"
           "  Slot TINYINT UNSIGNED NOT NULL,\n"
           "  Entries BIGINT NOT NULL DEFAULT 0,\n"
           "  PRIMARY KEY (Day, Slot)\n" +
           tail;
}

// A trigger of a log: the change it follows, the end of its name, and what it writes.
struct Trigger {
    std::string_view Event, Suffix;
    std::string Body;
};

// The three triggers that keep a log's totals. The credits' add and take away a member's amount;
// the day counts' add to a slot of their connection's own (its number modulo 16), so that parallel
// visits do not wait on one row, and a change that keeps a row's day (a logout) writes nothing.
std::vector<Trigger> Triggers(const Kept_Log& log) {
    std::string into = "INSERT INTO " + Totals_Table(log.Log);
    if (Is_Credits(log)) {
        into += " (Credited_User, Amount_Type, Level, Day, Amount, Entries)\n  VALUES ";
        std::string added = "\n  ON DUPLICATE KEY UPDATE Amount = Amount + VALUES(Amount), Entries = Entries + VALUES(Entries)";
        return {{"INSERT", "_Added", into + Credit_Line("NEW", 1) + added},
                {"UPDATE", "_Changed", into + Credit_Line("OLD", -1) + ",\n         " + Credit_Line("NEW", 1) + added},
                {"DELETE", "_Deleted", into + Credit_Line("OLD", -1) + added}};
    }
    into += " (Day, Slot, Entries)";
    std::string day_of_new = "DATE(NEW." + std::string(log.Column) + ")";
    std::string day_of_old = "DATE(OLD." + std::string(log.Column) + ")";
    std::string added = " ON DUPLICATE KEY UPDATE Entries = Entries + VALUES(Entries)";
    return {{"INSERT", "_Added", into + " VALUES (" + day_of_new + ", CONNECTION_ID() MOD 16, 1)" + added},
            {"UPDATE", "_Changed",
             into + "\n  SELECT Moved_Day, CONNECTION_ID() MOD 16, Moved FROM (SELECT " + day_of_old +
                 " AS Moved_Day, -1 AS Moved UNION ALL SELECT " + day_of_new + ", 1) AS Moves\n  WHERE " + day_of_old +
                 " <> " + day_of_new + added},
            {"DELETE", "_Deleted", into + " VALUES (" + day_of_old + ", CONNECTION_ID() MOD 16, -1)" + added}};
}

// The script's lines for one log: the triggers it lacks are made after its mark is taken away,
// and it is counted unless marked, its log held for the count's transaction.
std::string Log_Setup(const Kept_Log& log) {
    std::string name(log.Log), totals = Totals_Table(log.Log), quoted = Sql_Quote(log.Log);
    std::string counted(Counted_Logs_Table);
    std::vector<Trigger> triggers = Triggers(log);
    // Whether the log lacks each of its triggers: @no_Added, @no_Changed, @no_Deleted.
    auto lacks = [](const Trigger& trigger) { return "@no" + std::string(trigger.Suffix); };
    std::string counts, variables, any_lacking;
    for (const Trigger& trigger : triggers) {
        counts += std::string(counts.empty() ? "SELECT " : ",\n       ") + "COUNT(IF(EVENT_MANIPULATION = '" +
                  std::string(trigger.Event) + "', 1, NULL)) = 0";
        variables += (variables.empty() ? "" : ", ") + lacks(trigger);
        any_lacking += (any_lacking.empty() ? "" : " OR ") + lacks(trigger);
    }
    std::string script = "\n-- " + name + (Is_Credits(log) ? ", its credits" : ", its rows per day of " + std::string(log.Column)) +
                         " in " + totals + ".\n" + Totals_Table_Creation(log);
    script += counts + "\nINTO " + variables + "\nFROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA = DATABASE() AND "
              "EVENT_OBJECT_TABLE = " + quoted + " AND ACTION_TIMING = 'AFTER';\n";
    script += "DELETE FROM " + counted + " WHERE Log = " + quoted + " AND (" + any_lacking + ");\n";
    for (const Trigger& trigger : triggers)
        script += "EXECUTE IMMEDIATE IF(" + lacks(trigger) + ", " +
                  Sql_Quote("CREATE TRIGGER " + name + std::string(trigger.Suffix) + " AFTER " + std::string(trigger.Event) +
                            " ON " + name + " FOR EACH ROW\n  " + trigger.Body) +
                  ", 'DO 0');\n";
    script += "SET autocommit = 0;\n"
              "LOCK TABLES " + name + " WRITE, " + totals + " WRITE, " + counted + " WRITE;\n"
              "SET @counted = EXISTS (SELECT 1 FROM " + counted + " WHERE Log = " + quoted + ");\n"
              "DELETE FROM " + totals + " WHERE NOT @counted;\n" +
              Totals_Fill_Statement(log, name, totals, "NOT @counted") + ";\n"
              "INSERT INTO " + counted + " (Log) VALUES (" + quoted + ") ON DUPLICATE KEY UPDATE Log = Log;\n"
              "COMMIT;\n"
              "UNLOCK TABLES;\n"
              "SET autocommit = 1;\n";
    return script;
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
    };
    return logs;
}

std::string Totals_Table(std::string_view log) { return std::string(log) + "_Days"; }

bool Is_Kept_Beside_Logs(std::string_view table) {
    if (table == Counted_Logs_Table) return true;
    for (const Kept_Log& log : Kept_Logs())
        if (table == Totals_Table(log.Log)) return true;
    return false;
}

const Kept_Log* Counted_Per_Day(std::string_view table, std::string_view column) {
    for (const Kept_Log& log : Kept_Logs())
        if (!log.Column.empty() && log.Log == table && log.Column == column) return &log;
    return nullptr;
}

std::string Totals_Fill_Statement(const Kept_Log& log, const std::string& log_table, const std::string& totals_table,
                                  std::string_view condition) {
    std::string where = condition.empty() ? std::string() : " WHERE " + std::string(condition);
    if (Is_Credits(log))
        return "INSERT INTO " + totals_table + " (Credited_User, Amount_Type, Level, Day, Amount, Entries)\n"
               "SELECT Credited_User, Amount_Type, Level, DATE(Credit_Time), SUM(" + Credit_Amount("") + "), COUNT(*)\n"
               "FROM " + log_table + where + " GROUP BY Credited_User, Amount_Type, Level, DATE(Credit_Time)";
    std::string day = "DATE(" + std::string(log.Column) + ")";
    return "INSERT INTO " + totals_table + " (Day, Slot, Entries)\nSELECT " + day + ", 0, COUNT(*) FROM " + log_table +
           where + " GROUP BY " + day;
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
        "-- or missed. This part is written from the programs' own list of the logs.\n"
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
