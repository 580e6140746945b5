// The configuration file kivoaux.cgi: eight values between blocks of filler bytes.
#pragma once
#include <array>
#include <string>

#include "kivo/site_files.h"

namespace kivo {

inline constexpr const char* Config_File_Name = "kivoaux.cgi";
inline constexpr std::size_t Filler_Size = 88;
inline constexpr std::size_t Reserved_Size = 6;

extern std::string Config_Admin_User;
extern std::string Config_Admin_Password;  // stored as Scramble(password, 0, 0)
extern std::string Config_Db_User;
extern std::string Config_Db_Password;     // stored as Scramble(password, 1, 0)
extern std::string Config_Db_Name;
extern std::string Config_Db_Host;
extern std::string Config_Pages_Url;
extern std::string Config_Docs_Url;

using Config_Values = std::array<std::string, 8>;

// Reads the site's file (see Site_Path) into the eight values; shows the error page and ends
// the process when it cannot be read.
void Read_Config_File();

// Cuts the eight values and the reserved bytes out of a whole file image; false when the image is
// shorter than its lengths say.
bool Parse_Config_Image(const std::string& image, Config_Values& values, std::string& reserved);

// The database password as the connection needs it (the stored form descrambled).
std::string Clear_Db_Password();

// The eight values in stored form, in the order 1 to 8.
Config_Values Stored_Config_Values();

// The whole file image for the eight values, with fresh filler and the reserved bytes.
std::string Config_File_Image(const Config_Values& values, const std::string& reserved);

// Replaces the file (the site's own, see Site_Path, unless another is named) at once: a new file
// is written beside it and renamed over it, so readers never see half a file. Returns false when it
// could not be written. The new file keeps the old one's mode, and under root its owner and group;
// a first file is readable by its owner alone (0600), whatever the umask.
bool Replace_Config_File(const Config_Values& values, const std::string& path = Site_Path(Config_File_Name));

// As Replace_Config_File, showing the error page when the file cannot be written.
void Write_Config_File(const Config_Values& values);

}  // namespace kivo
