#include "log_totals.h"

#include <algorithm>

#include "dump_staging.h"
#include "kivo/database.h"

namespace kivo {

namespace {

constexpr int Slot = 2;

// Counted as the setup script first counts them, and as the log's triggers then keep them.
std::string Day_Count_Fill(const char* column) {
    return std::string("INSERT INTO {totals} (Day,Slot,Entries) SELECT DATE(") + column + "),0,COUNT(*) FROM {log} GROUP BY DATE(" +
           column + ")";
}

// Each log of kept totals and the statement that counts them from its rows, {log} and {totals}
// standing for the tables' names.
const std::vector<std::pair<std::string, std::string>>& Kept() {
    static const std::vector<std::pair<std::string, std::string>> kept = {
        {"KIVO_Creditings",
         "INSERT INTO {totals} (Credited_User,Amount_Type,Level,Day,Amount,Entries) SELECT Credited_User,Amount_Type,"
         "Level,DATE(Credit_Time),SUM(IF(Credit_Type MOD 2=1,-Amount,Amount)),COUNT(*) FROM {log} GROUP BY "
         "Credited_User,Amount_Type,Level,DATE(Credit_Time)"},
        {"KIVO_PTC_Stats", Day_Count_Fill("Time")},
        {"KIVO_PTR_Stats", Day_Count_Fill("Time")},
        {"KIVO_PTS_Stats", Day_Count_Fill("Time")},
        {"KIVO_Users_Login_Sessions", Day_Count_Fill("Login_Time")},
        {"KIVO_Advertisers_Login_Sessions", Day_Count_Fill("Login_Time")},
        {"KIVO_Online_Visitors", Day_Count_Fill("Action_Time")},
    };
    return kept;
}

std::string Totals_Name(const std::string& log) { return log + "_Days"; }

std::string Staged(const std::string& table) { return Sql_Identifier(std::string(Staging_Prefix) + table); }

std::string Replace_All(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

bool Holds(const std::vector<std::string>& tables, const std::string& table) {
    return std::find(tables.begin(), tables.end(), table) != tables.end();
}

// The site's triggers on the staged tables, made again on their staged copies. A trigger of the
// site keeps its name until the swap drops it with the table it replaces, so each copy takes the
// other of two names: the staging prefix added, or taken off.
bool Copy_Triggers(const std::vector<std::string>& tables) {
    if (!Db_Query(Slot, "SELECT TRIGGER_NAME,ACTION_TIMING,EVENT_MANIPULATION,EVENT_OBJECT_TABLE,ACTION_STATEMENT FROM "
                        "information_schema.TRIGGERS WHERE TRIGGER_SCHEMA=DATABASE() ORDER BY EVENT_OBJECT_TABLE,"
                        "ACTION_ORDER"))
        return false;
    std::vector<std::string> creations;
    const std::string prefix(Staging_Prefix);
    for (long long row = 0; row < Db_Row_Count(Slot); ++row) {
        std::string name = Db_Field(Slot, row, 0), table = Db_Field(Slot, row, 3);
        if (!Holds(tables, table)) continue;
        std::string copy = name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : prefix + name;
        creations.push_back("CREATE TRIGGER " + Sql_Identifier(copy) + " " + Db_Field(Slot, row, 1) + " " +
                            Db_Field(Slot, row, 2) + " ON " + Staged(table) + " FOR EACH ROW " + Db_Field(Slot, row, 4));
    }
    for (const std::string& creation : creations)
        if (!Db_Query(Slot, creation)) return false;
    return true;
}

}  // namespace

bool Is_Log_Totals(const std::string& table) {
    for (const auto& [log, fill] : Kept())
        if (table == Totals_Name(log)) return true;
    return false;
}

bool Stage_Log_Totals(std::vector<std::string>& tables) {
    for (const auto& [log, fill] : Kept()) {
        std::string totals = Totals_Name(log);
        bool with_log = Holds(tables, log);
        if (Holds(tables, totals)) {
            if (!Db_Query(Slot, "DROP TABLE " + Staged(totals))) return false;
            tables.erase(std::find(tables.begin(), tables.end(), totals));
        }
        if (!with_log) continue;
        // Counted before the log's triggers are copied onto it: the staged log changes no more.
        if (!Db_Query(Slot, "CREATE TABLE " + Staged(totals) + " LIKE " + Sql_Identifier(totals)) ||
            !Db_Query(Slot, Replace_All(Replace_All(fill, "{totals}", Staged(totals)), "{log}", Staged(log))))
            return false;
        tables.push_back(totals);
    }
    return Copy_Triggers(tables);
}

}  // namespace kivo
