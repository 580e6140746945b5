#include "admin_forms.h"

#include "admin_access.h"
#include "kivo/output.h"

namespace kivo {

namespace {

void Write_Form(std::string_view action, const std::vector<Hidden_Field>& fields, const Html& button, int level) {
    Write_Line("<form action=\"" + Escaped(action) + "\" method=post>", level);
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
