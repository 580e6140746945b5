// Pieces of HTML that the shop and finances pages write alike.
#pragma once
#include <string>

#include "admin_forms.h"

namespace kivo {

// One cell: its opening tag, the content one level deeper, "</td>".
void Cell(const std::string& content, int level, const std::string& open = "<td class=\"data\">");

// The bordered box of the finances lists: a heading cell over a scrolling table; the rows go
// in at level 21.
void Scroll_Box_Open(const std::string& heading);
void Scroll_Box_Close();

}  // namespace kivo
