// The special pages: a page file sent as it stands, without markers.
#include <cstdio>

#include "front_controller.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/page_file.h"
#include "kivo/site_files.h"
#include "kivo/text.h"

namespace kivo {

void Send_Special_Page(const std::string& name) {
    Db_Query(1, "SELECT Location FROM KIVO_Pages_Locations WHERE Name=" + Sql_Quote(name));
    std::string location = Cut(Db_Field(1, 0, 0));
    std::FILE* file = location.empty() ? nullptr : std::fopen(Site_Path(location).c_str(), "rb");
    if (!file) Error_Page("Page not found!", "Please inform the site administrator about this error.");
    Content_Type("text/html");
    Write_Page_File(file);
    std::fclose(file);
    End_Process(0);
}

}  // namespace kivo
