/*
 * Tells which stored rows own flag columns named after them. Columns_Of builds a row's columns
 * from its kind's families as prefix, name and suffix. Owners_Of works the other way: it cuts each
 * column into every possible name and asks each kind's table for those names in one statement. A
 * kind's position in Owning_Kinds goes into that statement and comes back in its rows.
 */
#include "kivo/column_owners.h"

#include <algorithm>

#include "kivo/database.h"
#include "kivo/text.h"

namespace kivo {

// Defined here, before the kinds made of it: statics of one file are made in their order.
const Column_Families Mail_Flag_Columns = {{"KIVO_Members", {"_Sent", "_Inbox_Sent", "_Inbox_Read"}},
                                           {"KIVO_Advertisers", {"_Sent", "_Inbox_Sent", "_Inbox_Read"}}};

// Messages and paid-to-read campaigns share families and an empty prefix, so a message and a
// campaign of one name have the same columns.
const Name_Kind Mail_Messages = {"KIVO_Mail_Messages", Mail_Flag_Columns, "", "the message"};
const Name_Kind Paid_To_Read_Campaigns = {"KIVO_PTR_Campaigns", Mail_Flag_Columns, "", "the paid-to-read campaign"};
const Name_Kind Paid_To_Click_Campaigns = {
    "KIVO_PTC_Campaigns", {{"KIVO_Rotating_Content", {"_Associated"}}}, "", "the paid-to-click campaign"};
// The family's last two fields set Position and Indexed, and the "Group_" prefix keeps group
// columns apart from mail ones.
const Name_Kind Groups_Of_Users = {
    "KIVO_Groups_of_Users", {{"KIVO_Members", {"_Belonging"}, " AFTER Points", true}}, "Group_", "the group"};

namespace {

// The longest column name the server takes, as Sql_Identifier checks it.
constexpr std::size_t Max_Column_Name = 64;

// The statement carries a kind's index in this array, and the index maps each result row back to
// its kind.
const Name_Kind* const Owning_Kinds[] = {&Mail_Messages, &Paid_To_Read_Campaigns, &Paid_To_Click_Campaigns,
                                         &Groups_Of_Users};

// Column names compare without regard to letter case.
bool Starts_With(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && Lower_Case(text.substr(0, start.size())) == Lower_Case(start);
}
bool Ends_With(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && Lower_Case(text.substr(text.size() - end.size())) == Lower_Case(end);
}

}  // namespace

std::string Column_Stem(const Name_Kind& kind, std::string_view name) { return kind.Prefix + std::string(name); }

// The message "news" gives news_Sent, news_Inbox_Sent and news_Inbox_Read in KIVO_Members, then
// the same three in KIVO_Advertisers.
std::vector<Table_Column> Columns_Of(const Name_Kind& kind, std::string_view name) {
    std::vector<Table_Column> columns;
    for (const Column_Family& family : kind.Columns)
        for (const std::string& suffix : family.Suffixes)
            columns.push_back({family.Table, Column_Stem(kind, name) + suffix});
    return columns;
}

std::optional<std::vector<Column_Owner>> Owners_Of(const std::vector<Table_Column>& columns,
                                                   const std::vector<Row_Name>& left_out, int slot) {
    // One look-up by the kind's unique Name for each way a column can be read as a row's.
    std::string statement;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const std::string& column = columns[c].Column;
        for (std::size_t k = 0; k < std::size(Owning_Kinds); ++k) {
            const Name_Kind& kind = *Owning_Kinds[k];
            std::string except;
            for (const Row_Name& row : left_out)
                if (row.Kind->Table == kind.Table) except += " AND Name<>" + Sql_Quote(row.Name);
            for (const Column_Family& family : kind.Columns) {
                if (family.Table != columns[c].Table) continue;
                for (const std::string& suffix : family.Suffixes) {
                    // A column no longer than prefix plus suffix would leave an empty name, so
                    // that reading is skipped.
                    if (column.size() <= kind.Prefix.size() + suffix.size() || !Starts_With(column, kind.Prefix) ||
                        !Ends_With(column, suffix))
                        continue;
                    // Read as a message's column, news_Inbox_Sent gives "news_Inbox" under _Sent
                    // and "news" under _Inbox_Sent, and both names are looked up.
                    std::string name =
                        column.substr(kind.Prefix.size(), column.size() - kind.Prefix.size() - suffix.size());
                    // Each SELECT returns the column's index, the kind's index and the stored
                    // name.
                    statement += std::string(statement.empty() ? "" : " UNION ALL ") + "SELECT " + std::to_string(c) +
                                 "," + std::to_string(k) + ",Name FROM " + kind.Table + " WHERE Name=" +
                                 Sql_Quote(name) + except;
                }
            }
        }
    }
    std::vector<Column_Owner> found;
    // When no reading fits any kind, there are no owners and no query is run.
    if (statement.empty()) return found;
    if (!Db_Query(slot, statement)) return std::nullopt;
    for (long long row = 0; row < Db_Row_Count(slot); ++row)
        found.push_back({columns[std::stoul(Db_Field(slot, row, 0))],
                         Owning_Kinds[std::stoul(Db_Field(slot, row, 1))], Db_Field(slot, row, 2)});
    // A paid-to-read campaign's mail is the message of its name: the columns they share are the
    // campaign's, and a page names the campaign as their owner.
    auto campaign_of = [&](const Column_Owner& message) {
        // A message owner is dropped when a paid-to-read campaign of the same name, ignoring case,
        // owns that same column.
        return message.Kind == &Mail_Messages &&
               std::any_of(found.begin(), found.end(), [&](const Column_Owner& owner) {
                   return owner.Kind == &Paid_To_Read_Campaigns && owner.Column == message.Column &&
                          Lower_Case(owner.Name) == Lower_Case(message.Name);
               });
    };
    std::vector<Column_Owner> owners;
    for (const Column_Owner& owner : found)
        if (!campaign_of(owner)) owners.push_back(owner);
    return owners;
}

const Name_Kind* Owning_Kind(std::string_view table) {
    for (const Name_Kind* kind : Owning_Kinds)
        if (kind->Table == table) return kind;
    return nullptr;
}

std::string Unusable_Name_Cause(const Name_Kind& kind, std::string_view name) {
    if (Can_Name_Flag_Columns(kind.Columns, Column_Stem(kind, name))) return {};
    std::size_t longest = 0;
    for (const Column_Family& family : kind.Columns)
        for (const std::string& suffix : family.Suffixes) longest = std::max(longest, suffix.size());
    // For mail kinds the prefix is empty and the longest suffix, _Inbox_Sent, has 11 characters,
    // which leaves 64 - 11 = 53. The min keeps the unsigned subtraction from wrapping.
    std::size_t room = Max_Column_Name - std::min(Max_Column_Name, kind.Prefix.size() + longest);
    if (name.size() > room)
        return "it is longer than the " + std::to_string(room) + " characters its flag columns leave room for";
    return "its flag columns can't be named after it";
}

std::string Owner_Sentence(const Column_Owner& owner) {
    return "the column " + Sql_Identifier(owner.Column.Column) + " belongs to " + owner.Kind->Word + " \"" +
           owner.Name + "\"";
}

}  // namespace kivo
