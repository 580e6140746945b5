// Statement pieces the ad and inbox markers share: name lists and the flag columns of a row.
#include "kivo/database.h"
#include "kivo/public/ptc_ads.h"

namespace kivo {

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

}  // namespace kivo
