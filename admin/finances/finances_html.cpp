#include "finances_html.h"

#include "admin_access.h"
#include "kivo/config_file.h"
#include "kivo/output.h"
#include "kivo/text.h"

namespace kivo {

std::string Status_Line(const std::string& text) {
    return " onMouseover=\"window.status='" + text + "';return true\" onMouseout=\"window.status='';return true\"";
}

std::string Picture(const std::string& name) {
    return "<img src=\"" + Html_Escape(Config_Pages_Url) + "/pics/" + name + "\" border=0>";
}

void Cell(const std::string& content, int level, const std::string& open) {
    Write_Line(open, level);
    Write_Line(content, level + 1);
    Write_Line("</td>", level);
}

std::string Pair_Link(const std::string& program, const std::string& rest) {
    return Html_Escape(program + "?" + Admin_Pair_Query() + rest);
}

void Scroll_Box_Open(const std::string& heading) {
    Write_Line("<table style=\"width:400px;padding:0;border-spacing:0;border:1px solid #5D665D\">", 16);
    Write_Line("<tr>", 17);
    Cell(heading, 18);
    Write_Line("</tr>", 17);
    Write_Line("<tr>", 17);
    Write_Line("<td>", 18);
    Write_Line("<div class=\"scrolltext\" style=\"border-spacing:0;width:100%;margin:0;padding:0\">", 19);
    Write_Line("<table style=\"width:100%;margin:0;border:0\">", 20);
}

void Scroll_Box_Close() {
    Write_Line("</table>", 20);
    Write_Line("</div>", 19);
    Write_Line("</td>", 18);
    Write_Line("</tr>", 17);
    Write_Line("</table>", 16);
}

}  // namespace kivo
