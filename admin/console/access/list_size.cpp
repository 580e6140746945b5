/*
 * Reads a list's size choice from the request, writes the form row where the operator changes it,
 * and turns it into the ORDER BY and LIMIT of the list's query. Write_List_Size_Row reads the size
 * itself and returns it, so the page that draws the row can pass that same size to
 * List_Order_And_Limit.
 */
#include "list_size.h"

#include "admin_access.h"
#include "admin_forms.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/text.h"

namespace kivo {

List_Size Read_List_Size(const std::string& list) {
    List_Size size{Cut(Cgi_Var(list + "_ORDER_TO_SHOW")), Cut(Cgi_Var(list + "_TO_SHOW"))};
    long long count = 0;
    // A count that does not parse falls back to "5". A count that does parse is written out again
    // from the parsed number, so only to_string's digits reach the LIMIT clause.
    size.Count = Parse_Whole(size.Count, count) ? std::to_string(count) : "5";
    return size;
}

void Write_List_Size_Controls(const std::string& list, const List_Size& size, const Html& noun, int level) {
    Write_Line("Show " + Select(Field::Built(list + "_ORDER_TO_SHOW"), {{"0", "first"}, {"1", "last"}}, size.Order) + " " +
                   Text_Input(Field::Built(list + "_TO_SHOW"), size.Count, 3, {.Value_At = Value_Place::After_Length}) +
                   " " + noun,
               level);
}

List_Size Write_List_Size_Row(const std::string& list, std::string_view action, const Html& noun, int columns,
                              int level, Size_Row_Lines lines) {
    List_Size size = Read_List_Size(list);
    Html cell = "<td colspan=" + Escaped(std::to_string(columns)) + ">";
    bool apart = lines == Size_Row_Lines::Apart;
    // The separate layout nests the controls inside the cell and the form, while the one-line
    // layout puts them just under the row. For example, level 2 gives 5 when separate and 3 when
    // joined.
    int inner = apart ? level + 3 : level + 1;
    if (apart) {
        Write_Line("<tr>", level);
        Write_Line(cell, level + 1);
        Write_Line(Form_Open(action), level + 2);
    } else {
        Write_Line("<tr>" + cell + Form_Open(action), level);
    }
    Write_List_Size_Controls(list, size, noun, inner);
    Write_Admin_Pair_Fields(inner);
    Write_Line(Submit_Button("REFRESH", "refresh", apart ? Button_Size::Small : Button_Size::Normal), inner);
    if (apart) {
        Write_Line("</form>", level + 2);
        Write_Line("</td>", level + 1);
        Write_Line("</tr>", level);
    } else {
        Write_Line("</form></td></tr>", level);
    }
    return size;
}

std::string List_Order_And_Limit(const List_Size& size, const std::string& column) {
    // The count is a whole number; a negative one is refused by the database and shows no rows.
    return " ORDER BY " + column + (size.Last() ? " DESC" : "") + " LIMIT " + size.Count;
}

}  // namespace kivo
