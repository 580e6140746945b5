/*
 * Writes the page's sections from the fixed plan that Sections() returns. Each section reads its
 * counters when it is written, sums its sources day by day into graph series and month by month
 * into table columns, then hands them to the bar graph and the month table. The day and month
 * labels are read once and shared by all sections. Every statement here runs on one database slot,
 * and its result is read before the next statement replaces it.
 */
#include "statistics_sections.h"

#include <functional>
#include <vector>

#include "kivo/database.h"
#include "kivo/log_totals.h"
#include "kivo/output.h"
#include "kivo/settings.h"
#include "kivo/text.h"
#include "statistics_writers.h"

namespace kivo {

namespace {

// Kept apart from slot 3, which the counting procedures use, so their remembered results are not
// overwritten here.
constexpr int Slot = 2;

// Label is written as markup just as it stands, and Value is escaped when it is written.
struct Counter {
    Html Label;  // the page's own words
    std::string Value;
};

// A table and its dated column. The counting procedures build these names into statements as they
// stand, so only the fixed names of Sections() are passed.
struct Source {
    const char* Table;
    const char* Column;
};

// Kind picks per-day rows or a running total, and Series_Counts adds the counts of each source day
// by day.
struct Series_Plan {
    Html Legend;
    Day_Count Kind;
    std::vector<Source> Sources;  // two sources are added day by day
};

// Cumulative counts the rows up to the same day of each month, and Column_Cells reads only its
// first source.
enum class Month_Kind { Monthly, Cumulative };

struct Column_Plan {
    Html Heading;
    Month_Kind Kind;
    std::vector<Source> Sources;  // two sources are added month by month
};

// Counters runs its statements only when it is called, while the section is written, and Day_Cell
// opens each day-label cell of the graph.
struct Section {
    Html Title;
    std::function<std::vector<Counter>()> Counters;
    std::vector<Series_Plan> Series;
    Html Day_Cell;
    std::vector<Column_Plan> Columns;
};

// Gives the first field of the first row, or "" when the statement fails or returns no rows, which
// shows as an empty counter.
std::string First_Value(const std::string& statement) {
    if (!Db_Query(Slot, statement) || Db_Row_Count(Slot) < 1) return "";
    return Db_Field(Slot, 0, 0);
}

// A status and the label of its count.
struct Status_Label {
    int Status;
    Html Label;
};

// Status counts read from the rows per status that the database keeps beside the table (or, for
// a table without them, from its status index): each shown "0" when no row has it, then their
// total.
std::vector<Counter> Status_Counters(const std::string& table, const std::vector<Status_Label>& statuses) {
    std::vector<Counter> counters;
    // Prefilled with "0" in the order of `statuses`, so counter i belongs to statuses[i] and a
    // status with no rows still shows 0.
    for (const Status_Label& status : statuses) counters.push_back({status.Label, "0"});
    const Kept_Log* kept = Counted_Per_Status(table, "Status");
    std::string counts = kept ? "SELECT Status,SUM(Entries) FROM " + Status_Totals_Table(kept->Log) + " GROUP BY Status"
                              : "SELECT Status,COUNT(*) FROM " + table + " GROUP BY Status";
    // Each returned row is matched against every listed status, and statuses not listed are
    // ignored. For example, rows (1,120) and (2,5) on the members give Active 120, Inactive 0,
    // Suspended 5, Vacation 0.
    if (Db_Query(Slot, counts))
        for (long long row = 0; row < Db_Row_Count(Slot); ++row)
            for (std::size_t i = 0; i < statuses.size(); ++i)
                if (Db_Field(Slot, row, 0) == std::to_string(statuses[i].Status))
                    counters[i].Value = Db_Field(Slot, row, 1);
    unsigned long long total = 0;
    // A value that reads as no whole number adds 0, so the total of the example above is 125.
    for (const auto& counter : counters) total += static_cast<unsigned long long>(Read_Whole(counter.Value, 0).value_or(0));
    // The total comes last, giving one counter more than the statuses: five for users and three
    // for advertisers.
    counters.push_back({"Total: ", std::to_string(total)});
    return counters;
}

// Open sessions begun within the time-out, compared with a computed bound so that the index on
// (Logout_Time, Login_Time) serves; a time-out that is not a whole number counts nothing.
std::string Online_Sessions(const std::string& table, const std::string& time_out) {
    std::optional<long long> seconds = Read_Whole(time_out);
    // No query runs, and the counter shows empty.
    if (!seconds) return "";
    // With a time-out of 900, this counts sessions without a logout that began in the last 900
    // seconds.
    return First_Value("SELECT COUNT(*) FROM " + table + " WHERE Logout_Time IS NULL AND Login_Time>=NOW() - INTERVAL " +
                       std::to_string(*seconds) + " SECOND");
}

std::vector<Counter> Login_Counters() {
    // Read once and used for both kinds of session.
    std::string time_out = Read_Setting(Default_Config, "Session_Time_Out", Slot);
    return {{"Online users: ", Online_Sessions("KIVO_Users_Login_Sessions", time_out)},
            {"Online advertisers: ", Online_Sessions("KIVO_Advertisers_Login_Sessions", time_out)},
            {"Online visitors: ", First_Value("SELECT COUNT(DISTINCT IP) FROM KIVO_Online_Visitors WHERE "
                                              "Action_Time>=NOW() - INTERVAL 1500 SECOND")}};
}

// A count's label and the statement that reads it.
struct Labelled_Statement {
    Html Label;
    const char* Statement;
};

// The list is copied into the closure, so the statements run only when the section is written,
// each through First_Value.
std::function<std::vector<Counter>()> Counts(std::vector<Labelled_Statement> labelled_statements) {
    return [labelled_statements] {
        std::vector<Counter> counters;
        for (const auto& [label, statement] : labelled_statements) counters.push_back({label, First_Value(statement)});
        return counters;
    };
}

// Built once on the first call, in page order. A "New Users" or "New Advertisers" series adds the
// sign-up times of deleted accounts to those of current ones, so an account deleted since still
// counts on the day and month it signed up. The "Total" series counts current accounts only.
const std::vector<Section>& Sections() {
    static const std::vector<Section> sections = {
        {" Users Sign Up ",
         [] {
             // Four statuses plus the total give five counters.
             return Status_Counters("KIVO_Members",
                                    {{1, "Active: "}, {0, "Inactive: "}, {2, "Suspended: "}, {3, "Vacation: "}});
         },
         {{"Total Users &nbsp;&nbsp;&nbsp;&nbsp;", Day_Count::Up_To_Day, {{"KIVO_Members", "Signup_Time"}}},
          {"New Users &nbsp;&nbsp;&nbsp;&nbsp; ",
           Day_Count::On_Day,
           {{"KIVO_Deleted_Users", "Signup_Time"}, {"KIVO_Members", "Signup_Time"}}},
          {"Deleted Users &nbsp;&nbsp; </b>", Day_Count::On_Day, {{"KIVO_Deleted_Users", "Unsubscribe_Time"}}}},
         "<td class=\"graph5\">",
         {{"Total Users", Month_Kind::Cumulative, {{"KIVO_Members", "Signup_Time"}}},
          {"New Users", Month_Kind::Monthly, {{"KIVO_Members", "Signup_Time"}, {"KIVO_Deleted_Users", "Signup_Time"}}},
          {"Deleted Users", Month_Kind::Monthly, {{"KIVO_Deleted_Users", "Unsubscribe_Time"}}}}},
        {" Advertisers Sign Up ",
         [] { return Status_Counters("KIVO_Advertisers", {{1, "Active: "}, {0, "Inactive: "}}); },
         {{"Total Advertisers &nbsp;&nbsp;&nbsp;&nbsp;", Day_Count::Up_To_Day, {{"KIVO_Advertisers", "Signup_Time"}}},
          {"New Advertisers &nbsp;&nbsp;&nbsp;&nbsp; ",
           Day_Count::On_Day,
           {{"KIVO_Deleted_Advertisers", "Signup_Time"}, {"KIVO_Advertisers", "Signup_Time"}}},
          {"Deleted Advertisers &nbsp;&nbsp; </b>",
           Day_Count::On_Day,
           {{"KIVO_Deleted_Advertisers", "Unsubscribe_Time"}}}},
         "<td class=\"graph5\">",
         {{"Total Advertisers", Month_Kind::Cumulative, {{"KIVO_Advertisers", "Signup_Time"}}},
          {"New Advertisers",
           Month_Kind::Monthly,
           {{"KIVO_Advertisers", "Signup_Time"}, {"KIVO_Deleted_Advertisers", "Signup_Time"}}},
          {"Deleted Advertisers", Month_Kind::Monthly, {{"KIVO_Deleted_Advertisers", "Unsubscribe_Time"}}}}},
        {" Login Sessions ",
         Login_Counters,
         {{"Users Logins &nbsp;&nbsp;&nbsp;&nbsp;", Day_Count::On_Day, {{"KIVO_Users_Login_Sessions", "Login_Time"}}},
          {"Advertisers Logins&nbsp;&nbsp;&nbsp;&nbsp; ",
           Day_Count::On_Day,
           {{"KIVO_Advertisers_Login_Sessions", "Login_Time"}}},
          {"Visitors &nbsp;&nbsp; </b>", Day_Count::On_Day, {{"KIVO_Online_Visitors", "Action_Time"}}}},
         "<td class=\"graph5\">",
         {{"Users Logins", Month_Kind::Monthly, {{"KIVO_Users_Login_Sessions", "Login_Time"}}},
          {"Advertisers Logins", Month_Kind::Monthly, {{"KIVO_Advertisers_Login_Sessions", "Login_Time"}}},
          {"Visitors", Month_Kind::Monthly, {{"KIVO_Online_Visitors", "Action_Time"}}}}},
        {" Campaigns ",
         Counts({{"PTC Campaigns: ", "SELECT COUNT(*) FROM KIVO_PTC_Campaigns"},
                 {"PTR Campaigns: ", "SELECT COUNT(*) FROM KIVO_PTR_Campaigns"},
                 {"PTS Campaigns: ", "SELECT COUNT(*) FROM KIVO_PTS_Campaigns"}}),
         {{"Clicked PTC's &nbsp;&nbsp;&nbsp;&nbsp;", Day_Count::On_Day, {{"KIVO_PTC_Stats", "Time"}}},
          {"Read PTR's &nbsp;&nbsp;&nbsp;&nbsp; ", Day_Count::On_Day, {{"KIVO_PTR_Stats", "Time"}}},
          {"Visited PTS's &nbsp;&nbsp; </b>", Day_Count::On_Day, {{"KIVO_PTS_Stats", "Time"}}}},
         "<td style=\"font-size:9px;padding:6px\">",
         {{"Clicked PTC's", Month_Kind::Monthly, {{"KIVO_PTC_Stats", "Time"}}},
          {"Read PTR's", Month_Kind::Monthly, {{"KIVO_PTR_Stats", "Time"}}},
          {"Visited PTS's", Month_Kind::Monthly, {{"KIVO_PTS_Stats", "Time"}}}}},
        {" Ad Selling ",
         Counts({{"Number of sales: ", "SELECT COUNT(*) FROM KIVO_Shopping_Box"},
                 {"Confirmed payments: ", "SELECT COUNT(*) FROM KIVO_Shopping_Box WHERE Payment_Status=1"},
                 {"Started services: ", "SELECT COUNT(*) FROM KIVO_Shopping_Box WHERE Service_Status=1"}}),
         {{"Ad Selling", Day_Count::On_Day, {{"KIVO_Shopping_Box", "Time"}}}},
         "<td style=\"font-size:9px;padding:6px\">",
         {{"Ad Selling", Month_Kind::Monthly, {{"KIVO_Shopping_Box", "Time"}}}}},
        {" Payouts ",
         Counts({{"Number of requested payouts: ", "SELECT COUNT(*) FROM KIVO_Requested_Payouts"},
                 {"Confirmed payouts: ", "SELECT COUNT(*) FROM KIVO_Requested_Payouts WHERE Status=1"}}),
         {{"Requested Payouts", Day_Count::On_Day, {{"KIVO_Requested_Payouts", "Date"}}}},
         "<td style=\"font-size:9px;padding:6px\">",
         {{"Requested Payouts", Month_Kind::Monthly, {{"KIVO_Requested_Payouts", "Date"}}}}},
    };
    return sections;
}

void Write_Counters(const std::vector<Counter>& counters) {
    // Five or more counters get 20% each, exactly three get 33%, and any other count gets 50%. For
    // example, users (5) get 20%, advertisers (3) get 33% and payouts (2) get 50%.
    Html width = counters.size() >= 5 ? Html("20%") : counters.size() == 3 ? Html("33%") : Html("50%");
    Write_Line("<table width=80%>", 15);
    Write_Line("<tr>", 16);
    for (const auto& counter : counters) {
        Write_Line("<td width=" + width + " align=center>", 17);
        // The label is markup and is not escaped, while the value comes from the database and is
        // escaped.
        Write_Line(counter.Label + Escaped(counter.Value), 18);
        Write_Line("</td>", 17);
    }
    Write_Line("</tr>", 16);
    Write_Line("</table><br>", 15);
}

Day_Counts Series_Counts(const Series_Plan& plan, const std::string& today) {
    Day_Counts counts{};
    for (const auto& source : plan.Sources) {
        Day_Counts more = Daily_Counts(source.Table, source.Column, plan.Kind, today);
        // Adding running totals would add their totals too, so the plans that give two sources
        // count On_Day.
        for (std::size_t day = 0; day < counts.size(); ++day) counts[day] += more[day];
    }
    return counts;
}

Month_Cells Column_Cells(const Column_Plan& plan, const std::string& today) {
    // Every plan in Sections() names at least one source, which front() needs.
    const Source& first = plan.Sources.front();
    // Cumulative plans name a single source, so any second one would go unread.
    if (plan.Kind == Month_Kind::Cumulative) return Cumulative_Counts(first.Table, first.Column, today);
    Month_Cells cells = Monthly_Counts(first.Table, first.Column, today);
    if (plan.Sources.size() > 1)
        cells = Sum_Month_Cells(cells, Monthly_Counts(plan.Sources[1].Table, plan.Sources[1].Column, today));
    return cells;
}

}  // namespace

void Write_Statistics_Sections(const std::string& today) {
    // Read once and shared by all six sections, so every graph and table counts back from the same
    // `today`.
    std::array<Day_Label, 10> day_labels = Day_Labels(today);
    std::array<Month_Label, 12> months = Month_List(today);
    for (const Section& section : Sections()) {
        Write_Line("<fieldset>", 15);
        Write_Line("<legend>" + section.Title + "</legend>", 15);
        // Called here, so each section's counter statements run just before its graph and table
        // are written.
        Write_Counters(section.Counters());
        std::vector<Graph_Series> series;
        for (const auto& plan : section.Series) series.push_back({plan.Legend, Series_Counts(plan, today)});
        Daily_Bar_Graph(series, section.Day_Cell, day_labels);
        std::vector<Month_Column> columns;
        // The columns keep the plan's order, which sets the table's column order after the month
        // column.
        for (const auto& plan : section.Columns) columns.push_back({plan.Heading, Column_Cells(plan, today)});
        Monthly_Table(months, columns);
        Write_Line("</fieldset><br>", 15);
    }
}

}  // namespace kivo
