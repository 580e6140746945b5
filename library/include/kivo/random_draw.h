// One row drawn at random among those of a table that meet a condition, each with equal chances,
// without reading them all where they are many.
#pragma once
#include <string>

namespace kivo {

// Runs the draw in the slot: the columns of one row of `table` (named `alias` in the columns and
// the condition; its counter column `Number` as every campaign table has it) that meets the
// condition, or no row when none does. `joined` is written after the table, such as
// " JOIN KIVO_Default_Config AS Info". A few places drawn in the span of the numbers are looked up
// by their key first; only when none of them holds a row that meets the condition are all of
// them read and one drawn among them. Either way each row that meets the condition has the same
// chance, whatever gaps the numbers have.
bool Db_Draw_Row(int slot, const std::string& columns, const std::string& table, const std::string& alias,
                 const std::string& joined, const std::string& condition);

}  // namespace kivo
