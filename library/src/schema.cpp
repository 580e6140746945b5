#include "kivo/schema.h"

#include <algorithm>

#include "kivo/database.h"
#include "kivo/waits.h"

namespace kivo {

// Lock names are global to the server and at most 64 bytes long: the database's name and the
// lock's name are hashed into one.
std::string Lock_Name(std::string_view name) {
    return "MD5(CONCAT(DATABASE(),'/'," + Sql_Quote(name) + "))";
}

bool Is_Column_Name(std::string_view name, std::size_t max_length) {
    if (name.empty() || name.size() > max_length || name.size() > 64) return false;
    for (char c : name) {
        bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!plain) return false;
    }
    return true;
}

bool Db_Get_Lock(int slot, std::string_view name, int timeout_seconds) {
    // Its wait counts as the statement's time, given the lock or not.
    long long timeout = std::min<long long>(timeout_seconds, Wait_Seconds_Left());
    return Db_Query(slot, "SELECT GET_LOCK(" + Lock_Name(name) + "," + std::to_string(timeout) + ")") &&
           Db_Field(slot, 0, 0) == "1";
}

void Db_Release_Lock(int slot, std::string_view name) {
    // A release that fails is of no consequence: the lock ends with the connection.
    (void)Db_Query(slot, "DO RELEASE_LOCK(" + Lock_Name(name) + ")");
}

std::string Upline_Column(std::string_view level) { return "Referrer_" + std::string(level); }

}  // namespace kivo
