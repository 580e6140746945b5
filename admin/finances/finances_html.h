// Pieces of HTML that the shop and finances pages write alike.
#pragma once
#include <string>

#include "admin_forms.h"

namespace kivo {

// onMouseover/onMouseout attributes that show the text in the browser's status line.
std::string Status_Line(const std::string& text);
// A picture under the pages URL.
std::string Picture(const std::string& name);
// One cell: its opening tag, the content one level deeper, "</td>".
void Cell(const std::string& content, int level, const std::string& open = "<td class=\"data\">");
// A link to the page with the session pair, the rest of its query already encoded; HTML-escaped.
std::string Pair_Link(const std::string& program, const std::string& rest);

// The bordered box of the finances lists: a heading cell over a scrolling table; the rows go
// in at level 21.
void Scroll_Box_Open(const std::string& heading);
void Scroll_Box_Close();

}  // namespace kivo
