// Statement pieces the ad and inbox markers share: name lists, the flag columns of a row and a
// member's groups.
#include "kivo/database.h"
#include "kivo/public/ptc_ads.h"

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

// The groups the members table has a flag column for, by the columns' names alone: a member's
// whole row is wide (every mail message adds three columns), and its metadata would cost more than
// the rest of the request.
std::vector<std::string> Group_Names() {
    Db_Query(1, "SHOW COLUMNS FROM KIVO_Members LIKE 'Group\\\\_%\\\\_Belonging'");
    std::vector<std::string> groups;
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        std::string flag = Db_Field(1, row, 0);
        if (flag.size() > Group_Prefix.size() + Group_Suffix.size() && flag.starts_with(Group_Prefix) &&
            flag.ends_with(Group_Suffix))
            groups.push_back(flag.substr(Group_Prefix.size(), flag.size() - Group_Prefix.size() - Group_Suffix.size()));
    }
    return groups;
}

std::string Group_Column(const std::string& group) { return Sql_Identifier(Group_Prefix + group + Group_Suffix); }

}  // namespace

Member_Groups Read_Member_Groups(const std::string& member, const std::vector<std::string>& columns) {
    Member_Groups read;
    std::vector<std::string> groups = Group_Names();
    std::string wanted;
    for (const std::string& column : columns) wanted += (wanted.empty() ? "" : ",") + Sql_Identifier(column);
    for (const std::string& group : groups) wanted += (wanted.empty() ? "" : ",") + Group_Column(group);
    if (wanted.empty() || !Db_Query(1, "SELECT " + wanted + " FROM KIVO_Members WHERE Username=" + Sql_Quote(member)))
        return read;
    read.Found = Db_Row_Count(1) > 0;
    if (!read.Found) return read;
    for (std::size_t i = 0; i < columns.size(); ++i) read.Columns.push_back(Db_Field(1, 0, static_cast<long long>(i)));
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (Db_Field(1, 0, static_cast<long long>(columns.size() + i)) == "1") read.Groups.push_back(groups[i]);
    return read;
}

std::string Member_Groups_Condition(const std::string& column, const std::string& member) {
    // One flag read per group, each a subquery of its own that the server runs once, not per row.
    std::string condition;
    for (const std::string& group : Group_Names())
        condition += (condition.empty() ? "(" : " OR ") + column + "=" + Sql_Quote(group) + " AND (SELECT " +
                     Group_Column(group) + " FROM KIVO_Members WHERE Username=" + Sql_Quote(member) + ")=1";
    return condition.empty() ? "FALSE" : condition + ")";
}

}  // namespace kivo
