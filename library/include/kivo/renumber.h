// The reset of a table's display counter `Number`: its rows numbered from 1 in the order of their
// numbers, the counter going on from the last. The rows are copied in that order into a new table
// beside the live one, which then takes its place in one rename: the site reads and writes the
// live table throughout, and waits only for a moment at the end.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kivo/key_walk.h"

namespace kivo {

// Renumbers the table, a long job (Db_Wait_As_Job), all or nothing:
//  - a copy of the table (its columns and indexes) is filled in steps by the live table's numbers
//    (kivo/key_walk.h, `progress` told after each), each a short transaction that reads its rows
//    locked for a moment, so that a change of a row is either in the copy or made again on it by
//    triggers on the live table, which follow every change and delete of a copied row;
//  - under the tables' lock a moment (waited for as Db_Exclusive does), the rows added since take
//    the next numbers, a trigger adds each row added from then on to the copy as well, and the
//    copy's counter goes on from its last number;
//  - one RENAME puts the copy in the live table's place, a request waiting for it then using the
//    copy; the live table's own triggers are made again on it, its kept totals
//    (kivo/log_totals.h) counted again from its rows, and the table replaced is dropped.
// What a try cut short at any point left is finished or undone by the next one, decided by which
// of its tables exist: a table replaced is finished with, a copy not yet in place is dropped with
// its triggers. It never runs beside another reset of the table or a job that walks it by its
// numbers (kivo/number_jobs.h).
[[nodiscard]] bool Db_Renumber(int slot, std::string_view table, const Walk_Progress& progress = {});
// Renumbers the same way; what a page says when that failed (its cause named: the job in
// progress, a table in use, a change of the table's columns or indexes meanwhile, the database's
// error; and whether the counter was reset all the same, its kept totals not yet counted again),
// nothing when done.
std::optional<std::string> Renumber_Refusal(int slot, std::string_view table, const Walk_Progress& progress = {});

// The tables whose counter the console resets.
const std::vector<std::string_view>& Counter_Tables();

// The setup script's part that drops what a reset cut short left of each of those tables, unless
// a reset of it runs: after its rename, the table it replaced, whose triggers hold the
// names that the script gives the live table's when it lacks them; before, its copy and the
// triggers that follow the live table onto it, which would fail the table's every write once a
// column they name is dropped. The rows are all in the live table, which the script then counts
// when it keeps totals of it.
std::string Renumber_Leftovers_Script();

}  // namespace kivo
