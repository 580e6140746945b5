// kivo16.cgi: the help centre, pointing the administrator to the documentation.

#include "admin_access.h"
#include "kivo/config_file.h"
#include "kivo/output.h"
#include "kivo/request.h"

using namespace kivo;

int main() {
    // The help table is written only when Admin_Dispatch is empty. The footer and End_Process run
    // in either case.
    Admin_Access_Check({.Title = "Kivoforge\x99 Admin", .Dispatch_Name = "Op"});
    if (Admin_Dispatch.empty()) {
        Admin_Title_Bar("Help Center", "</table><br>");
        Write_Line("<table width=200px style=\"background:#FFDABB\">", 15);
        Write_Line("<tr>", 16);
        Write_Line("<td class=\"td1\">", 17);
        // The link goes to /index.html under the configured documentation URL and opens in a new
        // window. Its text and closing tag are written by the next two lines.
        Write_Line(Link_Open(Url::Configured(Config_Docs_Url, "/index.html"), "Browse the Kivoforge documentation.",
                             {.Target = "_BLANK"}),
                   18);
        Write_Line("Browse the documentation", 19);
        Write_Line("</a>", 18);
        Write_Line("</td>", 17);
        Write_Line("</tr>", 16);
        Write_Line("</table><br>", 15);
        Admin_Back_Form();
    }
    Page_Footer();
    End_Process(0);
}
