// The two syntax checks of the main configuration page: an e-mail address and a web address.
#pragma once
#include <string_view>

namespace kivo {

// A local part and a domain part holding a dot after its first character, both of "-", ".",
// digits, letters and "_" only; at most 255 characters (the longest value a setting is read as).
bool Is_Valid_Email(std::string_view text);

// A web address (web_address.h) of printable ASCII but blank and "_" only; at most 255
// characters, as the configuration file holds.
bool Is_Valid_Url(std::string_view text);

}  // namespace kivo
