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
#include "kivo/number_jobs.h"

namespace kivo {

// Renumbers the table, a long job (Db_Wait_As_Job), all or nothing:
//  - a copy of the table (its columns and indexes, those of the shape it then checks) is filled
//    in steps by the live table's numbers (kivo/key_walk.h, `progress` told after each), each a
//    short transaction that reads its rows locked for a moment; triggers on the live table follow
//    every change and delete of a copied row onto its copy, finding it by a locking read of the
//    numbers' table, so that a statement of any shape at any isolation level sees the copy made;
//  - under the tables' lock a moment (waited for as Db_Exclusive does), the rows added since take
//    the next numbers, a trigger adds each row added from then on to the copy as well, and the
//    live table's own triggers move onto the copy in one statement of the server's: from then on
//    each write of the live table reaches them once, through the copy;
//  - one RENAME puts the copy in the live table's place, a request waiting for it then using the
//    copy, and the table replaced is dropped.
// A try that fails undoes itself at once when it can: the triggers moved back under the same
// lock, the copy and its followers dropped; where a trigger stood on both tables or on neither (a
// move cut short between its two statements), the kept totals are counted again under that lock.
// What a try cut short left is undone so by the next one.
// It never runs beside another reset of the table, a job that walks it by its numbers
// (kivo/number_jobs.h), a change of its columns or a restore (Hold_Columns).
[[nodiscard]] bool Db_Renumber(int slot, std::string_view table, const Walk_Progress& progress = {});
// Renumbers the same way; what a page says when that failed (its cause named: the job in
// progress, a table in use, a change of the table's columns or indexes meanwhile, the database's
// error; and when what the try left could not be undone at once, that its next try or the site's
// next start does), nothing when done.
std::optional<std::string> Renumber_Refusal(int slot, std::string_view table, const Walk_Progress& progress = {});

// The tables whose counter the console resets.
const std::vector<std::string_view>& Counter_Tables();
bool Is_Counter_Table(std::string_view table);

// What a change of a counter table's columns (a group's, a campaign's, a sign-up field's, every
// rename of them) and a restore hold for their whole run: the table's reset gate, waited for
// while a reset runs, else refused naming it; taken, what a reset cut short left is undone, so
// that no trigger following the table names a column the change takes away. For a table without
// a counter, nothing is held and nothing refused.
struct Columns_Hold {
    Numbers_Hold Gate;
    std::string Refusal;  // why it was refused ("...: " goes before it), empty when held
    bool Refused() const { return !Refusal.empty(); }
};
Columns_Hold Hold_Columns(int slot, std::string_view table);

// The setup script's part that undoes what a reset cut short left of each of those tables, unless
// a reset of it runs, with the same statements as a reset's undo: the table it replaced, the live
// table's triggers moved back from its copy, the triggers that follow the live table onto the copy
// (whatever prefix a restore gave them), the kept totals counted again where they counted writes
// twice or not at all, the copy and its numbers' table. It comes after the kept totals' part,
// whose tables it locks.
std::string Renumber_Leftovers_Script();

}  // namespace kivo
