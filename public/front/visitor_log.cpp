// The log of visitors online: one row per address and 25 minutes, for the online counts.
#include "front_controller.h"
#include "kivo/database.h"
#include "kivo/public/cookie_login.h"
#include "kivo/request.h"

namespace kivo {

void Record_Online_Visitor() {
    if (Logged_Member || Logged_Advertiser) return;
    std::string address = Sql_Quote(Get_Env_Var("REMOTE_ADDR"));
    Db_Query(2, "SELECT NULL FROM KIVO_Online_Visitors WHERE IP=" + address +
                    " AND Action_Time>FROM_UNIXTIME(UNIX_TIMESTAMP()-1500) LIMIT 1");
    if (Db_Has_Result(2) && Db_Row_Count(2) == 0)
        Db_Query(2, "INSERT INTO KIVO_Online_Visitors VALUES(NOW()," + address + "," +
                        Sql_Quote(Get_Env_Var("HTTP_USER_AGENT")) + ")");
}

}  // namespace kivo
