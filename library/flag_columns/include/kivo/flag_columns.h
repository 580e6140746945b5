// Flag columns that a named thing keeps in other tables: a paid-to-click campaign its rotator
// column, a mail message (a paid-to-read campaign's too) its sent, inbox and read flags in both
// account tables, a group of users its member column. Each column is <name><suffix>, a quoted
// identifier, TINYINT(1) UNSIGNED NOT NULL DEFAULT 0; the columns of one table change in one
// ALTER, and the tables of a change all change or none does, save where an undo meets a table in
// use as well: Flag_Change then tells which tables kept the change. The statements run on result
// slot 1 (the undoing of a failed change on slot 2), each an exclusive statement
// (kivo/exclusive_statement.h): after a failed change, Db_Table_In_Use(1) tells whether a table
// stayed in use by another connection. Pages change these columns through kivo/name_changes.h,
// which keeps them and their rows together.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

// The columns of one table: one per suffix. A new column goes where Position says (" AFTER
// Points"; empty: at the end); an indexed family keeps an index of each column's own name, made,
// renamed and dropped with it.
struct Column_Family {
    std::string Table;
    std::vector<std::string> Suffixes;
    std::string Position = {};
    bool Indexed = false;
};
using Column_Families = std::vector<Column_Family>;

// The column <name><suffix> quoted; empty when the name is empty or the column cannot exist.
std::string Flag_Column(std::string_view name, std::string_view suffix);
// Whether every column of the families can be named after the name.
bool Can_Name_Flag_Columns(const Column_Families& families, std::string_view name);

// One column of a table.
struct Table_Column {
    std::string Table, Column;
    bool operator==(const Table_Column&) const = default;
};

// The outcome of a change of the columns: whether every table changed, and when not, the tables
// where the change could not be undone (after a failed add or rename) or where the columns stay
// (after a failed drop). A failed change's cause is told by Db_Table_In_Use(1).
struct Flag_Change {
    bool Done = false;
    std::vector<std::string> Left;
    explicit operator bool() const { return Done; }
};

// Adds the columns of every family; when one could not be added, the others are taken away again
// (Left: the tables where that failed). Replacing, the columns of the name that stand already
// (a change cut short left them) are dropped with their values in the same statements.
Flag_Change Add_Flag_Columns(const Column_Families& families, std::string_view name, bool replacing = false);

// Renames the columns of every family, keeping their values, one statement a table: names the
// old and new columns share move along ("news_Inbox_Sent" to "news_Inbox_Inbox_Sent" as
// "news_Sent" takes its place). The `replaced` columns of the new name, which stand without an
// owner, are dropped with their values in the same statements. When one table could not change,
// the others get their old names back (Left: the tables where that failed, whose columns keep the
// new name).
Flag_Change Rename_Flag_Columns(const Column_Families& families, std::string_view old_name, std::string_view name,
                                const std::vector<Table_Column>& replaced = {});
// Drops those of the columns that exist, table by table, and stops at the first table where that
// fails: Left is that table and those after it. Nothing is put back, since columns made again
// would have lost their values.
Flag_Change Drop_Flag_Columns(const Column_Families& families, std::string_view name);

// How a column stands: missing, of the flags' own shape, or some other column.
enum class Column_Shape { Missing, Flag, Other };
// The shape of each column, in their order, read on `slot` in one statement (column names
// compared without regard to letter case); nothing when the database could not tell.
std::optional<std::vector<Column_Shape>> Shapes_Of(const std::vector<Table_Column>& columns, int slot);

// The tables as a page lists them: "A", "A and B", "A, B and C".
std::string Table_List(const std::vector<std::string>& tables);
// What a page says of the columns a failed add or drop left (empty when none were left).
std::string Left_Columns_Note(const Flag_Change& change, std::string_view name);

}  // namespace kivo
