/*
 * Writes the twelve-month table of a statistics section: a caption row, a heading row of "Month /
 * Year" and each column's heading, then one row per month in the order of `months`, current month
 * first.
 */
#include "admin_forms.h"
#include "kivo/output.h"
#include "kivo/text.h"
#include "statistics_writers.h"

namespace kivo {

void Monthly_Table(const std::array<Month_Label, 12>& months, const std::vector<Month_Column>& columns) {
    Write_Line("<table class=\"data\">", 15);
    // The caption spans the month column and every data column: four cells for three columns, two
    // for one, the counts a section gives.
    Write_Empty_Row("Last 12 months:", 0, 16,
                    {.Open = columns.size() == 3 ? Html("<td colspan=4>") : Html("<td colspan=2>"),
                     .Lines = Cell_Lines::Three});
    std::vector<Html> heads = {"Month / Year"};
    for (const auto& column : columns) heads.push_back(column.Heading);
    Write_Heads(heads, 16, Cell_Lines::Three);
    for (std::size_t i = 0; i < 12; ++i) {
        // Only the month name's first three characters are kept, so a name beginning "January"
        // shows as "Jan / " and the year.
        std::vector<Html> cells = {Escaped(months[i].Name.substr(0, 3) + " / " + months[i].Year)};
        for (const auto& column : columns) cells.push_back(Escaped(column.Cells[i]));
        Write_Row(cells, 16, Cell_Lines::Three);
    }
    Write_Line("</table><br>", 15);
}

}  // namespace kivo
