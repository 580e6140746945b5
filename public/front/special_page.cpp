#include <cstdio>

#include "front_controller.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/public/cookie_login.h"
#include "kivo/request.h"
#include "kivo/text.h"

namespace kivo {

void Copy_To_Response(std::FILE* file) {
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) std::fwrite(buffer, 1, got, stdout);
}

void Send_Special_Page(const std::string& name) {
    Db_Query(1, "SELECT Location FROM KIVO_Pages_Locations WHERE Name=" + Sql_Quote(name));
    std::string location = Cut(Db_Field(1, 0, 0));
    std::FILE* file = location.empty() ? nullptr : std::fopen(location.c_str(), "rb");
    if (!file) Error_Page("Page not found!", "Please inform the site administrator about this error.");
    Content_Type("text/html");
    Copy_To_Response(file);
    std::fclose(file);
    End_Process(0);
}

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
