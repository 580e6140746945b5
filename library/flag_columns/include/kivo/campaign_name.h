// The name rule of campaigns and mail messages: what an administrator types becomes a name that
// can stand in SQL text and be the stem of the flag columns named after it.
#pragma once
#include <string>
#include <string_view>

namespace kivo {

// Every byte that is not a blank, a digit, an ASCII letter or "_" becomes "_"; the length stays.
std::string Sanitize_Campaign_Name(std::string_view name);

}  // namespace kivo
