// The size control of an admin list: which end of the list to show and how many rows.
#pragma once
#include <string>
#include <string_view>

#include "admin_html.h"

namespace kivo {

struct List_Size {
    std::string Order;  // the request's <LIST>_ORDER_TO_SHOW as sent: "1" the last rows, else the first
    std::string Count;  // the request's <LIST>_TO_SHOW when it reads as a whole number, else "5"
    bool Last() const { return Order == "1"; }
};

// Reads <list>_ORDER_TO_SHOW and <list>_TO_SHOW of the request.
List_Size Read_List_Size(const std::string& list);

// "Show", the order choice, the count field of the list's form and the noun, on one line at `level`.
void Write_List_Size_Controls(const std::string& list, const List_Size& size, const Html& noun, int level);

// How a list's size row is laid out: the row, its cell and the form each on lines of their own
// with a small button (the shop's lists), or opened and closed on one line each with a normal
// button (the mail lists).
enum class Size_Row_Lines { Apart, Joined };

// The first row of a list's table at `level`: a cell across the columns holding a form to the
// action (a program with its anchor) with the size controls, the session pair and a "refresh"
// button. Returns the list's size as the request gives it.
List_Size Write_List_Size_Row(const std::string& list, std::string_view action, const Html& noun, int columns,
                              int level, Size_Row_Lines lines);

// The ORDER BY and LIMIT of a list sorted by `column`.
std::string List_Order_And_Limit(const List_Size& size, const std::string& column);

}  // namespace kivo
