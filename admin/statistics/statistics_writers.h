// The two drawings of a statistics section: the ten-day bar graph and the twelve-month table.
#pragma once
#include <string>
#include <vector>

#include "admin_html.h"
#include "statistics_counts.h"

namespace kivo {

// Graph arithmetic, exposed for its own tests.
unsigned long long Scale_Maximum(const std::vector<Day_Counts>& series);
unsigned long long Bar_Height(unsigned long long count, unsigned long long maximum);
unsigned long long Scale_Label(unsigned long long maximum, unsigned k);

// One graph series: its legend (the page's own words) and its ten counts.
struct Graph_Series {
    Html Legend;
    Day_Counts Counts;
};

// The "Last 10 days" graph of one or three series; `day_cell` opens each day-label cell.
void Daily_Bar_Graph(const std::vector<Graph_Series>& series, const Html& day_cell,
                     const std::array<Day_Label, 10>& day_labels);

// One column of the month table.
struct Month_Column {
    Html Heading;  // the page's own words
    Month_Cells Cells;
};

// The "Last 12 months:" table of one or three columns.
void Monthly_Table(const std::array<Month_Label, 12>& months, const std::vector<Month_Column>& columns);

}  // namespace kivo
