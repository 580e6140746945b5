/*
 * Copies a table's triggers onto another table through Triggers_Made_Again. Each copy is named by
 * an SQL expression that adds or strips copy prefixes, and triggers that are reset followers, or
 * that the target already has, are left out.
 */
#include "kivo/trigger_copies.h"

#include <string>

#include "kivo/database.h"
#include "kivo/trigger_making.h"

namespace kivo {

// Builds an SQL expression, not a name. If name begins with a run of restore or reset prefixes,
// those are stripped; otherwise prefix is put in front. A copy of a copy therefore gets back its
// unprefixed name.
std::string Trigger_Copy_Name(const std::string& name, std::string_view prefix) {
    // Matched as written, whatever the column's collation.
    std::string base = "REGEXP_REPLACE(" + name + ",'(?-i)^(" + std::string(Restore_Copy_Prefix) + "|" +
                       std::string(Reset_Copy_Prefix) + ")+','')";
    return "IF(" + base + "=" + name + ",CONCAT(" + Sql_Quote(prefix) + "," + name + ")," + base + ")";
}

bool Copy_Triggers(int slot, std::string_view from, std::string_view to, std::string_view prefix) {
    // A target that Sql_Identifier cannot render stops the copy before any query runs.
    if (Sql_Identifier(to).empty()) return false;
    // A reset's followers are never copied, nor a trigger that `to` has one like.
    std::string followers;
    for (std::string_view ending : Follower_Endings)
        followers += " AND BINARY RIGHT(Original.TRIGGER_NAME," + std::to_string(ending.size()) + ")<>" + Sql_Quote(ending);
    std::string which = "NOT EXISTS (SELECT 1 FROM information_schema.TRIGGERS AS There WHERE "
                        "There.EVENT_OBJECT_SCHEMA=DATABASE() AND There.EVENT_OBJECT_TABLE=" + Sql_Quote(to) +
                        " AND There.ACTION_TIMING=Original.ACTION_TIMING AND There.EVENT_MANIPULATION="
                        "Original.EVENT_MANIPULATION AND BINARY There.ACTION_STATEMENT=Original.ACTION_STATEMENT)" + followers;
    // Setting Table makes Triggers_Made_Again create new triggers on `to` and leave the originals
    // on `from` in place.
    return Db_Query(slot, Triggers_Made_Again(from, which,
                                              {.Table = to, .Name = Trigger_Copy_Name("Original.TRIGGER_NAME", prefix)}));
}

}  // namespace kivo
