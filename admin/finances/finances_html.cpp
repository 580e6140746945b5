/*
 * Writes the shared pieces of the finances lists: the scroll box around a list and the two fee
 * cells of a movement form.
 */
#include "finances_html.h"

#include "kivo/output.h"

namespace kivo {

// Leaves a row, a cell, a scrolling div and an inner table open; Scroll_Box_Close closes these in
// reverse along with the outer table, so every open needs its close.
void Scroll_Box_Open(const Html& heading) {
    Write_Line("<table style=\"width:400px;padding:0;border-spacing:0;border:1px solid #5D665D\">", 16);
    Write_Line("<tr>", 17);
    Write_Cell(heading, 18);
    Write_Line("</tr>", 17);
    Write_Line("<tr>", 17);
    Write_Line("<td>", 18);
    Write_Line("<div class=\"scrolltext\" style=\"border-spacing:0;width:100%;margin:0;padding:0\">", 19);
    Write_Line("<table style=\"width:100%;margin:0;border:0\">", 20);
}

void Write_Fee_Cells(int level) {
    Write_Cell("Fee($): " + Text_Input("FIXED_FEE", std::nullopt, 6), level, "<td width=25%>");
    Write_Cell("Fee(%): " + Text_Input("PERCENT_FEE", std::nullopt, 6), level, "<td width=25%>");
}

void Scroll_Box_Close() {
    Write_Line("</table>", 20);
    Write_Line("</div>", 19);
    Write_Line("</td>", 18);
    Write_Line("</tr>", 17);
    Write_Line("</table>", 16);
}

}  // namespace kivo
