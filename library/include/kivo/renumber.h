// The reset of a table's display counter `Number`: its rows numbered from 1 in the order of their
// numbers, the counter going on from the last. The rows are renumbered where they stand, in short
// steps of ascending numbers: the k-th row's new number k is at most its old one and every row
// before it holds 1..k-1 already, so no step meets a number in use. The site reads and writes the
// table throughout; a reset cut short at any point leaves the rows 1..k numbered and the others as
// they were, which the site uses as it is and the next reset finishes.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kivo/key_walk.h"
#include "kivo/number_jobs.h"

namespace kivo {

// Renumbers the table, a long job (Db_Wait_As_Job), in steps until one finds fewer rows than it
// may take (so the rows added meanwhile are renumbered too):
//  - each step is one statement (a single-table UPDATE in the order of the numbers) run under the
//    table's lock, taken in brief tries (Db_Exclusive_Briefly), and holds it about
//    Renumber_Step_Time: its size is set by the time the last one took. A request waits for the
//    step before it looks for its rows, so it never misses a row that the step moves; the next
//    step asks for the lock after Renumber_Step_Pause;
//  - rows that stand numbered already are passed over without a lock;
//  - the last step sets the table's counter to the number after the last row's, under its lock;
//  - `progress` is told the rows numbered after each step and between the tries of a lock.
// The table's own triggers see each step as an update that changes no column but the number: the
// totals kept beside it are not touched. It never runs beside another reset of the table, a job
// that walks it by its numbers or a restore (kivo/number_jobs.h).
[[nodiscard]] bool Db_Renumber(int slot, std::string_view table, const Walk_Progress& progress = {});
// Renumbers the same way; what a page says when that failed (its cause named: the job in
// progress, a table in use, the database's error; and when some rows took their new numbers
// already, that they keep them), nothing when done.
std::optional<std::string> Renumber_Refusal(int slot, std::string_view table, const Walk_Progress& progress = {});

// How long a step of a reset holds its rows, whatever the machine.
inline constexpr std::chrono::milliseconds Renumber_Step_Time{200};
// The pause after each step, before the next one asks for the table: the statements that waited
// for the step run in it. Without it, a request of two statements waited for two steps, the
// second one queued behind the next step's lock.
inline constexpr std::chrono::milliseconds Renumber_Step_Pause{50};

// The tables whose counter the console resets.
const std::vector<std::string_view>& Counter_Tables();
bool Is_Counter_Table(std::string_view table);

// What a change of a counter table's columns (a group's, a campaign's, a sign-up field's, every
// rename of them) holds for its whole run: the table's reset gate, which a restore holds too, so
// that no column changes while a restore replaces the table. Waited for while a reset or a restore
// runs, else refused naming it. For a table without a counter, nothing is held and nothing refused.
struct Columns_Hold {
    Numbers_Hold Gate;
    std::string Refusal;  // why it was refused ("...: " goes before it), empty when held
    bool Refused() const { return !Refusal.empty(); }
};
Columns_Hold Hold_Columns(int slot, std::string_view table);

// What an earlier version's reset, which renumbered a copy of the table and swapped it in, may
// have left of a counter table: the copy (maybe with the table's own triggers moved onto it), the
// table of its numbers, the table it replaced, and the triggers that followed the live table onto
// the copy (whatever prefix a restore gave them). Taken away, each table's kept totals made right
// (their triggers made again where the live table lacks them, then counted again) in the
// transaction that marks them counted, under the table's lock. Nothing is done while the table's
// reset gate is held elsewhere; run again, it finds nothing to do.
// The setup script's part, for every counter table; it comes after the kept totals' part.
std::string Reset_Leftovers_Script();
// Why the clearing could not be done: a table in use past its wait, or the database's error.
struct Leftovers_Kept {
    bool In_Use = false;
    std::string Error;
};
// The same for one table on the slot, run by a restore that holds the table's reset gate; why it
// could not be done, if it could not.
std::optional<Leftovers_Kept> Clear_Reset_Leftovers(int slot, std::string_view table);

}  // namespace kivo
