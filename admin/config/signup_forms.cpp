// The pieces that every section of the sign-up options page draws alike.
#include "admin_access.h"
#include "kivo/database.h"
#include "kivo/exclusive_statement.h"
#include "kivo/output.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"
#include "signup_options.h"

namespace kivo {

// Empty until a store action or a refusal sets it; the store actions stop before writing anything
// while it holds text, and the settings form of the section whose Op matched shows it in red.
Html Action_Message;

// Assigns rather than appends, so a later refusal in the same request replaces an earlier one;
// only the value is escaped, while the text is markup as given.
void Refuse_With(const Html& text, std::string_view value) { Action_Message = text + Escaped(value); }

// With table_in_use false this gives just the two-argument message; with it true, the cause
// follows the value after ": ".
void Refuse_With(const Html& text, std::string_view value, bool table_in_use) {
    Refuse_With(text, value);
    if (table_in_use) Action_Message += ": " + Html(Table_In_Use_Cause);
}

// Replaces the whole message, so no typed value is shown in either case.
void Refuse_Shape_Change(bool table_in_use) {
    Action_Message = table_in_use ? "Can't change the tables: " + Html(Table_In_Use_Cause) : Invalid_Value;
}

// The anchor comes before the fieldset so that the address from Section_Action, which ends in "#"
// and this anchor, scrolls to the section.
void Open_Section(std::string_view anchor, const Html& legend) {
    Write_Line("<a name=\"" + Escaped(anchor) + "\"></a>", 15);
    Write_Line("<fieldset>", 15);
    Write_Line("<legend> " + legend + " </legend>", 16);
}

void Close_Section() { Write_Line("</fieldset>", 15); }

namespace {

void Write_Action_Message() { Write_Line("<span class=\"redtext\">" + Action_Message + "</span>", 17); }

}  // namespace

// A failed read with an empty message writes no empty red span before the request is refused.
long long Read_Section_Or_Refuse(int slot, std::string_view statement) {
    if (Db_Query(slot, statement)) return Db_Row_Count(slot);
    if (!Action_Message.Empty()) Write_Action_Message();
    Refuse_Request();
}

// For example, "signup_bonus" gives "kivo07.cgi#signup_bonus"; the anchor is pasted unescaped.
std::string Section_Action(std::string_view anchor) { return "kivo07.cgi#" + std::string(anchor); }

void Write_Hidden_Fields(std::string_view op, int level) {
    Write_Line(Hidden_Input("Op", op), level);
    Write_Admin_Pair_Fields(level);
}

void Close_Settings_Form(std::string_view op, std::initializer_list<std::string_view> section_ops,
                         const Html& button_tail) {
    Write_Hidden_Fields(op, 17);
    bool ours = false;
    // True when any of the listed Ops matches, so the anticheating form also shows the message of
    // an add or remove in its four lists.
    for (std::string_view section_op : section_ops) ours = ours || Admin_Dispatch == section_op;
    if (ours && !Action_Message.Empty()) Write_Action_Message();
    Write_Line("<p>" + Submit_Button("STORE_SETTINGS", " Store settings ") + "</p>" + button_tail, 17);
    Write_Line("</form>", 16);
}

void Write_Small_Forms(std::string_view anchor, const Small_Form& left, const Small_Form& right,
                       const Html& closing) {
    Write_Line("<table class=\"data\" width=100%>", 16);
    Write_Line("<tr>", 17);
    // Both forms post to the same anchor; each one opens before its cell and closes after its
    // hidden fields.
    for (const Small_Form* form : {&left, &right}) {
        Write_Line(Form_Open(Section_Action(anchor)), 19);
        Write_Line("<td class=\"data\" width=50%>", 18);
        Write_Line("<nobr>" + form->Text + " " +
                       Text_Input(Field::Built(form->Input), "", form->Size, {.Max_Length = form->Max_Length}) +
                       form->After + " " +
                       Submit_Button(Field::Built(form->Button), Escaped(form->Caption), Button_Size::Small) + "</nobr>",
                   20);
        Write_Line("</td>", 18);
        Write_Hidden_Fields(form->Op, 20);
        Write_Line("</form>", 19);
    }
    Write_Line("</tr>", 17);
    // The default closing ends the table opened above and adds a break.
    Write_Line(closing, 16);
}

}  // namespace kivo
