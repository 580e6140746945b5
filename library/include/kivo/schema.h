// Changes of a table's shape that a page makes from what an administrator typed: the strict test
// of a name that becomes a column, and the named lock that keeps two such changes apart.
#pragma once
#include <string>
#include <string_view>

namespace kivo {

// Whether a name may become a column: letters, digits and "_" only, 1 to max_length bytes (and
// never more than the server's 64).
bool Is_Column_Name(std::string_view name, std::size_t max_length = 64);

// Takes the named lock of this database (the same name in another database is another lock),
// waiting up to timeout_seconds, and no longer than the connection's waiting left
// (kivo/waits.h); returns whether it is held. The lock lasts until it is released
// or the connection ends.
[[nodiscard]] bool Db_Get_Lock(int slot, std::string_view name, int timeout_seconds = 10);
void Db_Release_Lock(int slot, std::string_view name);
// The server's name of that lock, as an SQL expression, for a script that takes it itself.
std::string Lock_Name(std::string_view name);

// The column of KIVO_Uplines that holds a member's upline at a downline level ("Referrer_3"): each
// level of the downline has one, made and dropped with the level. Not backquoted.
std::string Upline_Column(std::string_view level);

}  // namespace kivo
