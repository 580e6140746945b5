#include "kivo/trigger_copies.h"

#include <string>
#include <vector>

#include "kivo/database.h"

namespace kivo {

namespace {

struct Trigger {
    std::string Name, Timing, Event, Statement, Copy_Name;
    bool Same_Work(const Trigger& other) const {
        return Timing == other.Timing && Event == other.Event && Statement == other.Statement;
    }
};

}  // namespace

bool Is_Reset_Follower(std::string_view name) {
    for (std::string_view ending : Follower_Endings)
        if (name.size() >= ending.size() && name.substr(name.size() - ending.size()) == ending) return true;
    return false;
}

std::string Trigger_Copy_Name(const std::string& name, std::string_view prefix) {
    // Matched as written, whatever the column's collation.
    std::string base = "REGEXP_REPLACE(" + name + ",'(?-i)^(" + std::string(Restore_Copy_Prefix) + "|" +
                       std::string(Reset_Copy_Prefix) + ")+','')";
    return "IF(" + base + "=" + name + ",CONCAT(" + Sql_Quote(prefix) + "," + name + ")," + base + ")";
}

bool Copy_Triggers(int slot, std::string_view from, std::string_view to, std::string_view prefix) {
    std::string target = Sql_Identifier(to);
    if (target.empty()) return false;
    // Asked by their table's database, which the server reads alone (asked by the trigger's, it
    // reads every database).
    if (!Db_Query(slot, "SELECT TRIGGER_NAME,ACTION_TIMING,EVENT_MANIPULATION,ACTION_STATEMENT,EVENT_OBJECT_TABLE="
                        + Sql_Quote(to) + "," + Trigger_Copy_Name("TRIGGER_NAME", prefix) + " FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA=DATABASE() AND "
                        "EVENT_OBJECT_TABLE IN (" + Sql_Quote(from) + "," + Sql_Quote(to) + ") ORDER BY ACTION_ORDER"))
        return false;
    std::vector<Trigger> originals, present;
    for (long long row = 0; row < Db_Row_Count(slot); ++row)
        (Db_Field(slot, row, 4) == "1" ? present : originals)
            .push_back({Db_Field(slot, row, 0), Db_Field(slot, row, 1), Db_Field(slot, row, 2), Db_Field(slot, row, 3),
                       Db_Field(slot, row, 5)});
    for (const Trigger& original : originals) {
        bool copied = Is_Reset_Follower(original.Name);
        for (const Trigger& there : present) copied = copied || there.Same_Work(original);
        if (copied) continue;
        if (!Db_Query(slot, "CREATE TRIGGER " + Sql_Identifier(original.Copy_Name) + " " + original.Timing + " " + original.Event +
                                " ON " + target + " FOR EACH ROW " + original.Statement))
            return false;
    }
    return true;
}

}  // namespace kivo
