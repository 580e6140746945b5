// Form pieces and widgets that every admin page writes alike: each writes the page's own markup
// as given (Html) and every value escaped (names and values as attributes, captions as text).
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "admin_html.h"

namespace kivo {

// Whether the request's box of that name is ticked: its value is exactly "YES".
bool Ticked(const Field& box);

// A cell's markup on one line with its content, or the opening tag, the content one level deeper
// and the closing tag on three lines.
enum class Cell_Lines { One, Three };

// A table cell on one line: the opening tag, the content, "</td>".
Html Cell(const Html& content, const Html& open = "<td class=\"data\">");
// A table cell on three lines at the level: the opening tag, the content, "</td>".
void Write_Cell(const Html& content, int level, const Html& open = "<td class=\"data\">");

// Where a text input's value attribute stands: after the name, after the size and the length,
// or last, after the more attributes.
enum class Value_Place { After_Name, After_Length, Last };

// How a text input differs from the plain one.
struct Input_Look {
    int Max_Length = 0;   // " maxlength=N", written when above 0
    Html Type = "text";   // "password"
    Html Class = "text";  // empty: no class attribute
    Value_Place Value_At = Value_Place::After_Name;
    Html Tail;            // more attributes, each with its blank before it (" disabled")
};
// <input class="text" type=text name="..." value="..." size=N>: the name and the value escaped; no
// value gives no value attribute, a size of 0 no size attribute.
Html Text_Input(const Field& name, std::optional<std::string_view> value, int size, const Input_Look& look = {});

// How an option of a list differs from the plain one.
struct Option_Look {
    Html Selected = " selected";  // the mark of the chosen option
    bool Padded = false;          // a blank on each side of the caption
};
// <option value="..." selected>caption</option>: the value and the caption escaped.
Html Option(std::string_view value, std::string_view caption, bool selected, const Option_Look& look = {});

// How a check box differs from the plain one.
struct Box_Look {
    Html Class = "checkbox";     // empty: no class attribute
    Html Value = "YES";          // the value it posts
    Html Checked = " checked";   // the mark of a ticked box
    Html Tail;                   // more attributes, each with its blank before it (" disabled")
    bool Quoted_Type = false;    // type="checkbox" instead of type=checkbox
};
// <input class="checkbox" type=checkbox name="..." value="YES" checked>: the name escaped.
Html Check_Box(const Field& name, bool checked, const Box_Look& look = {});

// How a form's opening differs from the plain one.
struct Form_Look {
    Html Name;                   // name="...", before the action, when given
    bool Method_First = false;   // method=post before the action
    bool Quoted_Method = false;  // method="post"
    Html Target;                 // target=..., last, when given (written as given, quotes and all)
};
// <form action="..." method=post>: the action (a program with its anchor) escaped.
Html Form_Open(std::string_view action, const Form_Look& look = {});

// How an empty row's cell differs from the plain one.
struct Empty_Row_Look {
    Html Open;                            // the cell's opening tag; empty: class "data" across the columns
    Cell_Lines Lines = Cell_Lines::One;
};
// A row of one cell holding the text across the columns: "<tr>", the cell one level deeper, "</tr>".
void Write_Empty_Row(const Html& text, int columns, int level, const Empty_Row_Look& look = {});

// The head row of a table: "<tr>", a head cell of class "data" per head one level deeper, "</tr>".
void Write_Heads(const std::vector<Html>& heads, int level, Cell_Lines lines = Cell_Lines::One);

// A hidden field of a form: its name and its value as the request will carry it.
struct Hidden_Field {
    Field Name;
    std::string Value;
};

// A rule and a form that posts the session pair and the fields to the action with one button:
// the way back from a view of a page.
void Write_Back_Form(std::string_view action, const std::vector<Hidden_Field>& fields = {},
                     const Field& button = "BACK", const Html& label = "<< Back <<");

// How a confirmation's table and its two cells open, how the table ends, and the texts and name
// of its buttons.
struct Confirmation_Look {
    Html Table = "<table>";
    Html Yes_Cell = "<td width=50%>";
    Html Cancel_Cell = "<td width=50%>";
    Html Closing = "</table>";
    Html Yes_Label = "Yes";
    Field Cancel_Button = "CANCEL";
    Html Cancel_Label = "Cancel";
};

// The two forms of an "Are you sure" page, side by side: "Yes" posts the pair, the fields and the
// button to the action; "Cancel" posts the pair and the cancel fields to the cancel action.
void Write_Confirmation_Forms(std::string_view action, const std::vector<Hidden_Field>& fields,
                              const Field& yes_button, std::string_view cancel_action,
                              const std::vector<Hidden_Field>& cancel_fields = {}, const Confirmation_Look& look = {});

}  // namespace kivo
