// Statements that take a live table for themselves: a rename, an ALTER, a DROP.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kivo/key_walk.h"
#include "kivo/waits.h"

namespace kivo {

// Runs the statement on the slot, waiting for a table in use at most Exclusive_Wait_Seconds a try
// and pausing between tries so that the statements queued behind it run, for as long as the
// connection's waiting lasts (kivo/waits.h; the session's lock_wait_timeout when that is
// shorter); a statement that begins with "SET STATEMENT" keeps its own settings. Returns whether
// the server accepted it; when it did not, the table being still in use at the end is told by
// Db_Table_In_Use.
[[nodiscard]] bool Db_Exclusive(int slot, std::string_view statement);

// What a change refused for that says, after its first words ("Can't ...: ").
inline constexpr char Table_In_Use_Cause[] =
    "a table is in use by another connection (a long query or an open transaction). Try again once it has ended.";

// A refusal's text ended by that cause when a table stayed in use, else by a full stop.
std::string Refusal_With_Cause(std::string_view text, bool table_in_use);

// Whether the slot's last statement failed because a table (or a row) stayed in use by another
// connection past its wait.
bool Db_Table_In_Use(int slot);

// The same for a database client program (the setup script's): whether its output holds the
// server's refusal of a statement for that cause.
bool Client_Table_In_Use(std::string_view output);

// Renumbers the display counter `Number` of a table from 1 in table order (the order of its
// numbers), a long job (Db_Wait_As_Job): in steps of a few hundred rows by that key
// (kivo/key_walk.h, `progress` told after each), each a short transaction tried again as any is,
// so that the site's requests changing the same rows meanwhile wait a moment at most; then, under
// the table's lock a moment (waited for as Db_Exclusive does), the rows added meanwhile take the
// next numbers and the counter goes on from the last one. The table keeps its column and indexes.
// Numbers stay unique throughout: a reset stopped midway leaves the rows before it renumbered,
// and the next one finishes. It never runs beside another reset of the table or a job that walks
// it by its numbers (kivo/number_jobs.h).
[[nodiscard]] bool Db_Renumber(int slot, std::string_view table, const Walk_Progress& progress = {});
// Renumbers the same way; what a page says when that failed (its cause named: the job in
// progress, a table in use, the database's error; and whether the rows were renumbered all the
// same), nothing when done.
std::optional<std::string> Renumber_Refusal(int slot, std::string_view table, const Walk_Progress& progress = {});

}  // namespace kivo
