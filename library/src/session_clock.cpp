#include "kivo/session_clock.h"

#include <string>

#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"

namespace kivo {

bool Admin_Session_Valid() {
    if (!Db_Connected) return false;
    // A read that failed is no session run out: the request is refused, the session kept.
    Read_Or_Refuse(1, "SELECT Val FROM KIVO_Default_Config WHERE Opt = 'Admin_Session_Time_Out'");
    long long time_out = 0;
    // A missing or malformed setting counts as an hour: ending every session would lock the
    // administrator out of the very pages that could repair it.
    if (!Parse_Whole(Db_Field(1, 0, 0), time_out)) time_out = Default_Session_Time_Out;
    Read_Or_Refuse(1, "SELECT TIMESTAMPDIFF(SECOND, Current_Login, NOW()) < " + std::to_string(time_out) +
                          " FROM KIVO_Login_Stats");
    // No row, or no login time yet, reads as empty: the session counts as run out.
    return Db_Field(1, 0, 0) == "1";
}

void Session_Timeout_Page() {
    Content_Type("text/html");
    Page_Header("Session time out!");
    Write_Line("<h4> Session time limit exceeded. </h4>", 15);
    Write_Line("For security reasons, this session has been closed.", 15);
    Write_Line("<p> <hr> </p>", 15);
    Write_Line("<form action=\"kivoforge.cgi\" method =post target=_top>", 15);
    Write_Line("<p> <input class=\"button\" type=submit name=\"RELOGIN\" value=\"Relogin\"> </p>", 16);
    Write_Line("</form>", 15);
    Page_Footer();
    End_Process(0);
}

}  // namespace kivo
