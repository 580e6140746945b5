// A restore's own copy of a dump: every table renamed to a staging table of its own, so that the
// dump can be loaded beside the site's tables and swapped in whole, or not at all.
#pragma once
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "kivo/number_jobs.h"
#include "kivo/trigger_copies.h"

namespace kivo {

// A restored table waits under its staging name until the swap; a table it replaces waits under
// its replaced name until it is dropped. Neither name matches the site's own tables ("KIVO_").
inline constexpr std::string_view Staging_Prefix = Restore_Copy_Prefix;
inline constexpr std::string_view Replaced_Prefix = "Replaced_";
// One restore at a time holds Restore_Lock (kivo/number_jobs.h): each table has one staging name.

// The condition on a table's name (TABLE_NAME of information_schema.TABLES) that takes the
// staging and replaced tables of restores, and none of the site's own.
std::string Restore_Tables_Condition();

// The setup script's statements that drop the staging and replaced tables that a restore cut
// short left behind, unless a restore runs meanwhile: they carry copies of the site's triggers,
// whose names the setup script may have to give the site's logs again.
std::string Restore_Leftovers_Script();

// The dump's tables, as the dump names them ("KIVO_Members"), in the order it makes them.
struct Staged_Dump {
    bool Ok = false;
    std::vector<std::string> Tables;
    // When the dump's own text failed the copy: the first line refused (of a statement, its first
    // line; empty when the dump ends inside a statement) and its number, counted from 1.
    long long Refused_Line_Number = 0;
    std::string Refused_Line;
};

// Writes the dump into staged_dump with every table named by its staging name. Only the
// statements that the dump program writes for the site's tables pass (the session settings, and
// for each table its drop, creation, lock, keys and rows); any other statement, client command or
// table, an unfinished statement, or a dump that cannot be read or written fails the whole copy,
// since it would reach past the staging tables; the line that failed it is named.
Staged_Dump Stage_Dump(std::istream& dump, std::ostream& staged_dump);

}  // namespace kivo
