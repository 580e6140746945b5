/*
 * Recognizes the server's parse error for a trigger body that failed to load, and reloads triggers
 * by setting each affected table's comment to its current value through a brief exclusive
 * statement.
 */
#include "kivo/trigger_reload.h"

#include <mysqld_error.h>

#include <string>
#include <vector>

#include "kivo/database.h"
#include "kivo/exclusive_statement.h"

namespace kivo {

namespace {

// The two message openings (with and without a trigger name) and the phrase that marks a body that
// did not load.
constexpr std::string_view Named = "Trigger '", Unnamed = "Unknown trigger ", Not_Loaded = " has an error in its body";

}  // namespace

// Requires the parse error number, one of the two openings, and the phrase.
bool Triggers_Not_Loaded(unsigned error, std::string_view message) {
    return error == ER_PARSE_ERROR && (message.starts_with(Named) || message.starts_with(Unnamed)) &&
           message.find(Not_Loaded) != std::string_view::npos;
}

bool Db_Triggers_Loaded_Again(int slot, std::string_view refusal) {
    std::string which = "TRIGGER_SCHEMA=DATABASE()";
    // A named trigger limits the reload to its own table; an unnamed one reloads every table in
    // the database that has triggers.
    if (refusal.starts_with(Named)) {
        std::string_view name = refusal.substr(Named.size());
        // The name ends at the next quote.
        name = name.substr(0, name.find('\''));
        which += " AND TRIGGER_NAME=" + Sql_Quote(name);
    }
    // Each table with its comment, which its change sets again.
    if (!Db_Query(slot, "SELECT DISTINCT Trigger_Of.EVENT_OBJECT_TABLE,Of_Table.TABLE_COMMENT FROM "
                        "information_schema.TRIGGERS AS Trigger_Of JOIN information_schema.TABLES AS Of_Table ON "
                        "Of_Table.TABLE_SCHEMA=Trigger_Of.EVENT_OBJECT_SCHEMA AND Of_Table.TABLE_NAME="
                        "Trigger_Of.EVENT_OBJECT_TABLE WHERE Trigger_Of." + which))
        return false;
    // All rows are read before the first change runs on the same slot.
    std::vector<std::string> changes;
    for (long long row = 0; row < Db_Row_Count(slot); ++row) {
        std::string table = Sql_Identifier(Db_Field(slot, row, 0));
        if (table.empty()) return false;
        changes.push_back("ALTER TABLE " + table + " COMMENT=" + Sql_Quote(Db_Field(slot, row, 1)));
    }
    for (const std::string& change : changes)
        if (!Db_Exclusive_Briefly(slot, change)) return false;
    // False when no table was found, so nothing was reloaded.
    return !changes.empty();
}

}  // namespace kivo
