#include "kivo/visits/visit_request.h"

#include <cstdio>

#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/page_file.h"
#include "kivo/remembered.h"
#include "kivo/request.h"
#include "kivo/site_files.h"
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
    std::string location = Cut(Remembered(Page_File_Statement(name)).Field(0, 0));
    std::FILE* file = location.empty() ? nullptr : std::fopen(Site_Path(location).c_str(), "rb");
    if (!file) Error_Page("Page not found!", "Please inform the site administrator about this error.");
    Content_Type("text/html");
    Write_Page_File(file);
    std::fclose(file);
    End_Process(0);
}

long long Percent_Setting(const std::string& value, long long fallback) {
    return Read_Whole(value, 0, 100).value_or(fallback);
}

}  // namespace kivo
