// Flag columns that a named thing keeps in other tables: a paid-to-click campaign its rotator
// column, a mail message (a paid-to-read campaign's too) its sent, inbox and read flags in both
// account tables. Each column is <name><suffix>, a quoted identifier, TINYINT(1) UNSIGNED NOT NULL
// DEFAULT 0; the columns of one table change in one ALTER, and the tables of a change all change
// or none does. The statements run on result slot 1 (the undoing of a failed change on slot 2),
// each an exclusive statement (kivo/exclusive_statement.h): after a failed change,
// Db_Table_In_Use(1) tells whether a table stayed in use by another connection.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

// The columns of one table: one per suffix.
struct Column_Family {
    std::string Table;
    std::vector<std::string> Suffixes;
};
using Column_Families = std::vector<Column_Family>;

// A mail message's flags in each account table: e-mailed, delivered to the inbox, read there.
extern const Column_Families Mail_Flag_Columns;

// The column <name><suffix> quoted; empty when the name is empty or the column cannot exist.
std::string Flag_Column(std::string_view name, std::string_view suffix);
// Whether every column of the families can be named after the name.
bool Can_Name_Flag_Columns(const Column_Families& families, std::string_view name);

// Adds the columns of every family; false when one could not be added, and then none is left.
bool Add_Flag_Columns(const Column_Families& families, std::string_view name);
// Renames the columns of every family, keeping their values; false when one could not be
// renamed, and then every column keeps its old name.
bool Rename_Flag_Columns(const Column_Families& families, std::string_view old_name, std::string_view name);
// Drops those of the columns that exist.
void Drop_Flag_Columns(const Column_Families& families, std::string_view name);
// Whether a column of the families named after the name exists already; read on `slot`. Nothing
// when the database could not tell.
std::optional<bool> Flag_Columns_Taken(const Column_Families& families, std::string_view name, int slot);

}  // namespace kivo
