// The size control of an admin list: which end of the list to show and how many rows.
#pragma once
#include <string>

namespace kivo {

struct List_Size {
    std::string Order;  // the request's <LIST>_ORDER_TO_SHOW as sent: "1" the last rows, else the first
    std::string Count;  // the request's <LIST>_TO_SHOW when it reads as a whole number, else "5"
    bool Last() const { return Order == "1"; }
};

// Reads <list>_ORDER_TO_SHOW and <list>_TO_SHOW of the request.
List_Size Read_List_Size(const std::string& list);

// "Show", the order choice and the count field of the list's form, on one line at `level`.
void Write_List_Size_Controls(const std::string& list, const List_Size& size, const std::string& noun, int level);

// The ORDER BY and LIMIT of a list sorted by `column`.
std::string List_Order_And_Limit(const List_Size& size, const std::string& column);

}  // namespace kivo
