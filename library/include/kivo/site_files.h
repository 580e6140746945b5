// Where a site's own files lie: those its programs write (the configuration file, the page files,
// the backups with the site's secret and the login guard's count, the temporary PHP scripts), as
// against the programs and the original page files, which several sites may share.
#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>

namespace kivo {

// The environment variable, set by the web server, that names the folder of the site's own files.
inline constexpr const char* Site_Files_Variable = "KIVO_SITE_DATA";

// The path of one of the site's own files or folders, given as it lies in a deployed site relative
// to the programs' folder: the configuration file "kivoaux.cgi" beside the programs, and
// "../templates", "../backup", "../php-temp" with what lies beneath them. Without the variable
// (or with it empty) the path is returned as it is; with it, the same name inside the folder it
// names, so that two sites served by one set of programs write nothing in common. Any other path
// (an absolute one, a file of another folder) is returned as it is.
std::string Site_Path(std::string_view path);

// A path as a message names it: from the root, without "." or "..".
std::string Shown_Path(const std::string& path);

// Makes a folder that the programs write in (one of those above) when it is missing, with the
// mode given; its parent must stand. 0 when the folder stands, else the system's error number:
// ENOTDIR when a file has its name, ENOENT when its name is a link to nothing.
int Make_Site_Folder(const std::string& path, mode_t mode);

// A small private file of the site's (the site's secret, the administrator's stamp) written whole:
// into a temporary file beside it that only its owner can read, then put under its name, so that
// no reader ever sees half of it. Kept (`replace` false): linked under the name, so that of two
// programs making it at once the first wins and both read the same; else renamed over the file
// there is. Its folder is made (0700) when missing. Under root the file takes its folder's owner
// and group, so that root's run of kivoconfig leaves it the programs'. False, errno saying why,
// when it could not be written (or, kept, when another was there first).
bool Write_Private_File(const std::string& folder, const std::string& path, std::string_view text, bool replace);

// A private file of hexadecimal digits (small letters), read whole: Read when it holds exactly
// `digits` of them, Missing when there is no file, Unreadable for anything else.
enum class Hex_File { Read, Missing, Unreadable };
Hex_File Read_Hex_File(const std::string& path, std::size_t digits, std::string& text);

}  // namespace kivo
