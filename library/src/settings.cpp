#include "kivo/settings.h"

#include <strings.h>

#include "kivo/remembered.h"
#include "kivo/unreachable.h"

namespace kivo {

bool Key_Less::operator()(std::string_view a, std::string_view b) const {
    std::size_t common = a.size() < b.size() ? a.size() : b.size();
    int order = strncasecmp(a.data(), b.data(), common);
    return order != 0 ? order < 0 : a.size() < b.size();
}

Settings Read_Settings(std::string_view table, std::initializer_list<std::string_view> keys, int slot) {
    Settings settings;
    if (keys.size() == 0) return settings;
    const Remembered_Answer& read = Remembered(Settings_Statement(table), slot);
    // A table that could not be read (in use past the wait, gone) has no values to give: the
    // empty ones would log in, sign up or pay out by rules nobody set.
    if (!read.Succeeded) Refuse_Request();
    Settings stored;
    for (const auto& row : read.Rows)
        if (row.size() == 2) stored.emplace(row[0], row[1]);
    for (std::string_view key : keys) {
        auto found = stored.find(std::string(key));
        if (found != stored.end()) settings.insert(*found);
    }
    return settings;
}

std::string Read_Setting(std::string_view table, std::string_view key, int slot) {
    return Settings_Value(Read_Settings(table, {key}, slot), key);
}

std::string Settings_Value(const Settings& settings, std::string_view key) {
    auto found = settings.find(std::string(key));
    return found == settings.end() ? std::string() : found->second;
}

std::string Settings_Statement(std::string_view table) { return "SELECT Opt,Val FROM " + std::string(table); }

}  // namespace kivo
