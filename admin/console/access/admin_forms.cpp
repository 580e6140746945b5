/*
 * Builds the admin pages' form widgets and table rows as Html strings. Any name, value or caption
 * taken as plain text is escaped, while Html arguments are spliced in as given. The Write_
 * functions hand each string to Write_Line with an indentation level, and each inner tag sits one
 * level deeper than its parent. The Look structs choose attribute order, quoting and extra
 * attributes. The form writers combine Form_Open, the session pair from Write_Admin_Pair_Fields,
 * hidden inputs and one submit button. Write_Details_Form_End closes a form whose opening tag the
 * caller wrote at level 15.
 */
#include "admin_forms.h"

#include "admin_access.h"
#include "kivo/output.h"
#include "kivo/request.h"

namespace kivo {

// The comparison is exact and case-sensitive against "YES", the value Check_Box posts by default,
// so any other value, "yes" included, counts as unticked.
bool Ticked(const Field& box) { return Cgi_Var(std::string(box.Name())) == "YES"; }

Html Script_Button(const Field& name, const Html& label, const Html& script) {
    // Only the name is escaped; the label and the script go into double-quoted attributes exactly
    // as the caller built them.
    return "<input class=\"button\" type=button name=\"" + Escaped(name.Name()) + "\" value=\"" + label + "\" onClick=\"" +
           script + "\">";
}

Html Cell(const Html& content, const Html& open) { return open + content + "</td>"; }

// Open and close go at the level and the content one deeper, so a cell written at 3 puts its
// content at 4.
void Write_Cell(const Html& content, int level, const Html& open) {
    Write_Line(open, level);
    Write_Line(content, level + 1);
    Write_Line("</td>", level);
}

void Write_Row(const std::vector<Row_Cell>& cells, int level, Cell_Lines lines) {
    // Joined writes every cell and both row tags on a single line at the level. It returns early
    // so that the separate "<tr>" and "</tr>" lines below are not written as well.
    if (lines == Cell_Lines::Joined) {
        Html row = "<tr>";
        for (const Row_Cell& cell : cells) row += Cell(cell.Content, cell.Open);
        Write_Line(row + "</tr>", level);
        return;
    }
    Write_Line("<tr>", level);
    for (const Row_Cell& cell : cells) {
        // One puts each cell on its own line at level+1. Three delegates to Write_Cell, whose
        // content then lands at level+2.
        if (lines == Cell_Lines::One) Write_Line(Cell(cell.Content, cell.Open), level + 1);
        else Write_Cell(cell.Content, level + 1, cell.Open);
    }
    Write_Line("</tr>", level);
}

void Write_Row(const std::vector<Html>& contents, int level, Cell_Lines lines, const Html& open) {
    std::vector<Row_Cell> cells;
    cells.reserve(contents.size());
    // The shared opening tag is paired with each content in order. An empty vector still writes
    // the row tags with no cells between them.
    for (const Html& content : contents) cells.push_back({open, content});
    Write_Row(cells, level, lines);
}

namespace {

Html Number(int value) { return Escaped(std::to_string(value)); }

// An empty class gives no attribute at all rather than class="".
Html Class_Attribute(const Html& klass) { return klass.Empty() ? Html() : " class=\"" + klass + "\""; }

}  // namespace

Html Text_Input(const Field& name, std::optional<std::string_view> value, int size, const Input_Look& look) {
    // The value is built once so that Value_At can place it at any of three points. A missing
    // optional gives no attribute, while an empty string gives value="".
    Html value_attribute = value ? " value=\"" + Escaped(*value) + "\"" : Html();
    Html input = "<input" + Class_Attribute(look.Class) + " type=" + look.Type + " name=\"" + Escaped(name.Name()) + "\"";
    if (look.Value_At == Value_Place::After_Name) input += value_attribute;
    // Size and maxlength are written only when positive. For example, size 20, Max_Length 40 and
    // After_Length give `<input class="text" type=text name="X" size=20 maxlength=40 value="v">`.
    if (size > 0) input += " size=" + Number(size);
    if (look.Max_Length > 0) input += " maxlength=" + Number(look.Max_Length);
    if (look.Value_At == Value_Place::After_Length) input += value_attribute;
    // The tail follows the length attributes and precedes the value only when Value_At is Last.
    input += look.Tail;
    if (look.Value_At == Value_Place::Last) input += value_attribute;
    return input + ">";
}

void Write_Labelled_Input(std::string_view label, const Field& name, std::string_view value, int size, int max,
                          bool read_only, int level) {
    // The empty Class drops the class attribute, and read_only becomes a " readonly" tail.
    Html input = Text_Input(name, value, size,
                            {.Max_Length = max, .Class = {}, .Value_At = Value_Place::After_Length,
                             .Tail = read_only ? Html(" readonly") : Html()});
    // Only the two cells are written, both on one line; the caller supplies the surrounding row
    // tags.
    Write_Line(Cell(Escaped(label), "<td>") + Cell(input, "<td>"), level);
}

Html Option(std::string_view value, std::string_view caption, bool selected, const Option_Look& look) {
    // Padded puts one blank on each side of the caption: `<option value="a"> Caption </option>`.
    Html blank = look.Padded ? Html(" ") : Html();
    return "<option value=\"" + Escaped(value) + "\"" + (selected ? look.Selected : Html()) + ">" + blank +
           Escaped(caption) + blank + "</option>";
}

Html Select_Open(const Field& name, const Html& tail) {
    return "<select name=\"" + Escaped(name.Name()) + "\"" + tail + ">";
}

Html Options(const std::vector<List_Choice>& choices, std::string_view chosen, const Option_Look& look) {
    Html options;
    // Every choice whose value equals chosen is marked, so duplicate values mark several and no
    // match marks none.
    for (const List_Choice& choice : choices) options += Option(choice.Value, choice.Caption, choice.Value == chosen, look);
    return options;
}

Html Select(const Field& name, const std::vector<List_Choice>& choices, std::string_view chosen, const Option_Look& look) {
    return Select_Open(name) + Options(choices, chosen, look) + "</select>";
}

void Write_Options(const std::vector<List_Choice>& choices, std::string_view chosen, int level, const Option_Look& look) {
    // The selection is matched the same way as in Options, but each option gets a line of its own.
    for (const List_Choice& choice : choices) Write_Line(Option(choice.Value, choice.Caption, choice.Value == chosen, look), level);
}

namespace {

// "<textarea", the name attribute given, the size and the tail, ">".
Html Area_Open(const Html& name_attribute, int rows, int cols, const Html& tail) {
    // name_attribute carries its own leading blank and is empty for the shown areas, which then
    // have no name.
    Html area = "<textarea" + name_attribute;
    // Rows and cols are written only when positive, as in Text_Input.
    if (rows > 0) area += " rows=" + Number(rows);
    if (cols > 0) area += " cols=" + Number(cols);
    return area + tail + ">";
}

Html Area_Text(std::string_view text, const Area_Look& look) {
    // The closing tag is included, so this only pairs with an opening tag from Area_Open.
    return (look.Line_End_First ? Html("\n") : Html()) + Escaped(text) + "</textarea>";
}

}  // namespace

Html Text_Area_Open(const Field& name, int rows, int cols, const Html& tail) {
    return Area_Open(" name=\"" + Escaped(name.Name()) + "\"", rows, cols, tail);
}

Html Text_Area(const Field& name, std::string_view text, int rows, int cols, const Area_Look& look) {
    // look.Tail goes into the opening tag, while Line_End_First affects only the text that
    // follows.
    return Text_Area_Open(name, rows, cols, look.Tail) + Area_Text(text, look);
}

Html Shown_Text_Area(std::string_view text, int rows, int cols, const Area_Look& look) {
    return Shown_Text_Area_Open(rows, cols, look.Tail) + Area_Text(text, look);
}

Html Shown_Text_Area_Open(int rows, int cols, const Html& tail) { return Area_Open({}, rows, cols, tail); }

namespace {

// A check box or a radio button: the type, the name escaped and the value as given.
Html Choice_Input(const Html& type, const Field& name, const Html& value, bool checked, const Box_Look& look) {
    // With Quoted_Type the type reads type="checkbox"; otherwise it is type=checkbox.
    Html type_attribute = look.Quoted_Type ? " type=\"" + type + "\"" : " type=" + type;
    // The value is written unescaped, so each caller passes Html. The tail comes after the checked
    // mark.
    return "<input" + Class_Attribute(look.Class) + type_attribute + " name=\"" + Escaped(name.Name()) + "\" value=\"" +
           value + "\"" + (checked ? look.Checked : Html()) + look.Tail + ">";
}

}  // namespace

Html Check_Box(const Field& name, bool checked, const Box_Look& look) {
    // look.Value is already Html and goes in as given. The default "YES" is what Ticked tests for.
    return Choice_Input("checkbox", name, look.Value, checked, look);
}

Html Radio_Button(const Field& name, std::string_view value, bool checked, const Box_Look& look) {
    // The radio value arrives as plain text, so it is escaped here before Choice_Input writes it
    // unescaped.
    return Choice_Input("radio", name, Escaped(value), checked, look);
}

Html Form_Open(std::string_view action, const Form_Look& look) {
    Html form = "<form";
    if (!look.Name.Empty()) form += " name=\"" + look.Name + "\"";
    Html method = look.Quoted_Method ? Html(" method=\"post\"") : Html(" method=post");
    Html address = " action=\"" + Escaped(action) + "\"";
    // The default is `<form action="x.cgi" method=post>`; Method_First with Quoted_Method gives
    // `<form method="post" action="x.cgi">`.
    form += look.Method_First ? method + address : address + method;
    // The target is written with no added quotes, so the caller includes any it needs.
    if (!look.Target.Empty()) form += " target=" + look.Target;
    return form + ">";
}

void Write_Empty_Row(const Html& text, int columns, int level, const Empty_Row_Look& look) {
    // The default cell spans the given columns: 5 gives `<td class="data" colspan=5>`. A custom
    // Open ignores columns.
    Html open = look.Open.Empty() ? "<td class=\"data\" colspan=" + Number(columns) + ">" : look.Open;
    Write_Row(std::vector<Row_Cell>{{open, text}}, level, look.Lines);
}

void Write_Heads(const std::vector<Html>& heads, int level, Cell_Lines lines, const Html& open) {
    if (lines == Cell_Lines::Joined) {
        Html row = "<tr>";
        // Each head is closed with "</th>", so the open argument must be a th tag.
        for (const Html& head : heads) row += open + head + "</th>";
        Write_Line(row + "</tr>", level);
        return;
    }
    Write_Line("<tr>", level);
    for (const Html& head : heads) {
        if (lines == Cell_Lines::One) {
            Write_Line(open + head + "</th>", level + 1);
            continue;
        }
        Write_Line(open, level + 1);
        Write_Line(head, level + 2);
        Write_Line("</th>", level + 1);
    }
    Write_Line("</tr>", level);
}

namespace {

// The session pair comes right after the opening tag, then the hidden fields in order, then the
// button, all at level+1.
void Write_Form(std::string_view action, const std::vector<Hidden_Field>& fields, const Html& button, int level,
                const Form_Look& look = {}, bool with_pair = true) {
    Write_Line(Form_Open(action, look), level);
    if (with_pair) Write_Admin_Pair_Fields(level + 1);
    for (const Hidden_Field& field : fields) Write_Line(Hidden_Input(field.Name, field.Value), level + 1);
    Write_Line(button, level + 1);
    Write_Line("</form>", level);
}

}  // namespace

void Write_Back_Form(std::string_view action, const std::vector<Hidden_Field>& fields, const Field& button,
                     const Html& label, const Form_Look& look) {
    // The rule and the form are always written at level 15, whatever the surrounding page.
    Write_Line("<p> <hr> </p>", 15);
    Write_Form(action, fields, Submit_Button(button, label), 15, look);
}

void Write_Step_Form(std::string_view step, const Field& button, const Html& label, bool blanks) {
    Write_Line("<p> <hr> </p>", 15);
    Html submit = Submit_Button(button, label);
    // This posts to kivo00.cgi without the session pair, carrying the step as the hidden STEP
    // field; blanks chooses "<p> x </p>" or "<p>x</p>".
    Write_Form("kivo00.cgi", {{"STEP", std::string(step)}}, blanks ? "<p> " + submit + " </p>" : "<p>" + submit + "</p>", 15,
               {}, false);
}

void Write_Details_Form_End(const Details_Form_End& end, const std::optional<Hidden_Field>& record) {
    // No opening tag is written here. The fields sit at 16 and "</form>" at 15 to match an opening
    // the caller wrote at 15.
    Write_Admin_Pair_Fields(16);
    Write_Line(Hidden_Input(end.Flag, "YES"), 16);
    if (record) Write_Line(Hidden_Input(record->Name, record->Value), 16);
    // With a record this is an edit and posts Store_Op; without one it is an add and posts Add_Op.
    Write_Line(Hidden_Input("STORE_OP", record ? end.Store_Op : end.Add_Op), 16);
    // The edit button is named after Store_Op through Field::Built, so that name is escaped as a
    // built name.
    Html button = record ? Submit_Button(Field::Built(end.Store_Op), " Store details ") : Submit_Button(end.Add_Button, " Add ");
    Write_Line(end.Button_Paragraph ? "<p>" + button + "</p>" : button, 16);
    Write_Line("</form>", 15);
}

void Write_Confirmation_Forms(std::string_view action, const std::vector<Hidden_Field>& fields,
                              const Field& yes_button, std::string_view cancel_action,
                              const std::vector<Hidden_Field>& cancel_fields, const Confirmation_Look& look) {
    // The nesting runs table at 15, row at 16, cells at 17, and each form at 18 with its fields at
    // 19.
    Write_Line(look.Table, 15);
    Write_Line("<tr>", 16);
    Write_Line(look.Yes_Cell, 17);
    // Only the Yes form gets the target, while With_Pair governs both forms alike.
    Write_Form(action, fields, Submit_Button(yes_button, look.Yes_Label), 18, {.Target = look.Yes_Target}, look.With_Pair);
    Write_Line("</td>", 17);
    Write_Line(look.Cancel_Cell, 17);
    Write_Form(cancel_action, cancel_fields, Submit_Button(look.Cancel_Button, look.Cancel_Label), 18, {},
               look.With_Pair);
    Write_Line("</td>", 17);
    Write_Line("</tr>", 16);
    Write_Line(look.Closing, 15);
}

}  // namespace kivo
