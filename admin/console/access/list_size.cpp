#include "list_size.h"

#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/text.h"

namespace kivo {

List_Size Read_List_Size(const std::string& list) {
    List_Size size{Cut(Cgi_Var(list + "_ORDER_TO_SHOW")), Cut(Cgi_Var(list + "_TO_SHOW"))};
    long long count = 0;
    size.Count = Parse_Whole(size.Count, count) ? std::to_string(count) : "5";
    return size;
}

void Write_List_Size_Controls(const std::string& list, const List_Size& size, const std::string& noun, int level) {
    auto option = [&](const char* value, const char* label) {
        return std::string("<option value=\"") + value + "\"" + (size.Order == value ? " selected" : "") + ">" + label +
               "</option>";
    };
    Write_Line("Show <select name=\"" + list + "_ORDER_TO_SHOW\">" + option("0", "first") + option("1", "last") +
                   "</select> <input class=\"text\" type=text name=\"" + list + "_TO_SHOW\" size=3 value=\"" +
                   Html_Escape(size.Count) + "\"> " + noun,
               level);
}

std::string List_Order_And_Limit(const List_Size& size, const std::string& column) {
    // The count is a whole number; a negative one is refused by the database and shows no rows.
    return " ORDER BY " + column + (size.Last() ? " DESC" : "") + " LIMIT " + size.Count;
}

}  // namespace kivo
