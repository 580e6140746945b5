// The logs beside which the database keeps totals, so that the pages that sum them read a few
// rows whatever the logs hold: each log's totals stand in a table named after it with "_Days",
// kept by the log's triggers in the same transaction as each row. The account tables (members,
// advertisers) are kept the same way, counted per day of sign-up and per status. The setup
// script's part that makes them (Log_Totals_Setup_Script) is written from this list at build time.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

// A log with kept totals: the credits, totalled per member, amount kind, level and day (no
// counted column), or a visit or login log counted per day of its dated column; or an account
// table, counted per day of its dated column (a row without a date is in no day) and per value of
// its status column.
struct Kept_Log {
    std::string_view Log;
    std::string_view Column;
    std::string_view Status = {};  // empty for the logs
};
// Every log with kept totals.
const std::vector<Kept_Log>& Kept_Logs();

// The table of a log's totals: "KIVO_PTC_Stats_Days" for "KIVO_PTC_Stats".
std::string Totals_Table(std::string_view log);
// The table of an account table's rows per status: "KIVO_Members_Statuses" for "KIVO_Members".
std::string Status_Totals_Table(std::string_view log);
// The statement that counts an account table's rows (one field, a whole number) from its rows
// per status: a few rows read whatever the table holds. Every account has a status and the
// triggers count it in the transaction that writes it, so the figure is the table's COUNT(*).
// Another table is counted row by row.
std::string Account_Count_Statement(std::string_view table);
// Every totals table of the log: its totals, then its rows per status when it counts them.
std::vector<std::string> Totals_Tables(const Kept_Log& log);

// The logs whose totals are known to be counted: a row per log, written in the same transaction
// as the count, so that a count cut short leaves its log unmarked and the next setup counts it.
inline constexpr std::string_view Counted_Logs_Table = "KIVO_Counted_Logs";

// Whether the table is one that the setup and the restore make from the logs (a totals table, or
// the counted logs): a backup leaves it out.
bool Is_Kept_Beside_Logs(std::string_view table);

// The log counted per day by that column, if it is one; null otherwise.
const Kept_Log* Counted_Per_Day(std::string_view table, std::string_view column);
// The account table counted per value of that status column, if it is one; null otherwise.
const Kept_Log* Counted_Per_Status(std::string_view table, std::string_view column);

// The statements that count the log's totals from its rows, as its triggers keep them, into its
// empty totals tables, one for each in the order of Totals_Tables; the tables named as given
// (quoted identifiers), the rows counted only where the condition holds (an SQL expression) when
// one is given.
std::vector<std::string> Totals_Fill_Statements(const Kept_Log& log, const std::string& log_table,
                                                const std::vector<std::string>& totals_tables,
                                                std::string_view condition = {});

// The tables that a count of the log's totals holds locked beside the log itself: its totals
// tables and the marks of counted logs.
std::vector<std::string> Count_Locks(const Kept_Log& log);
// The statements that keep the log's totals right, run in turn while the log and its Count_Locks
// are locked for writing and autocommit is off: the triggers the log lacks are made after its mark
// is taken away, then it is counted again unless it is marked, and marked, in one commit (the
// last statement). A cut at any point leaves it marked only when counted. Nothing is done unless
// `when` (an SQL condition) holds.
std::vector<std::string> Totals_Kept_Right(const Kept_Log& log, std::string_view when = "TRUE");

// The setup script's part for every log: its totals table, the triggers it lacks, and its count
// unless it is marked counted. A log that lacks a trigger loses its mark before the trigger is
// made, so that rows its totals missed meanwhile are counted. Each count holds its log, totals
// and mark locked, which the site's writers wait for, and marks the log in its own transaction.
std::string Log_Totals_Setup_Script();

}  // namespace kivo
