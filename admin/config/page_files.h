// The site's page files as the page editor reaches them: only files inside the site's page folder
// (Page_File_Path: templates, beside the programs' folder or in the site's own folder), read and
// replaced whole.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "kivo/page_file.h"

namespace kivo {

// The whole file, every byte as it stands; nothing when it cannot be opened (a symbolic link
// is not followed).
std::optional<std::string> Read_Page_File(const std::string& path);

// Writes the text as a new file beside the old one and renames it over it, so a reader gets the
// old or the new page whole. Returns 0, or the system's error number, leaving the old file, when
// any step fails.
int Replace_Page_File(const std::string& path, const std::string& text);

// Makes the site's page folder when it is missing: 0, or the system's error number.
int Make_Page_Folder();

// The text posted from a text area (line ends CR LF) with the line ends the file had: CR LF kept
// only when the old text used them.
std::string With_File_Line_Ends(const std::string& posted, const std::string& old_text);

}  // namespace kivo
