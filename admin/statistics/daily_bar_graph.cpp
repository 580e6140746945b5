/*
 * Draws a ten-day bar graph of one or more count series as an HTML table. Scale_Maximum takes the
 * largest count over all series, with a floor of 5, and both the bar heights and the axis labels
 * are scaled against it, so the top label matches a full bar. The first row is the legend. The
 * second holds the maximum's label and the ten day cells, each spanning five rows. Four more label
 * rows, the day names and the caption follow. Bars for series past the first are drawn only when
 * there are exactly three series.
 */
#include <cmath>

#include "kivo/config_file.h"
#include "kivo/output.h"
#include "kivo/text.h"
#include "statistics_writers.h"

namespace kivo {

unsigned long long Scale_Maximum(const std::vector<Day_Counts>& series) {
    unsigned long long maximum = 0;
    for (const auto& counts : series)
        for (unsigned long long count : counts)
            if (count > maximum) maximum = count;
    // The floor of 5 keeps small counts off full height and avoids dividing by 0. With counts of
    // at most 3 the scale is 5, so a count of 3 gives round(115.2) + 1 = 116 px.
    return maximum < 5 ? 5 : maximum;
}

// In extended precision, rounded to the nearest whole pixel with ties to even (the default
// rounding mode), so that a count of 0 is 1 px and the maximum 193 px.
unsigned long long Bar_Height(unsigned long long count, unsigned long long maximum) {
    long double scaled = static_cast<long double>(count) / static_cast<long double>(maximum) * 192.0L;
    // With a maximum of 10 and a count of 3: 3 / 10 x 192 = 57.6, rounded to 58, plus 1 gives 59
    // px.
    return static_cast<unsigned long long>(std::nearbyintl(scaled)) + 1;
}

unsigned long long Scale_Label(unsigned long long maximum, unsigned k) {
    // Gives k fifths of the maximum, rounded. With a maximum of 7: k=4 gives 28/5 = 5.6, shown as
    // 6, and k=3 gives 4.2, shown as 4.
    return static_cast<unsigned long long>(
        std::nearbyintl(static_cast<long double>(maximum * k) / 5.0L));
}

void Daily_Bar_Graph(const std::vector<Graph_Series>& series, const Html& day_cell,
                     const std::array<Day_Label, 10>& day_labels) {
    Html pics = Escaped(Config_Pages_Url) + "/pics/";
    // Series s uses picture bar<s+1>.jpg, and the legend uses the same picture, so each legend
    // entry matches its bars.
    auto bar = [&](std::size_t s) {
        return "<img src=\"" + pics + "bar" + Escaped(std::to_string(s + 1)) + ".jpg\" width=6px ";
    };
    std::vector<Day_Counts> counts;
    for (const auto& one : series) counts.push_back(one.Counts);
    unsigned long long maximum = Scale_Maximum(counts);

    Write_Line("<table class=\"graph\" border=0 cellspacing=0>", 15);
    Write_Line("<tr>", 16);
    Write_Line("<td class=\"graph1\" colspan=12>", 17);
    for (std::size_t s = 0; s < series.size(); ++s)
        Write_Line((s == 0 ? Html("<b>") : Html()) + bar(s) + "height=6px> " + series[s].Legend, 18);
    Write_Line("</td>", 17);
    Write_Line("</tr>", 16);

    Write_Line("<tr>", 16);
    Write_Line("<td class=\"graph2\" height=40px>", 17);
    Write_Line(Escaped(std::to_string(maximum)), 18);
    Write_Line("</td>", 17);
    // Each day cell spans the five label rows, so the bars stand beside the whole scale.
    for (std::size_t day = 0; day < 10; ++day) {
        Write_Line(day == 0 ? Html("<td class=\"graph3\" rowspan=5>") : Html("<td rowspan=5 class=\"graph4\">"), 17);
        auto height = [&](std::size_t s) {
            return Escaped(std::to_string(Bar_Height(series[s].Counts[day], maximum)));
        };
        // With three series the bars sit side by side with 1px gaps. Any other count draws only
        // the first series.
        if (series.size() == 3)
            Write_Line(bar(0) + "height=" + height(0) + "px style=\"margin-right:1px\">" + bar(1) + "height=" +
                           height(1) + "px>" + bar(2) + "height=" + height(2) + "px " +
                           (day == 0 ? Html() : Html("valign=bottom ")) + "style=\"margin-left:1px\">",
                       18);
        else
            Write_Line(bar(0) + "height=" + height(0) + "px>", 18);
        Write_Line("</td>", 17);
    }
    Write_Line("<td rowspan=5 style=\"padding:4px\"></td>", 17);
    Write_Line("</tr>", 16);

    // The labels run from 4/5 down to 1/5 of the maximum, under the maximum written in the row
    // above. No 0 label is written.
    for (unsigned k = 4; k >= 1; --k) {
        Write_Line("<tr>", 16);
        Write_Line("<td class=\"graph2\" height=40px>", 17);
        Write_Line(Escaped(std::to_string(Scale_Label(maximum, k))), 18);
        Write_Line("</td>", 17);
        Write_Line("</tr>", 16);
    }

    Write_Line("<tr align=center style=\"font-family:verdana;font-size:10px;padding:4px\">", 16);
    Write_Line("<td></td>", 17);
    for (const Day_Label& label : day_labels) {
        Write_Line(day_cell, 17);
        // Only the month's first three characters are shown, above the day.
        Write_Line(Escaped(label.Month.substr(0, 3)) + "<br>" + Escaped(label.Day), 18);
        Write_Line("</td>", 17);
    }
    Write_Line("</tr>", 16);

    Write_Line("<tr>", 16);
    Write_Line("<td colspan=12 style=\"padding:8px;font-family:verdana;font-size:10px\">", 17);
    Write_Line("<b>Last 10 days</b>", 18);
    Write_Line("</td>", 17);
    Write_Line("</tr>", 16);
    Write_Line("</table><br><br>", 15);
}

}  // namespace kivo
