#include "kivo/settings.h"

#include <strings.h>

#include "kivo/database.h"

namespace kivo {

bool Key_Less::operator()(std::string_view a, std::string_view b) const {
    std::size_t common = a.size() < b.size() ? a.size() : b.size();
    int order = strncasecmp(a.data(), b.data(), common);
    return order != 0 ? order < 0 : a.size() < b.size();
}

Settings Read_Settings(std::string_view table, std::initializer_list<std::string_view> keys, int slot) {
    Settings settings;
    if (keys.size() == 0) return settings;
    std::string statement = "SELECT Opt,Val FROM " + std::string(table) + " WHERE Opt IN (";
    bool first = true;
    for (std::string_view key : keys) {
        if (!first) statement += ',';
        statement += Sql_Quote(key);
        first = false;
    }
    statement += ')';
    Db_Query(slot, statement);
    for (long long row = 0; row < Db_Row_Count(slot); ++row) settings.emplace(Db_Field(slot, row, 0), Db_Field(slot, row, 1));
    return settings;
}

std::string Read_Setting(std::string_view table, std::string_view key, int slot) {
    return Settings_Value(Read_Settings(table, {key}, slot), key);
}

std::string Settings_Value(const Settings& settings, std::string_view key) {
    auto found = settings.find(std::string(key));
    return found == settings.end() ? std::string() : found->second;
}

}  // namespace kivo
