#include "kivo/password_stamp.h"

#include <sys/stat.h>

#include <cerrno>

#include "kivo/database.h"
#include "kivo/random.h"
#include "kivo/site_files.h"

namespace kivo {

namespace {

// Beside the site's secret and outside every served folder. Not in the configuration file, whose
// layout is fixed (its six reserved bytes hold too little, and every writer gives them back as it
// found them), nor in the database, which kivoconfig may not reach when it sets the password. The
// stamp counts only under the secret that signs with it, and both stay with the site's files.
std::string Stamp_Folder() { return Site_Path("../backup"); }
std::string Stamp_File() { return Site_Path("../backup/.administrator-stamp"); }

}  // namespace

std::string New_Password_Stamp() { return Secure_Random_Hex(Password_Stamp_Digits / 2); }

std::string Password_Assignments(std::string_view password) {
    return "Password=" + Sql_Quote(password) + ",Password_Stamp=" + Sql_Quote(New_Password_Stamp());
}

std::optional<std::string> Administrator_Stamp() {
    // Missing is no stamp, never the empty one: a cookie signed under it would open the door again
    // whenever the file went missing again.
    std::string stamp;
    if (Read_Hex_File(Stamp_File(), Password_Stamp_Digits, stamp) == Hex_File::Read) return stamp;
    return std::nullopt;
}

std::optional<std::string> Administrator_Stamp_For_Login() {
    std::string stamp;
    Hex_File read = Read_Hex_File(Stamp_File(), Password_Stamp_Digits, stamp);
    if (read == Hex_File::Missing) {
        // Kept, not replaced: a login at the same moment that wrote first has signed with its own.
        Write_Private_File(Stamp_Folder(), Stamp_File(), New_Password_Stamp(), false);
        read = Read_Hex_File(Stamp_File(), Password_Stamp_Digits, stamp);
    }
    if (read == Hex_File::Read) return stamp;
    return std::nullopt;
}

bool Renew_Administrator_Stamp() {
    // No folder, no site secret: no cookie was ever signed under it, and none is to end. Nothing is
    // made then, so that kivoconfig run in the wrong folder leaves nothing beside it.
    struct stat folder;
    if (stat(Stamp_Folder().c_str(), &folder) != 0 && errno == ENOENT) return true;
    return Write_Private_File(Stamp_Folder(), Stamp_File(), New_Password_Stamp(), true);
}

}  // namespace kivo
