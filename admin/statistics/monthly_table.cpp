#include "kivo/output.h"
#include "kivo/text.h"
#include "statistics_writers.h"

namespace kivo {

void Monthly_Table(const std::array<Month_Label, 12>& months, const std::vector<Month_Column>& columns) {
    auto cell = [](const std::string& open, const std::string& content) {
        Write_Line(open, 17);
        Write_Line(content, 18);
        Write_Line(open[1] == 't' && open[2] == 'h' ? "</th>" : "</td>", 17);
    };
    Write_Line("<table class=\"data\">", 15);
    Write_Line("<tr>", 16);
    cell(columns.size() == 3 ? "<td colspan=4>" : "<td colspan=2>", "Last 12 months:");
    Write_Line("</tr>", 16);
    Write_Line("<tr>", 16);
    cell("<th class=\"data\">", "Month / Year");
    for (const auto& column : columns) cell("<th class=\"data\">", column.Heading);
    Write_Line("</tr>", 16);
    for (std::size_t i = 0; i < 12; ++i) {
        Write_Line("<tr>", 16);
        cell("<td class=\"data\">", Html_Escape(months[i].Name.substr(0, 3) + " / " + months[i].Year));
        for (const auto& column : columns) cell("<td class=\"data\">", Html_Escape(column.Cells[i]));
        Write_Line("</tr>", 16);
    }
    Write_Line("</table><br>", 15);
}

}  // namespace kivo
