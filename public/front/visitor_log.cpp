// The log of visitors online: one row per address and 25 minutes, for the online counts.
#include "front_controller.h"
#include "kivo/database.h"
#include "kivo/public/cookie_login.h"
#include "kivo/remembered.h"
#include "kivo/request.h"

namespace kivo {

std::string Online_Visitor_Statement() {
    return "SELECT NULL FROM KIVO_Online_Visitors WHERE IP=" + Sql_Quote(Get_Env_Var("REMOTE_ADDR")) +
           " AND Action_Time>FROM_UNIXTIME(UNIX_TIMESTAMP()-1500) LIMIT 1";
}

void Record_Online_Visitor() {
    if (Logged_Member || Logged_Advertiser) return;
    const Remembered_Answer& seen = Remembered(Online_Visitor_Statement(), 2);
    Db_Upkeep upkeep;
    if (seen.Succeeded && seen.Rows.empty())
        // A visitor not counted changes nothing of the page he asked for.
        (void)Db_Query(2, "INSERT INTO KIVO_Online_Visitors VALUES(NOW()," + Sql_Quote(Get_Env_Var("REMOTE_ADDR")) + "," +
                        Sql_Quote(Get_Env_Var("HTTP_USER_AGENT")) + ")");
}

}  // namespace kivo
