// The rules a posted setting passes before the main configuration page stores it, and the
// statements that read and store the site settings and default messages.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kivo {

enum class Setting_Rule {
    Whole,      // a whole number of at least 1
    Percent,    // a whole number from 1 to 100
    Amount,     // a decimal number of at least 0
    Email,      // Is_Valid_Email
    Url,        // Is_Valid_Url
    Not_Empty,  // any single line but the empty one
    Flag,       // "1" when the box was ticked, else "0"; always passes
    Free,       // any single line, the empty one included
    Secret,     // a single line; blank keeps the stored value (a password that is never shown)
    Front,      // Is_Front_Address: a web address or a path on the site
    Program,    // Is_Program_File_Name: a plain file name
};

// A typed number without the blanks and tabs before it, which the admin forms allow; the strict
// parsers then read the rest.
std::string_view Skip_Leading_Blanks(std::string_view text);

// The text to store for a posted value, or nothing when the value fails its rule. Numbers are
// stored as the library's strict parsers read them back (" 30" and "+30" become "30"); no
// single-line value may hold a CR or LF. A blank secret gives the empty text: store nothing.
std::optional<std::string> Checked_Setting(Setting_Rule rule, std::string_view posted);

// Stores one setting of KIVO_Default_Config on slot 1.
void Store_Setting(std::string_view key, std::string_view value);

// Whether a text holds a line break (CR or LF).
bool Has_Line_Break(std::string_view text);

// A text area's text as a browser posts it (every line end CR LF) with bare line feeds.
std::string Bare_Line_Feeds(std::string_view text);

}  // namespace kivo
