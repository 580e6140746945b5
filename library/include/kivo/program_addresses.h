// The addresses of the site's own programs as two settings name them: the front controller's
// (kivo.cgi_Alias), which every program's way back to a page and the same-site check read, and
// the click program's file name (kivoclick.cgi_Alias), which every ad's link names under /cgi-bin/.
#pragma once
#include <string>
#include <string_view>

namespace kivo {

// A path on the site itself: "/" first and not "//", no backslash, no blank and no control byte
// (below 0x20, or DEL) anywhere. A browser reads a backslash as a slash and drops a tab or a line
// end, so "/\host" or "/<tab>/host" would lead to another site.
bool Is_Site_Path(std::string_view address);

// What the front controller's address may be: a web address (Is_Web_Address) or a site path.
bool Is_Front_Address(std::string_view address);

// What the click program's name may be: a plain file name of letters, digits, ".", "_" and "-",
// neither "." nor "..", at most 255 bytes.
bool Is_Program_File_Name(std::string_view name);

// The front controller's address to write or go to: the stored setting when it passes
// Is_Front_Address, else (unset, or set to anything else by hand or by an older database) the
// program's own place on the site, "/cgi-bin/kivo.cgi".
std::string Front_Address(std::string_view stored);

// The click program's file name to link to: the stored setting when it passes
// Is_Program_File_Name, else "kivoclick.cgi".
std::string Click_Program(std::string_view stored);

}  // namespace kivo
