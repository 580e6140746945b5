// The site's page files: found only inside the site's page folder, and sent as they stand.
#pragma once
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace kivo {

// The page folder as a deployed site lays it out, relative to the programs' working folder.
inline constexpr const char* Page_Folder = "../templates";

// The resolved path of a location (as stored: relative to the programs' folder, or absolute) when
// it names a file inside the site's page folder or one of its subfolders: its folder resolved
// through ".." and symbolic links and a folder indeed, the file itself no symbolic link and no
// folder. Nothing for an empty location, one over 255 characters or one holding a control byte
// (below 0x20, or DEL). The file need not be there yet.
std::optional<std::string> Page_File_Path(std::string_view location);

// The page file a location names, open for reading; nullptr when it lies outside the page folder
// (Page_File_Path) or cannot be opened. A row of the page registry names any path the database
// holds, so this is the only way a program opens one.
std::FILE* Open_Page_File(std::string_view location);

// The rest of the open file, byte for byte, into the response. A page file is markup by nature,
// so it is written through the writer's raw door.
void Write_Page_File(std::FILE* file);

// A special page (an error or notice page of the site) at the location, sent as it stands as the
// whole answer, and the request ended; "Page not found!" when no page file is there to send.
[[noreturn]] void Send_Special_Page_File(std::string_view location);

}  // namespace kivo
