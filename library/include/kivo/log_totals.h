// The logs beside which the database keeps totals, so that the pages that sum them read a few
// rows whatever the logs hold: each log's totals stand in a table named after it with "_Days",
// kept by the log's triggers in the same transaction as each row (the setup script makes both).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

// A log with kept totals: the credits, totalled per member, amount kind, level and day (no
// counted column), or a visit or login log counted per day of its dated column.
struct Kept_Log {
    std::string_view Log;
    std::string_view Column;
};
// Every log with kept totals.
const std::vector<Kept_Log>& Kept_Logs();

// The table of a log's totals: "KIVO_PTC_Stats_Days" for "KIVO_PTC_Stats".
std::string Totals_Table(std::string_view log);

// The log counted per day by that column, if it is one; null otherwise.
const Kept_Log* Counted_Per_Day(std::string_view table, std::string_view column);

// The statement that counts the log's totals from its rows, as its triggers keep them, into an
// empty totals table; the two tables named as given (quoted identifiers).
std::string Totals_Fill_Statement(const Kept_Log& log, const std::string& log_table, const std::string& totals_table);

}  // namespace kivo
