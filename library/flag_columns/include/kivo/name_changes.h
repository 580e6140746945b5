// The one way a row whose name owns columns (kivo/column_owners.h) is added, renamed or deleted:
// the campaign pages, the mass-mail page and the groups of users all go through it.
//
// - Changes of such names are serialized by one named lock of the database, held from the first
//   check to the end: of two changes of one name sent together, one is made whole and the other
//   is refused (the name is taken, or the lock could not be had within Name_Change_Wait_Seconds)
//   and touches nothing of the first's. Kinds without columns (the paid-to-surf campaigns, the
//   rotators) never take it.
// - A new name is refused before anything changes when a row of the kind (or of a kind the change
//   writes too) has it, when a stored row of any kind owns one of its columns, or when one of them
//   stands as another column than a flag. Flag columns that no row owns (an older add or delete
//   cut short left them) are replaced, their values gone. A rename's own columns are its own: a
//   new name that shares some of them ("news" to "news_Inbox") moves every column whole.
// - No column that holds a row's flags is dropped but by that row's delete.
// - An add changes the columns first (column statements end any transaction), then the rows in
//   one transaction; when the rows fail, the columns go again.
// - A rename locks its rows and writes its record (KIVO_Name_Changes) before any column moves: a
//   row held elsewhere refuses it with nothing changed. Then the columns move, one statement a
//   table, then the rows, removing the record in their transaction. A rename whose columns or rows
//   fail, or that is cut short at any point, gives its columns their old name back: at once, or,
//   where a table stays in use or the program was stopped, at the next change of such a name or
//   the next view of a page that lists them (Settle_Cut_Short_Renames), never by a drop.
// - A delete removes the rows first, then drops the columns that no row owns any more. A table
//   in use keeps those that could not go (Left): the name used again replaces them. A delete cut
//   short at any point leaves no row without its columns and clears no flag.
// - A rename or delete locks its rows before it changes them, waiting Exclusive_Wait_Seconds at
//   most for each and not trying again: a row held elsewhere refuses the change with nothing
//   changed.
// - Under the lock, a change that owns columns holds the reset gate of each counter table its
//   columns stand in (Hold_Columns, kivo/renumber.h) to its end: it waits for a counter's reset
//   (or a restore) within its bound, else is refused naming it.
//
// Every statement runs on slot 1 (the rows' work too), checks on slot 2, the named locks on slot 3.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kivo/column_owners.h"

namespace kivo {

// How long a change waits for another change of a name to end before it is refused.
inline constexpr int Name_Change_Wait_Seconds = 5;

// What a change changes: rows of the kind, and with each the rows of the same name of the kinds
// in With (a paid-to-read campaign's message), which the change writes too.
struct Named_Rows {
    const Name_Kind& Kind;
    std::vector<const Name_Kind*> With = {};
};

enum class Name_Refusal {
    None,            // done whole (a delete may have left columns: Left)
    Busy,            // another change of a name held the lock past the wait
    Not_Checked,     // the database could not tell whether the name is free (Error)
    No_Row,          // a rename or delete found no row of the posted name
    Unusable,        // the name cannot make its columns (Error: why, as Unusable_Name_Cause says it)
    Taken,           // a row of the kind, or of a kind written with it, has the new name
    Column_Owned,    // a column of the new name belongs to another row (Owner)
    Columns_Shared,  // a column of the old name belongs to another row too (Owner): a rename would take it
    Column_Stands,   // a column of the new name stands as another column than a flag (Column)
    Checked,         // the caller's own check refused the change (it said why)
    Counter_Held,    // a reset of a counter whose table holds the columns (or a restore) ran past the wait,
                     // (Error: why, as kivo/renumber.h says it)
    In_Use,          // a table or row stayed in use by another connection past its wait
    Rows_Refused,    // the rows' work failed otherwise (Error: the server's message)
};

struct Name_Change_Outcome {
    Name_Refusal Refusal = Name_Refusal::None;
    std::string Stored;  // a rename's or delete's row as stored (as posted when Busy)
    std::string Error;
    std::string Column;  // Column_Stands
    Column_Owner Owner;  // Column_Owned, Columns_Shared
    // Tables whose columns bear the name that the change was about (an add's or a rename's new
    // name, a delete's) against its end: an add or delete whose columns could not go, a rename
    // whose columns could not get their old name back yet (the next change or view gives it).
    std::vector<std::string> Left;
    bool Done() const { return Refusal == Name_Refusal::None; }
};

// The caller's check, under the lock once the name is found free and before any change: false
// refuses the change, and the caller says why.
using Name_Check = std::function<bool()>;

// Adds the rows of the name: its columns, then `rows` (its statements on slot 1, in the
// transaction; false undoes them, and then the columns).
Name_Change_Outcome Add_Named(const Named_Rows& change, std::string_view name, const Name_Check& check,
                              const std::function<bool()>& rows);

// Renames the row of the posted name to `name` and stores it: its columns, then `rows(stored)` in
// the transaction. A store that keeps the name changes no column, nor does the rename of a stored
// name that cannot name columns (written by hand: it has none). When the rows fail, the columns
// get their old name back; Left names the tables where a table in use kept them from it for now.
Name_Change_Outcome Rename_Named(const Named_Rows& change, std::string_view posted, std::string_view name,
                                 const Name_Check& check, const std::function<bool(const std::string& stored)>& rows);

// What a page that lists such names runs on a view: renames cut short get their columns' old
// names back (one read when there are none). Skipped while another change of a name is under way,
// which settles them itself.
void Settle_Cut_Short_Renames();

// Deletes the row of the posted name: `rows(stored)` in the transaction, once the row is locked,
// then the columns that no row owns any more.
Name_Change_Outcome Delete_Named(const Named_Rows& change, std::string_view posted,
                                 const std::function<bool(const std::string& stored)>& rows);

// What a refusal's first words are followed by for the causes that are the same on every page:
// ": <cause>" for a table in use or another change under way, "." otherwise.
std::string Name_Change_Cause(const Name_Change_Outcome& outcome);
// How a refusal says when columns that kept a rename's new name get their old one back.
inline constexpr char Until_Settled[] =
    "until the next change of a name or view of this page gives back the old one";
inline constexpr char Name_Change_Busy_Cause[] =
    "another change of a campaign's, a message's or a group's name is under way. Try again once it has ended.";

// What the campaign pages and the mass-mail page say of a change of the `thing` ("campaign",
// "message") whose new or posted name is `name`, by its `verb` ("added", "stored", "deleted"):
// its refusal with the cause, or what it left; empty when it was done whole or the page's own
// check refused it.
std::string Name_Change_Text(const Name_Change_Outcome& outcome, std::string_view thing, std::string_view name,
                             std::string_view verb);

}  // namespace kivo
