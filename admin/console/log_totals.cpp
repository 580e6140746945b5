#include "log_totals.h"

#include <algorithm>

#include "dump_staging.h"
#include "kivo/database.h"
#include "kivo/log_totals.h"

namespace kivo {

namespace {

constexpr int Slot = 2;

// A table of the dump under its staging name, quoted.
std::string Staged(std::string_view table) { return Sql_Identifier(std::string(Staging_Prefix) + std::string(table)); }

// Whether the dump's tables hold the table.
bool Holds(const std::vector<std::string>& tables, std::string_view table) {
    return std::find(tables.begin(), tables.end(), table) != tables.end();
}

// The site's triggers on the staged tables, made again on their staged copies. A trigger of the
// site keeps its name until the swap drops it with the table it replaces, so each copy takes the
// other of two names: the staging prefix added, or taken off. They are asked by their table's
// database, which the server reads alone (asked by the trigger's, it reads every database).
bool Copy_Triggers(const std::vector<std::string>& tables) {
    if (!Db_Query(Slot, "SELECT TRIGGER_NAME,ACTION_TIMING,EVENT_MANIPULATION,EVENT_OBJECT_TABLE,ACTION_STATEMENT FROM "
                        "information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA=DATABASE() ORDER BY EVENT_OBJECT_TABLE,"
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

bool Stage_Log_Totals(std::vector<std::string>& tables) {
    // What the dump holds of the tables made from the logs goes: the totals are counted again
    // below, and which logs are counted is the site's own to know.
    for (auto table = tables.begin(); table != tables.end();) {
        if (!Is_Kept_Beside_Logs(*table)) {
            ++table;
            continue;
        }
        if (!Db_Query(Slot, "DROP TABLE " + Staged(*table))) return false;
        table = tables.erase(table);
    }
    for (const Kept_Log& log : Kept_Logs()) {
        if (!Holds(tables, log.Log)) continue;
        // Counted before the log's triggers are copied onto it: the staged log changes no more.
        std::vector<std::string> staged;
        for (const std::string& totals : Totals_Tables(log)) {
            if (!Db_Query(Slot, "CREATE TABLE " + Staged(totals) + " LIKE " + Sql_Identifier(totals))) return false;
            staged.push_back(Staged(totals));
            tables.push_back(totals);
        }
        for (const std::string& fill : Totals_Fill_Statements(log, Staged(log.Log), staged))
            if (!Db_Query(Slot, fill)) return false;
    }
    return Copy_Triggers(tables);
}

}  // namespace kivo
