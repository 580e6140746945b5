// The two syntax checks of the main configuration page: an e-mail address and a web address.
#pragma once
#include <string_view>

namespace kivo {

// A local part and a domain part holding a dot after its first character, both of "-", ".",
// digits, letters and "_" only; at most 255 characters (the longest value a setting is read as).
bool Is_Valid_Email(std::string_view text);

// "http://" or "https://" in any case and at least one more character, every character
// printable ASCII but blank and "_"; at most 255 characters, as the configuration file holds.
bool Is_Valid_Url(std::string_view text);

}  // namespace kivo
