#include "kivo/visits/visit_request.h"

#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/page_file.h"
#include "kivo/remembered.h"
#include "kivo/request.h"
#include "kivo/text.h"

namespace kivo {

bool Start_Visit_Request() {
    Cgi_Init();
    Read_Config_File();
    Db_Connect_From_Config();
    return Db_Connected;
}

std::string Visitor_Value(const std::string& name) {
    std::string value = Cut(Get_Env_Var(name));
    return value.empty() ? " " : value;
}

std::string Page_File_Statement(const std::string& name) {
    return "SELECT Location FROM KIVO_Pages_Locations WHERE Name=" + Sql_Quote(name);
}

void Send_Page_File(const std::string& name) {
    Send_Special_Page_File(Cut(Remembered(Page_File_Statement(name)).Field(0, 0)));
}

long long Percent_Setting(const std::string& value, long long fallback) {
    return Read_Whole(value, 0, 100).value_or(fallback);
}

}  // namespace kivo
