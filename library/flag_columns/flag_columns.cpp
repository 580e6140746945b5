#include "kivo/flag_columns.h"

#include <algorithm>

#include "kivo/database.h"
#include "kivo/exclusive_statement.h"
#include "kivo/text.h"

namespace kivo {

namespace {

const char* const Flag_Type = " TINYINT(1) UNSIGNED NOT NULL DEFAULT 0";

enum class Change { Add, Replace, Rename, Drop };

// Whether the table has an index of that name (and none of the other, when given): a column
// made before its family was indexed has none. Nothing when the database could not tell.
std::optional<bool> Index_Stands(const std::string& table, const std::string& index, const std::string& other) {
    std::string statement = "SELECT COUNT(IF(INDEX_NAME=" + Sql_Quote(index) + ",1,NULL)),COUNT(IF(INDEX_NAME=" +
                            Sql_Quote(other) + ",1,NULL)) FROM information_schema.STATISTICS WHERE "
                            "TABLE_SCHEMA=DATABASE() AND TABLE_NAME=" + Sql_Quote(table);
    if (!Db_Query(3, statement)) return std::nullopt;
    return Db_Field(3, 0, 0) != "0" && Db_Field(3, 0, 1) == "0";
}

// One ALTER for the family's columns, on the slot; `old_name` and `replaced` only for a rename. The
// undoing of a failed change runs on slot 2, so that slot 1 keeps the failure's cause.
bool Alter_Family(const Column_Family& family, Change change, std::string_view old_name, std::string_view name,
                  int slot = 1, const std::vector<Table_Column>& replaced = {}) {
    std::string statement = "ALTER TABLE " + Sql_Identifier(family.Table);
    for (std::size_t i = 0; i < family.Suffixes.size(); ++i) {
        std::string column = Flag_Column(name, family.Suffixes[i]);
        std::string add = "ADD COLUMN " + column + Flag_Type + family.Position +
                          (family.Indexed ? ", ADD INDEX " + column + " (" + column + ")" : "");
        statement += i ? ", " : " ";
        switch (change) {
            case Change::Add: statement += add; break;
            // What stood goes with its values: the name starts afresh.
            case Change::Replace:
                statement += (family.Indexed ? "DROP INDEX IF EXISTS " + column + ", " : "") +
                             "DROP COLUMN IF EXISTS " + column + ", " + add;
                break;
            // One statement moves every column whole, whatever their names share: the server
            // renames "a to b, b to c" as a chain.
            case Change::Rename: {
                std::string old_column = Flag_Column(old_name, family.Suffixes[i]);
                Table_Column taken = {family.Table, std::string(name) + family.Suffixes[i]};
                bool replacing = std::find(replaced.begin(), replaced.end(), taken) != replaced.end();
                if (replacing)
                    statement += (family.Indexed ? "DROP INDEX IF EXISTS " + column + ", " : "") +
                                 "DROP COLUMN IF EXISTS " + column + ", ";
                statement += "CHANGE COLUMN " + old_column + " " + column + Flag_Type;
                if (!family.Indexed) break;
                // The index of a replaced column goes in the same statement: its name is free.
                std::optional<bool> index = Index_Stands(family.Table, std::string(old_name) + family.Suffixes[i],
                                                         replacing ? std::string() : taken.Column);
                if (!index) return false;
                if (*index) statement += ", RENAME INDEX " + old_column + " TO " + column;
                break;
            }
            case Change::Drop: statement += "DROP COLUMN IF EXISTS " + column; break;
        }
    }
    return Db_Exclusive(slot, statement);
}

// The tables of the families from the first'th on.
std::vector<std::string> Tables_From(const Column_Families& families, std::size_t first) {
    std::vector<std::string> tables;
    for (std::size_t i = first; i < families.size(); ++i) tables.push_back(families[i].Table);
    return tables;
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

Flag_Change Add_Flag_Columns(const Column_Families& families, std::string_view name, bool replacing) {
    if (!Can_Name_Flag_Columns(families, name)) return {};
    std::size_t made = 0;
    while (made < families.size() && Alter_Family(families[made], replacing ? Change::Replace : Change::Add, "", name))
        ++made;
    if (made == families.size()) return {.Done = true};
    Flag_Change failed;
    while (made > 0)
        if (!Alter_Family(families[--made], Change::Drop, "", name, 2)) failed.Left.push_back(families[made].Table);
    return failed;
}

Flag_Change Rename_Flag_Columns(const Column_Families& families, std::string_view old_name, std::string_view name,
                                const std::vector<Table_Column>& replaced) {
    if (!Can_Name_Flag_Columns(families, old_name) || !Can_Name_Flag_Columns(families, name)) return {};
    std::size_t moved = 0;
    while (moved < families.size() && Alter_Family(families[moved], Change::Rename, old_name, name, 1, replaced))
        ++moved;
    if (moved == families.size()) return {.Done = true};
    Flag_Change failed;
    while (moved > 0)
        if (!Alter_Family(families[--moved], Change::Rename, name, old_name, 2))
            failed.Left.push_back(families[moved].Table);
    return failed;
}

Flag_Change Drop_Flag_Columns(const Column_Families& families, std::string_view name) {
    if (!Can_Name_Flag_Columns(families, name)) return {.Left = Tables_From(families, 0)};
    // No undo: columns put back would have lost their values (a mail's sent flags among them).
    for (std::size_t i = 0; i < families.size(); ++i)
        if (!Alter_Family(families[i], Change::Drop, "", name)) return {.Left = Tables_From(families, i)};
    return {.Done = true};
}

std::optional<std::vector<Column_Shape>> Shapes_Of(const std::vector<Table_Column>& columns, int slot) {
    std::vector<Column_Shape> shapes(columns.size(), Column_Shape::Missing);
    if (columns.empty()) return shapes;
    std::string where;
    for (const Table_Column& column : columns)
        where += std::string(where.empty() ? "" : " OR ") + "(TABLE_NAME=" + Sql_Quote(column.Table) +
                 " AND COLUMN_NAME=" + Sql_Quote(column.Column) + ")";
    if (!Db_Query(slot, "SELECT TABLE_NAME,COLUMN_NAME,COLUMN_TYPE='tinyint(1) unsigned' AND IS_NULLABLE='NO' AND "
                        "COLUMN_DEFAULT='0' FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND (" +
                        where + ")"))
        return std::nullopt;
    for (long long row = 0; row < Db_Row_Count(slot); ++row)
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (columns[c].Table == Db_Field(slot, row, 0) &&
                Lower_Case(columns[c].Column) == Lower_Case(Db_Field(slot, row, 1)))
                shapes[c] = Db_Field(slot, row, 2) == "1" ? Column_Shape::Flag : Column_Shape::Other;
    return shapes;
}

std::string Table_List(const std::vector<std::string>& tables) {
    std::string list;
    for (std::size_t i = 0; i < tables.size(); ++i)
        list += (i == 0 ? "" : i + 1 == tables.size() ? " and " : ", ") + tables[i];
    return list;
}

std::string Left_Columns_Note(const Flag_Change& change, std::string_view name) {
    if (change.Left.empty()) return {};
    return "The flag columns of \"" + std::string(name) + "\" were left in " + Table_List(change.Left) +
           ": the name can be used again, which replaces them.";
}

}  // namespace kivo
