/*
 * Writes the cash book part of the finances page. Each side gets a fieldset listing its movements
 * with confirm and delete links, then a launcher opens the cash report in its own window. The file
 * also writes the form to include a movement and the page that confirms a confirmation or
 * deletion. Links and forms go to kivo14.cgi with an Op or a ticked field that names the action
 * and side, such as CONFIRM_INFLOW_OPERATION. Finances_Message, set by a failed action, shows only
 * in the section whose include or delete field is ticked.
 */
#include "admin_access.h"
#include "admin_forms.h"
#include "finances_html.h"
#include "finances_views.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/text.h"

namespace kivo {

// Empty unless an action left a reason; Write_Movements decides where it appears.
Html Finances_Message;

namespace {

// An admin address to kivo14.cgi carrying the given Op; callers add the row's ID with With.
Url Link(std::string_view op) { return std::move(Admin_Url("kivo14.cgi").With_Op(op)); }

// Income values show two decimals: "5" as "5.00", "5.5" as "5.50".
std::string Two_Decimals(const std::string& value) {
    // Works on the text the query returns, already cut to at most two decimals by TRUNCATE, so
    // "5.55" comes back unchanged.
    std::size_t dot = value.find('.');
    if (dot == std::string::npos) return value + ".00";
    if (dot + 2 == value.size()) return value + "0";
    return value;
}


// One side of the book: rows in ID order with value, description, day, status and delete link,
// then that side's message and its action links.
void Write_Movements(bool inflow) {
    const char* table = inflow ? "KIVO_Cash_Inflow" : "KIVO_Cash_Outflow";
    const char* kind = inflow ? "INFLOW" : "OUTFLOW";
    Write_Line("<fieldset>", 15);
    Write_Line(inflow ? Html("<legend> Cash inflow </legend>") : Html("<legend> Cash outflow </legend>"), 16);
    Scroll_Box_Open("Value / Description / Date / Status / Del");
    // any is false both when the query fails and when the table is empty; either way the list
    // shows the empty row instead.
    bool any = Db_Query(1, std::string("SELECT TRUNCATE(Value,2),Description,Date,Confirmed,ID FROM ") + table +
                               " ORDER BY ID") &&
               Db_Row_Count(1) > 0;
    for (long long row = 0; any && row < Db_Row_Count(1); ++row) {
        std::string value = Db_Field(1, row, 0), id = Db_Field(1, row, 4);
        Write_Line("<tr>", 21);
        // Only inflow values are padded to two decimals and left-aligned; outflow values show as
        // the database gives them.
        Write_Cell("<nobr><b>$ " + Escaped(inflow ? Two_Decimals(value) : value) + "</b></nobr>", 22,
             inflow ? Html("<td class=\"data\" style=\"margin:0;width:1%;text-align:left\">")
                    : Html("<td class=\"data\" style=\"margin:0;width:1%\">"));
        Write_Cell(Escaped(Db_Field(1, row, 1)), 22, "<td class=\"data\" style=\"margin:0;width:96%\">");
        Write_Cell("<nobr>" + Escaped(Db_Field(1, row, 2)) + "</nobr>", 22, "<td class=\"data\" style=\"margin:0;width:1%\">");
        // An unconfirmed row gets a small link to CONFIRM_INFLOW_OPERATION or
        // CONFIRM_OUTFLOW_OPERATION with its ID; a confirmed one offers nothing.
        Write_Cell(Db_Field(1, row, 3) == "1"
                 ? Html("<nobr><font color=green>Confirmed</font></nobr>")
                 : "<nobr>Not confirmed</nobr><br>( " +
                       Hint_Link(Link(std::string("CONFIRM_") + kind + "_OPERATION").With("ID", id), "Confirm operation.",
                                 "Confirm", {.Style = "font-size:10px"}) +
                       " )",
             22, "<td class=\"data\" style=\"margin:0;width:1%\">");
        Write_Cell(Picture_Link(Link(std::string("DEL_") + kind + "_OPERATION").With("ID", id), "del.jpg",
                          "Remove this operation."),
             22, "<td class=\"data\" style=\"margin:0;width:1%\">");
        Write_Line("</tr>", 21);
    }
    if (!any)
        Write_Empty_Row(inflow ? Html("There is no iflow activities.") : Html("There is no outflow activities."), 1, 21,
                        {.Open = "<td class=\"data\" style=\"margin:0;width:100%\">", .Lines = Cell_Lines::Three});
    Scroll_Box_Close();
    // The message appears here only when this side's include or delete field was ticked, so a
    // failure on one side is not shown under the other.
    if ((Ticked(Field::Built(std::string("INCLUDE_") + kind + "_OPERATION")) ||
         Ticked(Field::Built(std::string("DEL_") + kind + "_OPERATION"))) &&
        !Finances_Message.Empty())
        Write_Line("<p class=\"redtext\"> " + Finances_Message + " </p>", 16);
    Write_Line("<table style=\"background:#FFDABB\">", 16);
    Write_Line("<tr>", 17);
    // Only the outflow side links to payout management, so its two cells split the row in halves.
    if (inflow) {
        Write_Cell(Hint_Link(Link("ADD_A_INFLOW_OPERATION"), "Iclude an inflow activity.", "Include an activity"),
             18, "<td class=\"td1\">");
    } else {
        Write_Cell(Hint_Link(Link("ADD_A_OUTFLOW_OPERATION"), "Include an outflow activity.", "Include an activity"),
             18, "<td class=\"td1\" width=50%>");
        Write_Cell(Hint_Link(Link("MANAGE_PAYOUTS"), "Manage affiliates payouts.", "Manage payouts"),
             18, "<td class=\"td1\" width=50%>");
    }
    Write_Line("</tr>", 17);
    Write_Line("</table><br>", 16);
    Write_Line("</fieldset><br>", 15);
}

void Write_Report_Launcher() {
    Write_Line("<fieldset>", 15);
    Write_Line("<legend> Cash report </legend>", 16);
    Write_Line(Form_Open("kivo14.cgi", {.Name = "CASH_REPORT"}), 16);
    Write_Admin_Pair_Fields(17);
    Write_Line(Hidden_Input("Op", "SHOW_CASH_REPORT"), 17);
    std::string from, to;
    // The default period runs from one month before today to today, as the database computes it;
    // if that query fails both boxes start empty.
    if (Db_Query(1, "SELECT ADDDATE(CURDATE(),INTERVAL -1 MONTH),CURDATE()") && Db_Row_Count(1) > 0) {
        from = Db_Field(1, 0, 0);
        to = Db_Field(1, 0, 1);
    }
    Input_Look day{.Max_Length = 10, .Value_At = Value_Place::After_Length};
    Write_Line("Show cash report from " + Text_Input("REPORT_FROM", from, 10, day) + " to " +
                   Text_Input("REPORT_TO", to, 10, day) + ".",
               17);
    // The typed days are URL-encoded by the script, so that they add no variable to the address.
    Write_Line(Script_Button("VIEW_CASH_REPORT", "Go",
                             "window.open('" + Escaped(Admin_Url("kivo14.cgi").Address()) +
                                 "&amp;Op=SHOW_CASH_REPORT&amp;REPORT_FROM='+encodeURIComponent(this.form.REPORT_FROM.value)+"
                                 "'&amp;REPORT_TO='+encodeURIComponent(this.form.REPORT_TO.value),'CASH_REPORT','width=640,"
                                 "height=480,scrollbars=yes,location=no,menubar=no,resizable=no,status=no,toolbar=no,"
                                 "titlebar=no');return false;"),
               17);
    Write_Line("</form>", 16);
    Write_Line("</fieldset><br>", 15);
}

}  // namespace

// The page's order: inflow list, outflow list, report launcher, back form.
void Write_Cash_Book_View() {
    Admin_Title_Bar("Finances");
    Write_Movements(true);
    Write_Movements(false);
    Write_Report_Launcher();
    Admin_Back_Form();
}

void Write_Back_To_Main(const std::string& action, const std::string& op) {
    // An empty op sends no Op field, which returns to the main view.
    Write_Back_Form(action, op.empty() ? std::vector<Hidden_Field>{} : std::vector<Hidden_Field>{{"Op", op}});
}

void Write_Include_Form(bool inflow) {
    Write_Line(inflow ? Html("<h3>Include a inflow activity</h3><br>") : Html("<h3>Include a ouflow activity</h3><br>"), 15);
    Write_Line(Form_Open("kivo14.cgi"), 15);
    Write_Admin_Pair_Fields(16);
    // The hidden INCLUDE_INFLOW_OPERATION or INCLUDE_OUTFLOW_OPERATION field set to YES names the
    // side to add to; Write_Movements checks the same field before showing the message.
    Write_Line(Hidden_Input(inflow ? Field("INCLUDE_INFLOW_OPERATION") : Field("INCLUDE_OUTFLOW_OPERATION"), "YES"), 16);
    std::string today;
    // The day box starts at the database's today, or empty if that query fails.
    if (Db_Query(1, "SELECT CURDATE()") && Db_Row_Count(1) > 0) today = Db_Field(1, 0, 0);
    Write_Line("<table width=80%>", 16);
    Write_Line("<tr>", 17);
    Write_Cell("Amount($): " + Text_Input("AMOUNT", std::nullopt, 6), 18, "<td width=25%>");
    Write_Fee_Cells(18);
    Write_Cell("Date(YEAR-MM-DD): " + Text_Input("DATE", today, 10, {.Value_At = Value_Place::After_Length}), 18,
               "<td width=25%>");
    Write_Line("</tr>", 17);
    Write_Line("</table><br>", 16);
    Write_Line("Description: " + Text_Input("DESCRIPTION", std::nullopt, 24, {.Max_Length = 32}), 16);
    Write_Line(Submit_Button("ADD_OPERATION", "Add"), 16);
    Write_Line("</form>", 15);
    Write_Back_To_Main();
}

void Write_Movement_Confirmation(const std::string& op) {
    // An op starting with DEL_ asks about a deletion; any other op is treated as a confirmation.
    bool deleting = op.rfind("DEL_", 0) == 0;
    Write_Line(deleting ? Html("<h3>Are you sure you want to delete this activity?</h3>")
                        : Html("<h3>Are you sure you want to confirm this operation?</h3>"),
               15);
    // The op goes back as a YES field together with the request's ID, so the next request carries
    // the same action for the same row.
    Write_Confirmation_Forms("kivo14.cgi", {{Field::Built(op), "YES"}, {"ID", Cgi_Var("ID")}},
                             deleting ? Field("DEL_OPERATION") : Field("CONFIRM_OPERATION"), "kivo14.cgi");
}

}  // namespace kivo
