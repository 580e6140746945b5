#include "admin_forms.h"

#include "admin_access.h"
#include "kivo/output.h"
#include "kivo/request.h"

namespace kivo {

bool Ticked(const Field& box) { return Cgi_Var(std::string(box.Name())) == "YES"; }

Html Cell(const Html& content, const Html& open) { return open + content + "</td>"; }

void Write_Cell(const Html& content, int level, const Html& open) {
    Write_Line(open, level);
    Write_Line(content, level + 1);
    Write_Line("</td>", level);
}

namespace {

Html Number(int value) { return Escaped(std::to_string(value)); }

Html Class_Attribute(const Html& klass) { return klass.Empty() ? Html() : " class=\"" + klass + "\""; }

}  // namespace

Html Text_Input(const Field& name, std::optional<std::string_view> value, int size, const Input_Look& look) {
    Html value_attribute = value ? " value=\"" + Escaped(*value) + "\"" : Html();
    Html input = "<input" + Class_Attribute(look.Class) + " type=" + look.Type + " name=\"" + Escaped(name.Name()) + "\"";
    if (look.Value_At == Value_Place::After_Name) input += value_attribute;
    if (size > 0) input += " size=" + Number(size);
    if (look.Max_Length > 0) input += " maxlength=" + Number(look.Max_Length);
    if (look.Value_At == Value_Place::After_Length) input += value_attribute;
    input += look.Tail;
    if (look.Value_At == Value_Place::Last) input += value_attribute;
    return input + ">";
}

Html Option(std::string_view value, std::string_view caption, bool selected, const Option_Look& look) {
    Html blank = look.Padded ? Html(" ") : Html();
    return "<option value=\"" + Escaped(value) + "\"" + (selected ? look.Selected : Html()) + ">" + blank +
           Escaped(caption) + blank + "</option>";
}

Html Check_Box(const Field& name, bool checked, const Box_Look& look) {
    return "<input" + Class_Attribute(look.Class) +
           (look.Quoted_Type ? Html(" type=\"checkbox\"") : Html(" type=checkbox")) + " name=\"" +
           Escaped(name.Name()) + "\" value=\"" + look.Value + "\"" + (checked ? look.Checked : Html()) + look.Tail + ">";
}

Html Form_Open(std::string_view action, const Form_Look& look) {
    Html form = "<form";
    if (!look.Name.Empty()) form += " name=\"" + look.Name + "\"";
    Html method = look.Quoted_Method ? Html(" method=\"post\"") : Html(" method=post");
    Html address = " action=\"" + Escaped(action) + "\"";
    form += look.Method_First ? method + address : address + method;
    if (!look.Target.Empty()) form += " target=" + look.Target;
    return form + ">";
}

void Write_Empty_Row(const Html& text, int columns, int level, const Empty_Row_Look& look) {
    Html open = look.Open.Empty() ? "<td class=\"data\" colspan=" + Number(columns) + ">" : look.Open;
    Write_Line("<tr>", level);
    if (look.Lines == Cell_Lines::One) Write_Line(Cell(text, open), level + 1);
    else Write_Cell(text, level + 1, open);
    Write_Line("</tr>", level);
}

void Write_Heads(const std::vector<Html>& heads, int level, Cell_Lines lines) {
    Write_Line("<tr>", level);
    for (const Html& head : heads) {
        if (lines == Cell_Lines::One) {
            Write_Line("<th class=\"data\">" + head + "</th>", level + 1);
            continue;
        }
        Write_Line("<th class=\"data\">", level + 1);
        Write_Line(head, level + 2);
        Write_Line("</th>", level + 1);
    }
    Write_Line("</tr>", level);
}

namespace {

void Write_Form(std::string_view action, const std::vector<Hidden_Field>& fields, const Html& button, int level) {
    Write_Line(Form_Open(action), level);
    Write_Admin_Pair_Fields(level + 1);
    for (const Hidden_Field& field : fields) Write_Line(Hidden_Input(field.Name, field.Value), level + 1);
    Write_Line(button, level + 1);
    Write_Line("</form>", level);
}

}  // namespace

void Write_Back_Form(std::string_view action, const std::vector<Hidden_Field>& fields, const Field& button,
                     const Html& label) {
    Write_Line("<p> <hr> </p>", 15);
    Write_Form(action, fields, Submit_Button(button, label), 15);
}

void Write_Confirmation_Forms(std::string_view action, const std::vector<Hidden_Field>& fields,
                              const Field& yes_button, std::string_view cancel_action,
                              const std::vector<Hidden_Field>& cancel_fields, const Confirmation_Look& look) {
    Write_Line(look.Table, 15);
    Write_Line("<tr>", 16);
    Write_Line(look.Yes_Cell, 17);
    Write_Form(action, fields, Submit_Button(yes_button, look.Yes_Label), 18);
    Write_Line("</td>", 17);
    Write_Line(look.Cancel_Cell, 17);
    Write_Form(cancel_action, cancel_fields, Submit_Button(look.Cancel_Button, look.Cancel_Label), 18);
    Write_Line("</td>", 17);
    Write_Line("</tr>", 16);
    Write_Line(look.Closing, 15);
}

}  // namespace kivo
