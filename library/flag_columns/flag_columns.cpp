#include "kivo/flag_columns.h"

#include "kivo/database.h"
#include "kivo/exclusive_statement.h"

namespace kivo {

const Column_Families Mail_Flag_Columns = {{"KIVO_Members", {"_Sent", "_Inbox_Sent", "_Inbox_Read"}},
                                           {"KIVO_Advertisers", {"_Sent", "_Inbox_Sent", "_Inbox_Read"}}};

namespace {

const char* const Flag_Type = " TINYINT(1) UNSIGNED NOT NULL DEFAULT 0";

enum class Change { Add, Rename, Drop };

// One ALTER for the family's columns, on the slot; `old_name` only for a rename. The undoing of a
// failed change runs on slot 2, so that slot 1 keeps the failure's cause.
bool Alter_Family(const Column_Family& family, Change change, std::string_view old_name, std::string_view name,
                  int slot = 1) {
    std::string statement = "ALTER TABLE " + Sql_Identifier(family.Table);
    for (std::size_t i = 0; i < family.Suffixes.size(); ++i) {
        std::string column = Flag_Column(name, family.Suffixes[i]);
        statement += i ? ", " : " ";
        switch (change) {
            case Change::Add: statement += "ADD COLUMN " + column + Flag_Type; break;
            case Change::Rename:
                statement += "CHANGE COLUMN " + Flag_Column(old_name, family.Suffixes[i]) + " " + column + Flag_Type;
                break;
            case Change::Drop: statement += "DROP COLUMN IF EXISTS " + column; break;
        }
    }
    return Db_Exclusive(slot, statement);
}

}  // namespace

std::string Flag_Column(std::string_view name, std::string_view suffix) {
    if (name.empty()) return {};
    return Sql_Identifier(std::string(name) + std::string(suffix));
}

bool Can_Name_Flag_Columns(const Column_Families& families, std::string_view name) {
    for (const Column_Family& family : families)
        for (const std::string& suffix : family.Suffixes)
            if (Flag_Column(name, suffix).empty()) return false;
    return true;
}

bool Add_Flag_Columns(const Column_Families& families, std::string_view name) {
    if (!Can_Name_Flag_Columns(families, name)) return false;
    std::size_t made = 0;
    while (made < families.size() && Alter_Family(families[made], Change::Add, "", name)) ++made;
    if (made == families.size()) return true;
    while (made > 0) Alter_Family(families[--made], Change::Drop, "", name, 2);
    return false;
}

bool Rename_Flag_Columns(const Column_Families& families, std::string_view old_name, std::string_view name) {
    if (!Can_Name_Flag_Columns(families, old_name) || !Can_Name_Flag_Columns(families, name)) return false;
    std::size_t moved = 0;
    while (moved < families.size() && Alter_Family(families[moved], Change::Rename, old_name, name)) ++moved;
    if (moved == families.size()) return true;
    while (moved > 0) Alter_Family(families[--moved], Change::Rename, name, old_name, 2);
    return false;
}

void Drop_Flag_Columns(const Column_Families& families, std::string_view name) {
    if (!Can_Name_Flag_Columns(families, name)) return;
    for (const Column_Family& family : families) Alter_Family(family, Change::Drop, "", name);
}

std::optional<bool> Flag_Columns_Taken(const Column_Families& families, std::string_view name, int slot) {
    for (const Column_Family& family : families) {
        std::string columns;
        for (const std::string& suffix : family.Suffixes) {
            if (!columns.empty()) columns += ",";
            columns += Sql_Quote(std::string(name) + suffix);
        }
        if (!Db_Query(slot, "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME=" +
                                Sql_Quote(family.Table) + " AND COLUMN_NAME IN (" + columns + ")"))
            return std::nullopt;
        if (Db_Field(slot, 0, 0) != "0") return true;
    }
    return false;
}

}  // namespace kivo
