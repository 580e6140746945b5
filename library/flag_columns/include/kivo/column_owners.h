// The rows that own columns named after them, every kind in one place, and who owns a column.
// Names overlap: the message "news_Inbox" would have the column news_Inbox_Sent, which is the
// inbox column of the message "news"; so a column belongs to whichever stored row of any kind
// names it under any of that kind's suffixes, and is a leftover only when no row does.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kivo/flag_columns.h"

namespace kivo {

// A mail message's flags in each account table: e-mailed, delivered to the inbox, read there.
extern const Column_Families Mail_Flag_Columns;

// Rows keyed by Name whose columns are <Prefix><Name><Suffix>, one per family and suffix. A kind
// without families names rows alone (the paid-to-surf campaigns, the rotators).
struct Name_Kind {
    std::string Table;
    Column_Families Columns = {};
    std::string Prefix = {};
    std::string Word = {};  // how a page names one of its rows: "the message"
};

// The kinds whose rows own columns: mail messages, paid-to-read campaigns (their mail's flags, the
// same columns as their message's), paid-to-click campaigns (a rotator flag) and groups of users
// (a member flag after Points, indexed).
extern const Name_Kind Mail_Messages;
extern const Name_Kind Paid_To_Read_Campaigns;
extern const Name_Kind Paid_To_Click_Campaigns;
extern const Name_Kind Groups_Of_Users;

// The owning kind whose rows stand in the table; none when no such kind has it.
const Name_Kind* Owning_Kind(std::string_view table);

// Why a name cannot name the kind's columns, as a page says it after "can't be used: " ("it is
// longer than the 53 characters its flag columns leave room for"); empty when it can.
std::string Unusable_Name_Cause(const Name_Kind& kind, std::string_view name);

// The columns a row of the kind named `name` has, family by family and suffix by suffix.
std::vector<Table_Column> Columns_Of(const Name_Kind& kind, std::string_view name);
// What the column statements of flag_columns.h take for a row of the kind: <Prefix><name>.
std::string Column_Stem(const Name_Kind& kind, std::string_view name);

// A stored row that owns a column.
struct Column_Owner {
    Table_Column Column;
    const Name_Kind* Kind = nullptr;
    std::string Name;  // as stored
};
// A row left out of the owners: the row a change is renaming, as it is stored (its kind known by
// its table).
struct Row_Name {
    const Name_Kind* Kind = nullptr;
    std::string Name;
};

// Every stored row of every owning kind that owns one of the columns, but the rows left out: for
// each column, each kind and suffix the column ends with, the row named by the rest (names
// compared as the server compares column names, without regard to letter case); the columns a
// paid-to-read campaign shares with its message are the campaign's alone. One statement on the
// slot; nothing when the database could not tell.
std::optional<std::vector<Column_Owner>> Owners_Of(const std::vector<Table_Column>& columns,
                                                   const std::vector<Row_Name>& left_out, int slot);

// How a page names the owner of a column: "the column `news_Inbox_Sent` belongs to the message
// "news"".
std::string Owner_Sentence(const Column_Owner& owner);

}  // namespace kivo
