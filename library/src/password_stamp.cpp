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
    std::string stamp;
    switch (Read_Hex_File(Stamp_File(), Password_Stamp_Digits, stamp)) {
        case Hex_File::Read: return stamp;
        case Hex_File::Missing: return std::string();
        case Hex_File::Unreadable: break;
    }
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
