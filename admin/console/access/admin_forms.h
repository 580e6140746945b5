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

// <input class="button" type=button name="..." value="label" onClick="script">: a button that runs
// its script instead of posting its form; the name escaped, the label and the script as given.
Html Script_Button(const Field& name, const Html& label, const Html& script);

// A cell's markup on one line with its content, or the opening tag, the content one level deeper
// and the closing tag on three lines; or the whole row, cells and all, on the row's one line.
enum class Cell_Lines { One, Three, Joined };

// A table cell on one line: the opening tag, the content, "</td>".
Html Cell(const Html& content, const Html& open = "<td class=\"data\">");
// A table cell on three lines at the level: the opening tag, the content, "</td>".
void Write_Cell(const Html& content, int level, const Html& open = "<td class=\"data\">");

// A cell of a row: its opening tag and its content.
struct Row_Cell {
    Html Open;
    Html Content;
};
// A table row at the level: "<tr>", each cell one level deeper (on one line, or on three), "</tr>".
void Write_Row(const std::vector<Row_Cell>& cells, int level, Cell_Lines lines = Cell_Lines::One);
// A table row whose cells all open alike.
void Write_Row(const std::vector<Html>& contents, int level, Cell_Lines lines = Cell_Lines::One,
               const Html& open = "<td class=\"data\">");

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

// A label cell and a cell of a text input without a class, its value after its size and length,
// read only when asked, on one line at the level: "<td>label</td><td><input ...></td>".
void Write_Labelled_Input(std::string_view label, const Field& name, std::string_view value, int size, int max,
                          bool read_only, int level);

// How an option of a list differs from the plain one.
struct Option_Look {
    Html Selected = " selected";  // the mark of the chosen option
    bool Padded = false;          // a blank on each side of the caption
};
// <option value="..." selected>caption</option>: the value and the caption escaped.
Html Option(std::string_view value, std::string_view caption, bool selected, const Option_Look& look = {});

// <select name="...">, the tail (" disabled", a style) after the name: the name escaped. The
// options and "</select>" follow it.
Html Select_Open(const Field& name, const Html& tail = {});

// An option of a list: the value it posts and the caption it shows.
struct List_Choice {
    std::string Value;
    std::string Caption;
};
// The options of a list on one line, the one whose value is `chosen` selected.
Html Options(const std::vector<List_Choice>& choices, std::string_view chosen, const Option_Look& look = {});
// A whole list on one line: its opening, its options (the one whose value is `chosen` selected)
// and "</select>".
Html Select(const Field& name, const std::vector<List_Choice>& choices, std::string_view chosen,
            const Option_Look& look = {});
// The options of a list, one a line at the level, the one whose value is `chosen` selected.
void Write_Options(const std::vector<List_Choice>& choices, std::string_view chosen, int level,
                   const Option_Look& look = {});

// How a text area differs from the plain one.
struct Area_Look {
    Html Tail;                     // more attributes after the size (" readonly"), each with its blank
    bool Line_End_First = false;   // a line end before the text: the browser drops the first one, so a
                                   // text that starts with a line end keeps it
};
// <textarea name="..." rows=R cols=C>text</textarea>: the name and the text escaped; rows or cols
// of 0 are not written.
Html Text_Area(const Field& name, std::string_view text, int rows, int cols, const Area_Look& look = {});
// The opening tag alone, for a text written on lines of its own, then "</textarea>".
Html Text_Area_Open(const Field& name, int rows, int cols, const Html& tail = {});
// A text area without a name, which posts nothing and only shows the text, escaped:
// <textarea rows=R cols=C>text</textarea>; its opening tag alone, for a text of many lines.
Html Shown_Text_Area(std::string_view text, int rows, int cols, const Area_Look& look = {});
Html Shown_Text_Area_Open(int rows, int cols, const Html& tail = {});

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
// <input class="radio" type=radio name="..." value="..." checked>: one of the buttons of a name,
// posting its value; the name and the value escaped. The look's value is not used.
Html Radio_Button(const Field& name, std::string_view value, bool checked, const Box_Look& look = {.Class = "radio"});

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

// The head row of a table: "<tr>", a head cell per head one level deeper (of class "data" unless
// another opening is given), "</tr>".
void Write_Heads(const std::vector<Html>& heads, int level, Cell_Lines lines = Cell_Lines::One,
                 const Html& open = "<th class=\"data\">");

// A hidden field of a form: its name and its value as the request will carry it.
struct Hidden_Field {
    Field Name;
    std::string Value;
};

// A rule and a form that posts the session pair and the fields to the action with one button:
// the way back from a view of a page (to the menu, from every page).
void Write_Back_Form(std::string_view action, const std::vector<Hidden_Field>& fields = {},
                     const Field& button = "BACK", const Html& label = "<< Back <<", const Form_Look& look = {});

// The end of a page's add or edit form: its flag and, for each of the two, the store operation
// and the button that posts it.
struct Details_Form_End {
    Field Flag;                 // "STORE_NEW_..._IN_DB", posted as "YES"
    std::string Add_Op;         // the add form's STORE_OP ("ADD_A_GROUP")
    Field Add_Button;           // the add form's button ("ADD_GROUP"), " Add "
    std::string Store_Op;       // the edit form's STORE_OP, also its button's name, " Store details "
    bool Button_Paragraph = false;  // the button inside "<p>...</p>"
};
// The end of an add or edit form at level 16: the session pair, the flag, for the edit form the
// record's field naming it (given as `record`), the store operation and its button; then
// "</form>" at 15. An add form gives no record.
void Write_Details_Form_End(const Details_Form_End& end, const std::optional<Hidden_Field>& record);

// A rule and the closing form of the console's login pages, which have no session yet: a form to
// kivo00.cgi posting the step, with one button in a paragraph ("<p> ... </p>", or "<p>...</p>"
// without the blanks).
void Write_Step_Form(std::string_view step, const Field& button, const Html& label, bool blanks = true);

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
    Html Yes_Target;         // the window "Yes" loads in, when given (written as given)
    bool With_Pair = true;   // false on the login pages, which have no session yet
};

// The two forms of an "Are you sure" page, side by side: "Yes" posts the pair, the fields and the
// button to the action; "Cancel" posts the pair and the cancel fields to the cancel action.
void Write_Confirmation_Forms(std::string_view action, const std::vector<Hidden_Field>& fields,
                              const Field& yes_button, std::string_view cancel_action,
                              const std::vector<Hidden_Field>& cancel_fields = {}, const Confirmation_Look& look = {});

}  // namespace kivo
