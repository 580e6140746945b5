// Page kinds and the template scanner: page text is copied to the page output character by
// character, and each complete marker "<!--^text^-->" is handed to the marker expander.
#pragma once
#include <cstdio>
#include <string>

#include "kivo/public/page_output.h"

namespace kivo {

inline constexpr const char* Php_Kind_Line = "<!--^KIVO_PHP^-->";
inline constexpr const char* Html_Kind_Line = "<!--^KIVO_HTML^-->";
inline constexpr std::size_t Max_Marker_Text = 255;

// Reads the kind line. For a raw file it also writes the header "Content-Type: text/html" and
// the characters it has read, so that the rest of the file can follow them unchanged.
Page_Kind Detect_Page_Kind(std::FILE* page);

// Writes a marker's value to the page output and returns true, or returns false having written
// nothing when the text is no marker it knows.
using Marker_Expander = bool (*)(const std::string& marker_text);

// Copies page text up to and including the next marker; true while the file has more.
bool Copy_To_Next_Marker(std::FILE* page, Marker_Expander expand);

// Copies the rest of the page through the scanner.
void Copy_Page(std::FILE* page, Marker_Expander expand);

}  // namespace kivo
