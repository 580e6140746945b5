// Pieces of HTML that the shop and finances pages write alike.
#pragma once
#include <string>

#include "admin_forms.h"

namespace kivo {

// The bordered box of the finances lists: a heading cell over a scrolling table; the rows go
// in at level 21.
void Scroll_Box_Open(const Html& heading);
void Scroll_Box_Close();

// The two fee cells of a money movement's form, a quarter of the row each: the fixed fee
// (FIXED_FEE) and the percent fee (PERCENT_FEE), empty.
void Write_Fee_Cells(int level);

}  // namespace kivo
