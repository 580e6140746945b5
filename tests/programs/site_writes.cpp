// A test program: one write of the members' table as the site's programs make it, through the
// library (a statement alone, or a credit in a transaction with its credit row), so that a test
// sees what a site's request sees of the database's refusals.
//   kind=signup&name=N | kind=status&name=N&other=M&status=S | kind=delete&name=N | kind=credit&name=N
// Prints "written" (a credit of a member who is gone writes nothing), or "refused: " and the
// database's error.
#include <string>

#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "kivo/transaction.h"

using namespace kivo;

namespace {

bool Written() {
    const std::string kind = Cgi_Var("kind"), name = Sql_Quote(Cgi_Var("name"));
    if (kind == "signup")
        return Db_Query(1, "INSERT INTO KIVO_Members (Username,Signup_Time,Status) VALUES (" + name + ",NOW(),1)");
    if (kind == "status") {
        long long status = 0;
        return Parse_Whole(Cgi_Var("status"), status) &&
               Db_Query(1, "UPDATE KIVO_Members SET Status=" + std::to_string(status) + " WHERE Username IN (" + name +
                               "," + Sql_Quote(Cgi_Var("other")) + ")");
    }
    if (kind == "delete") return Db_Query(1, "DELETE FROM KIVO_Members WHERE Username=" + name);
    if (kind == "credit")
        // Its credit row only when the member was credited: one deleted meanwhile gets neither.
        return Run_Transaction([&] {
                   if (!Db_Query(1, "UPDATE KIVO_Members SET Cash=Cash+0.25 WHERE Username=" + name))
                       return Transaction_End::Failed;
                   if (Db_Affected_Rows(1) != 1) return Transaction_End::Rollback;
                   return Db_Query(1, "INSERT INTO KIVO_Creditings (Credit_Time,Amount,Credited_User) VALUES "
                                      "(NOW(),0.25," + name + ")")
                              ? Transaction_End::Commit
                              : Transaction_End::Failed;
               }) != Transaction_End::Failed;
    return false;
}

}  // namespace

int main() {
    Cgi_Init();
    Read_Config_File();
    Db_Connect_From_Config();
    Content_Type("text/plain");
    const bool written = Db_Connected && Written();
    if (written) Write_Line("written", 0);
    else Write_Line("refused: " + Escaped(Db_Connected ? Db_Last_Failure_Message() : "not connected"), 0);
    Free_Cgi_Vars();
    End_Process(0);
}
