// Settings of the two key-value tables (KIVO_Default_Config, KIVO_Signup_Config), read by key.
#pragma once
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

namespace kivo {

inline constexpr const char* Default_Config = "KIVO_Default_Config";
inline constexpr const char* Signup_Config = "KIVO_Signup_Config";

// Keys compare without regard to case, as the server's collation compares them.
struct Key_Less {
    bool operator()(std::string_view a, std::string_view b) const;
};
using Settings = std::map<std::string, std::string, Key_Less>;

// The values of the keys asked for; a key without a row is absent from the result (Settings_Value
// gives the empty text for it). A request reads each table whole once, in one statement on the
// slot, and serves every later key from that read (Forget_Remembered drops it after a change).
// A table that cannot be read ends the request with Refuse_Request (kivo/unreachable.h): a
// request never goes on with the values of a read that failed.
Settings Read_Settings(std::string_view table, std::initializer_list<std::string_view> keys, int slot = 1);
// The value of one key, empty when it has no row.
std::string Read_Setting(std::string_view table, std::string_view key, int slot = 1);
// A key's value from a set that was read, empty when absent.
std::string Settings_Value(const Settings& settings, std::string_view key);
// The statement that reads a settings table for Read_Settings: to be sent with others ahead of
// the first setting asked for (Remember_Together, Query_Remembering).
std::string Settings_Statement(std::string_view table);

}  // namespace kivo
