#include "kivo/login_code.h"

#include <string>

#include "kivo/database.h"
#include "kivo/random.h"

namespace kivo {

namespace {

constexpr int Code_Digits = 16;

std::string New_Code() { return Secure_Random_Code(Code_Digits); }
std::string Code_Change(const std::string& code) { return "UPDATE KIVO_Secure_Login_Code SET Code=" + code; }

}  // namespace

bool Renew_Login_Code(int slot) {
    std::string code = New_Code();
    if (!Db_Query(slot, Code_Change(code))) return false;
    if (Db_Affected_Rows(slot) > 0) return true;
    // No row to update: the table lost its row, so the code starts a new one. A count that could
    // not be read stores nothing.
    if (!Db_Query(slot, "SELECT COUNT(*) FROM KIVO_Secure_Login_Code")) return false;
    if (Db_Field(slot, 0, 0) != "0") return true;
    return Db_Query(slot, "INSERT INTO KIVO_Secure_Login_Code (Code) VALUES (" + code + ")");
}

bool End_Console_Sessions(int slot) {
    // Without a row there is no session to end, and a login makes one.
    return Db_Query(slot, Code_Change(New_Code())) || Db_Failed_With(slot, Server_Error::No_Such_Table);
}

}  // namespace kivo
