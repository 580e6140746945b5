#include "log_totals.h"

#include <algorithm>

#include "dump_staging.h"
#include "kivo/database.h"
#include "kivo/log_totals.h"
#include "kivo/trigger_copies.h"

namespace kivo {

namespace {

constexpr int Slot = 2;

// A table of the dump under its staging name, quoted.
std::string Staged(std::string_view table) { return Sql_Identifier(std::string(Staging_Prefix) + std::string(table)); }

// Whether the dump's tables hold the table.
bool Holds(const std::vector<std::string>& tables, std::string_view table) {
    return std::find(tables.begin(), tables.end(), table) != tables.end();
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
    // The site's triggers made again on the staged copies of their tables, under names of their
    // own (the staging prefix added, or taken off) until the swap drops the tables they replace.
    for (const std::string& table : tables)
        if (!Copy_Triggers(Slot, table, std::string(Staging_Prefix) + table, Staging_Prefix)) return false;
    return true;
}

}  // namespace kivo
