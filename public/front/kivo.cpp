// kivo.cgi, the front controller: every public page of the site, served by name with its access
// rules, the login cookies and the template markers.
#include <cstdio>

#include "front_controller.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/page_file.h"
#include "kivo/public/cookie_login.h"
#include "kivo/public/engine.h"
#include "kivo/public/markers.h"
#include "kivo/public/template_scanner.h"
#include "kivo/remembered.h"
#include "kivo/request.h"
#include "kivo/settings.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"

using namespace kivo;

int main() {
    Start_Public_Request();

    // The site's settings, which every page reads, come in the same round trip as the page's row,
    // and so does the visitors' log of a request without cookies (no login).
    std::vector<std::string> ahead = {Settings_Statement(Default_Config)};
    if (Get_Env_Var("HTTP_COOKIE").empty()) ahead.push_back(Online_Visitor_Statement());
    // A page row that could not be read is no page that was not found.
    if (!Query_Remembering(1,
                           "SELECT Name,Location,Required,Login_Requirement,Turing_Number_Requirement,"
                           "Referrer_Page_Requirement,IP_Blocking,Domain_Blocking,Country_Blocking,Browser_Blocking "
                           "FROM KIVO_Pages_Locations WHERE Name=" + Sql_Quote(Cgi_Var("page")),
                           ahead))
        Refuse_Request();
    // The settings are read before any header goes out (from the answer above, when there is one),
    // so that a table that cannot be read refuses the page whole rather than midway.
    Read_Setting(Default_Config, "Site_URL", 3);
    if (Db_Row_Count(1) < 1) Send_Special_Page("Page_Not_Found");
    std::string location = Cut(Db_Field(1, 0, Page_Location));

    Check_Member_Cookie_Login();
    Check_Advertiser_Cookie_Login();
    Record_Online_Visitor();
    Apply_Page_Rules();

    // Only a file of the page folder, whatever path the row names.
    std::FILE* page = Open_Page_File(location);
    if (!page) Send_Special_Page("Page_Not_Found");
    switch (Detect_Page_Kind(page)) {
    case Page_Kind::HTML:
        Read_Ahead_Page_Answers(page);
        Content_Type("text/html");
        Page_Output_Open(stdout, Page_Kind::HTML);
        Copy_Page(page, Expand_Marker);
        break;
    case Page_Kind::PHP:
        Read_Ahead_Page_Answers(page);
        Serve_Php_Page(page);
        break;
    case Page_Kind::NO_KIVO:
        Write_Page_File(page);
        break;
    }
    std::fclose(page);
    Finish_Request();
}
