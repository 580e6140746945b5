#include "start_settings.h"

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "dump_staging.h"
#include "kivo/database.h"
#include "kivo/schema.h"
#include "kivo/site_files.h"

namespace kivo {

namespace {

// The start writes it under this name (site/tools/run-site).
const std::string Start_Settings_File = Site_Path("../backup/.start-settings");

// A value as the start lists it: upper-case hexadecimal digits, two a byte.
bool Is_Hex_Value(const std::string& hex) {
    return hex.size() % 2 == 0 && hex.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

}  // namespace

bool Keep_Start_Settings(const std::vector<std::string>& tables) {
    if (std::find(tables.begin(), tables.end(), "KIVO_Default_Config") == tables.end()) return true;
    std::ifstream file(Start_Settings_File, std::ios::binary);
    if (!file) return errno == ENOENT;
    const std::string staged = Sql_Identifier(std::string(Staging_Prefix) + "KIVO_Default_Config");
    std::string line;
    while (std::getline(file, line)) {
        std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::string name = line.substr(0, tab), hex = line.substr(tab + 1);
        // The file is the start's own, written whole: a line of anything else names no setting.
        if (!Is_Column_Name(name) || !Is_Hex_Value(hex)) continue;
        const std::string value = "UNHEX(" + Sql_Quote(hex) + ")";
        // Only while the site still holds the start's value: one the administrator chose since
        // is no longer the start's, and the backup's comes back.
        if (!Db_Query(2, "UPDATE " + staged + " SET Val=" + value + " WHERE Opt=" + Sql_Quote(name) +
                             " AND EXISTS (SELECT 1 FROM KIVO_Default_Config WHERE Opt=" + Sql_Quote(name) +
                             " AND BINARY Val=" + value + ")"))
            return false;
    }
    return !file.bad();
}

}  // namespace kivo
