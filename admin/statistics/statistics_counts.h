// Counting procedures of the statistics page: per-day and per-month counts of a dated column,
// each read from the column's index over the window it shows, or from the rows per day that the
// database keeps beside a visit or login log, never by a pass over the table.
#pragma once
#include <array>
#include <string>

namespace kivo {

// The day the figures count back from, as the database server gives it (YYYY-MM-DD).
std::string Statistics_Today();

// Day j (1..10) of the ten days ending with `today`: rows whose column falls on that day
// (On_Day), or on that day or before it (Up_To_Day, a running total). Rows dated after `today`
// or without a date count nowhere; a failed statement counts 0.
enum class Day_Count { On_Day, Up_To_Day };
using Day_Counts = std::array<unsigned long long, 10>;
Day_Counts Daily_Counts(const std::string& table, const std::string& column, Day_Count kind,
                        const std::string& today);

// The labels under the ten days: the month's name and the day of the month, as the database
// gives them.
struct Day_Label {
    std::string Month;
    std::string Day;
};
std::array<Day_Label, 10> Day_Labels(const std::string& today);

// Month i (1..12): the month of `today` less i-1 months, current month first.
struct Month_Label {
    std::string Name;  // as MONTHNAME gives it
    std::string Year;
};
std::array<Month_Label, 12> Month_List(const std::string& today);

// Cells of a month column, as text: rows dated in month i ("0" when none); empty cells when the
// statement fails.
using Month_Cells = std::array<std::string, 12>;
Month_Cells Monthly_Counts(const std::string& table, const std::string& column, const std::string& today);

// Rows dated on or before the same day of month i (the month's last day when it is shorter):
// "0" when none, a table without rows included; empty cells when the statement fails.
Month_Cells Cumulative_Counts(const std::string& table, const std::string& column, const std::string& today);

// Two month columns added cell by cell, an empty cell counting 0.
Month_Cells Sum_Month_Cells(const Month_Cells& first, const Month_Cells& second);

}  // namespace kivo
