#include "statistics_counts.h"

#include "kivo/database.h"
#include "kivo/log_totals.h"
#include "kivo/remembered.h"
#include "kivo/text.h"

namespace kivo {

namespace {

constexpr int Slot = 3;

unsigned long long Count_Of(const std::string& text) {
    return static_cast<unsigned long long>(Read_Whole(text, 0).value_or(0));
}

// Where a dated column's rows are counted: the visit and login logs and the account tables by the
// rows per day that the database keeps beside them (a table named after the log with "_Days",
// kept by its triggers), so that a count costs the days it spans, never the rows the table holds;
// other tables by their column's index.
struct Counted {
    std::string Table, Column, Count;
};

// Where the column's rows are counted, and by what.
Counted Counted_Rows(const std::string& table, const std::string& column) {
    if (const Kept_Log* log = Counted_Per_Day(table, column))
        return {Totals_Table(log->Log), "Day", "IFNULL(SUM(Entries),0)"};
    return {table, column, "COUNT(*)"};
}

// The day as a date literal of a statement; a value that is not a date names no day at all.
std::string Day_Literal(const std::string& today) { return "DATE " + Sql_Quote(Is_Date(today) ? today : ""); }

// Rows per day of the ten-day window, read from the column's index; index 0 is day 1.
void Add_Window_Days(const Counted& rows, const std::string& day, Day_Counts& counts) {
    std::string statement = "SELECT DATEDIFF(" + day + "," + rows.Column + ")," + rows.Count + " FROM " + rows.Table +
                            " WHERE " + rows.Column + ">=" + day + " - INTERVAL 9 DAY AND " + rows.Column + "<" + day +
                            " + INTERVAL 1 DAY GROUP BY 1";
    // A table's window serves two graphs (the running total and the new rows): read once.
    for (const auto& row : Remembered(statement, Slot).Rows) {
        if (row.size() < 2) continue;
        if (std::optional<long long> days_before = Read_Whole(row[0], 0, 9))
            counts[static_cast<std::size_t>(9 - *days_before)] += Count_Of(row[1]);
    }
}

}  // namespace

std::string Statistics_Today() {
    if (!Db_Query(Slot, "SELECT CURDATE()") || Db_Row_Count(Slot) < 1) return "";
    return Db_Field(Slot, 0, 0);
}

Day_Counts Daily_Counts(const std::string& table, const std::string& column, Day_Count kind,
                        const std::string& today) {
    Day_Counts counts{};
    std::string day = Day_Literal(today);
    Counted rows = Counted_Rows(table, column);
    Add_Window_Days(rows, day, counts);
    if (kind == Day_Count::Up_To_Day) {
        // A running total: the rows before the window once, then each day's rows on top.
        unsigned long long total = 0;
        if (Db_Query(Slot, "SELECT " + rows.Count + " FROM " + rows.Table + " WHERE " + rows.Column + "<" + day +
                               " - INTERVAL 9 DAY") &&
            Db_Row_Count(Slot) > 0)
            total = Count_Of(Db_Field(Slot, 0, 0));
        for (auto& count : counts) count = total += count;
    }
    return counts;
}

std::array<Day_Label, 10> Day_Labels(const std::string& today) {
    std::string day = Day_Literal(today), statement = "SELECT ";
    for (int k = 9; k >= 0; --k) {
        std::string date = day + " - INTERVAL " + std::to_string(k) + " DAY";
        statement += "MONTHNAME(" + date + "),DAYOFMONTH(" + date + ")" + (k > 0 ? "," : "");
    }
    std::array<Day_Label, 10> labels;
    if (Db_Query(Slot, statement) && Db_Row_Count(Slot) > 0)
        for (int j = 0; j < 10; ++j)
            labels[static_cast<std::size_t>(j)] = {Db_Field(Slot, 0, 2 * j), Db_Field(Slot, 0, 2 * j + 1)};
    return labels;
}

std::array<Month_Label, 12> Month_List(const std::string& today) {
    std::string day = Day_Literal(today), statement = "SELECT ";
    for (int k = 0; k < 12; ++k) {
        std::string date = day + " - INTERVAL " + std::to_string(k) + " MONTH";
        statement += "MONTHNAME(" + date + "),YEAR(" + date + ")" + (k < 11 ? "," : "");
    }
    std::array<Month_Label, 12> months;
    if (Db_Query(Slot, statement) && Db_Row_Count(Slot) > 0)
        for (int i = 0; i < 12; ++i) months[static_cast<std::size_t>(i)] = {Db_Field(Slot, 0, 2 * i), Db_Field(Slot, 0, 2 * i + 1)};
    return months;
}

Month_Cells Monthly_Counts(const std::string& table, const std::string& column, const std::string& today) {
    std::string day = Day_Literal(today);
    Counted rows = Counted_Rows(table, column);
    // One range of the column's index per month, counted in one statement: a grouping by a
    // computed month would read the same rows and then sort them, twice the time on a large log.
    std::string statement = "SELECT ";
    for (int k = 0; k < 12; ++k) {
        std::string first = "CAST(DATE_FORMAT(" + day + " - INTERVAL " + std::to_string(k) + " MONTH,'%Y-%m-01') AS DATE)";
        statement += std::string(k > 0 ? "," : "") + "(SELECT " + rows.Count + " FROM " + rows.Table + " WHERE " +
                     rows.Column + ">=" + first + " AND " + rows.Column + "<" + first + " + INTERVAL 1 MONTH)";
    }
    Month_Cells cells;
    if (!Db_Query(Slot, statement) || Db_Row_Count(Slot) < 1) return cells;
    for (std::size_t i = 0; i < 12; ++i) cells[i] = std::to_string(Count_Of(Db_Field(Slot, 0, static_cast<long long>(i))));
    return cells;
}

Month_Cells Cumulative_Counts(const std::string& table, const std::string& column, const std::string& today) {
    std::string day = Day_Literal(today);
    Counted rows = Counted_Rows(table, column);
    auto bound = [&](int k) { return day + " - INTERVAL " + std::to_string(k) + " MONTH + INTERVAL 1 DAY"; };
    auto count = [&](const std::string& condition) {
        return "(SELECT " + rows.Count + " FROM " + rows.Table + " WHERE " + condition + ")";
    };
    // Rows up to the eleventh month's day once, then the rows between each month's day and the
    // next: every count a range of the column's index or of the rows per day.
    std::string statement = "SELECT " + count(rows.Column + "<" + bound(11));
    for (int k = 10; k >= 0; --k)
        statement += "," + count(rows.Column + ">=" + bound(k + 1) + " AND " + rows.Column + "<" + bound(k));
    Month_Cells cells;
    if (!Db_Query(Slot, statement) || Db_Row_Count(Slot) < 1) return cells;
    unsigned long long total = Count_Of(Db_Field(Slot, 0, 0));
    cells[11] = std::to_string(total);
    for (int k = 10; k >= 0; --k) {
        total += Count_Of(Db_Field(Slot, 0, 11 - k));
        cells[static_cast<std::size_t>(k)] = std::to_string(total);
    }
    return cells;
}

Month_Cells Sum_Month_Cells(const Month_Cells& first, const Month_Cells& second) {
    Month_Cells sums;
    for (std::size_t i = 0; i < sums.size(); ++i) sums[i] = std::to_string(Count_Of(first[i]) + Count_Of(second[i]));
    return sums;
}

}  // namespace kivo
