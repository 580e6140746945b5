// Statement pieces the ad and inbox markers share: name lists, the flag columns of a row and a
// member's groups.
#include "kivo/database.h"
#include "kivo/public/ptc_ads.h"
#include "kivo/remembered.h"
#include "kivo/unreachable.h"

namespace kivo {

namespace {

const std::string Group_Prefix = "Group_", Group_Suffix = "_Belonging";

}  // namespace

std::string Sql_Name_List(const std::vector<std::string>& names) {
    if (names.empty()) return "('')";
    std::string list = "(";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) list += ',';
        list += Sql_Quote(names[i]);
    }
    return list + ")";
}

std::vector<std::string> Set_Flag_Names(std::string_view prefix, std::string_view suffix, long long first_column) {
    std::vector<std::string> names;
    if (Db_Row_Count(1) < 1) return names;
    for (long long column = first_column; column < Db_Field_Count(1); ++column) {
        std::string flag = Db_Field_Name(1, column);
        if (Db_Field(1, 0, column) == "1" && flag.size() >= prefix.size() + suffix.size() &&
            flag.starts_with(prefix) && flag.ends_with(suffix))
            names.push_back(flag.substr(prefix.size(), flag.size() - prefix.size() - suffix.size()));
    }
    return names;
}

namespace {

// The groups of the site, as the groups table lists them.
std::vector<std::string> Listed_Groups() {
    std::vector<std::string> groups;
    for (const auto& row : Remembered(Listed_Groups_Statement()).Rows) groups.push_back(row[0]);
    return groups;
}

// The groups the members table has a flag column for, by the columns' names alone (the member's
// whole row is wide: every mail message adds three columns).
std::vector<std::string> Flagged_Groups() {
    Read_Or_Refuse(1, "SHOW COLUMNS FROM KIVO_Members LIKE 'Group\\\\_%\\\\_Belonging'");
    std::vector<std::string> groups;
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        std::string flag = Db_Field(1, row, 0);
        if (flag.size() > Group_Prefix.size() + Group_Suffix.size() && flag.starts_with(Group_Prefix) &&
            flag.ends_with(Group_Suffix))
            groups.push_back(flag.substr(Group_Prefix.size(), flag.size() - Group_Prefix.size() - Group_Suffix.size()));
    }
    return groups;
}

// The read of the member's columns asked for and his flags of the groups; empty when none is asked.
std::string Flags_Statement(const std::string& member, const std::vector<std::string>& columns,
                            const std::vector<std::string>& groups) {
    std::string wanted;
    for (const std::string& column : columns) wanted += (wanted.empty() ? "" : ",") + Sql_Identifier(column);
    for (const std::string& group : groups)
        wanted += (wanted.empty() ? "" : ",") + Sql_Identifier(Group_Prefix + group + Group_Suffix);
    return wanted.empty() ? std::string() : "SELECT " + wanted + " FROM KIVO_Members WHERE Username=" + Sql_Quote(member);
}

// The member's columns asked for and his flags of the groups; false when the statement fails. An
// answer read ahead (Member_Groups_Statement) is taken as it was kept.
bool Read_Flags(const std::string& member, const std::vector<std::string>& columns,
                const std::vector<std::string>& groups, Member_Groups& read) {
    read = {};
    std::string statement = Flags_Statement(member, columns, groups);
    if (statement.empty()) return true;
    const Remembered_Answer& answer = Remembered(statement);
    if (!answer.Succeeded) return false;
    read.Found = !answer.Rows.empty();
    if (!read.Found) return true;
    for (std::size_t i = 0; i < columns.size(); ++i) read.Columns.push_back(answer.Field(0, i));
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (answer.Field(0, columns.size() + i) == "1") read.Groups.push_back(groups[i]);
    return true;
}

}  // namespace

std::string Listed_Groups_Statement() { return "SELECT Name FROM KIVO_Groups_of_Users"; }

std::string Member_Groups_Statement(const std::string& member, const std::vector<std::string>& columns) {
    return Flags_Statement(member, columns, Listed_Groups());
}

Member_Groups Read_Member_Groups(const std::string& member, const std::vector<std::string>& columns) {
    // The groups table names the groups; a group listed without its flag column (a change half
    // made) has the flag columns themselves read instead.
    Member_Groups read;
    if (!Read_Flags(member, columns, Listed_Groups(), read)) Read_Flags(member, columns, Flagged_Groups(), read);
    return read;
}

}  // namespace kivo
