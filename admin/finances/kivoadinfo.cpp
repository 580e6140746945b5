// kivoadinfo.cgi: the ad information an advertiser gave with a purchase, read-only, in a window
// of its own.
#include "admin_access.h"
#include "admin_forms.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/text.h"

using namespace kivo;

int main() {
    Admin_Access_Check({.Variant = Admin_Variant::Sale_Info});
    std::string id = Cut(Cgi_Var("ID"));
    std::optional<long long> number = Read_Whole(id, 0);
    std::string info;
    if (number && Db_Query(1, "SELECT Info FROM KIVO_Shopping_Box WHERE ID=" + std::to_string(*number)) &&
        Db_Row_Count(1) > 0)
        info = Db_Field(1, 0, 0);
    Write_Line("<p><b>Ad info (sale id: <em>" + Escaped(id) + "</em>)</b></p><br>", 15);
    // The text is the advertiser's: escaped, so that it stays inside the read-only box.
    Write_Line(Shown_Text_Area(info, 10, 48,
                               {.Tail = " style=\"font-family:verdana;font-size:10px;background-color:white;"
                                        "color:black;border:1px solid black\" readonly"}) +
                   "<br>",
               0);
    static const Html script[] = {"<script language=\"JavaScript\" defer>", " <!--", "  window.resizeTo(640,480);",
                                  " //-->", "</script>"};
    for (const Html& line : script) Write_Line(line, 15);
    Page_Footer();
    End_Process(0);
}
