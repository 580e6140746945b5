/*
 * Writes kivo14's payout pages: the management view and the create and delete pages for mass
 * paying files. Write_Payouts_View stacks the list of requests, the move form and the list of
 * files. Each list reads slot 1, and when the query fails or returns no rows it writes a single
 * notice row instead. The forms post back with Op MANAGE_PAYOUTS and a flag field. kivo14 acts on
 * that flag and then writes this view again, so Finances_Message tells the result under the file
 * list. Database text is escaped before it is written.
 */
#include "admin_access.h"
#include "admin_forms.h"
#include "finances_html.h"
#include "finances_views.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/shown_amount.h"
#include "kivo/text.h"

namespace kivo {

namespace {


// The one row of a list without rows.
const Empty_Row_Look Empty_List{.Open = "<td class=\"data\" style=\"margin:0;width:100%\">", .Lines = Cell_Lines::Three};

void Write_Requests() {
    Write_Line("<fieldset>", 15);
    Write_Line("<legend> Requested payouts </legend>", 16);
    Scroll_Box_Open("ID / User / Value / Date / Payout type / Mass File / Status");
    // any is false both on a failed query and on no rows. The loop tests it, so a failed query
    // writes no rows.
    bool any = Db_Query(1, "SELECT ID,User,Amount,Date,Payout_Type,Mass_File,Status FROM KIVO_Requested_Payouts ORDER BY "
                           "ID") &&
               Db_Row_Count(1) > 0;
    for (long long row = 0; any && row < Db_Row_Count(1); ++row) {
        Write_Line("<tr>", 21);
        for (int column : {0, 1}) Write_Cell(Escaped(Db_Field(1, row, column)), 22, "<td class=\"data\" style=\"margin:0;text-align:left\">");
        const Html plain = "<td class=\"data\" style=\"margin:0\">";
        // Column 2 is the amount, formatted by Shown_Amount and then escaped.
        Write_Cell("<nobr><b>$ " + Escaped(Shown_Amount(Db_Field(1, row, 2))) + "</b></nobr>", 22, plain);
        for (int column : {3, 4, 5}) Write_Cell(Escaped(Db_Field(1, row, column)), 22, plain);
        // Only a status of "1" reads Processed. Any other value shows as Unprocessed.
        Write_Cell(Db_Field(1, row, 6) == "1" ? Html("<font color=green>Processed</font>") : Html("Unprocessed"), 22, plain);
        Write_Line("</tr>", 21);
    }
    if (!any) Write_Empty_Row("There is no requested payouts.", 1, 21, Empty_List);
    Scroll_Box_Close();
}

void Write_Move_Form() {
    Write_Line("<table style=\"background:#FFDABB\">", 16);
    Write_Line(Form_Open("kivo14.cgi"), 17);
    Write_Admin_Pair_Fields(18);
    Write_Line(Hidden_Input("Op", "MANAGE_PAYOUTS"), 18);
    Write_Line(Hidden_Input("MOVE_PAYOUT", "YES"), 18);
    Write_Line("<tr>", 18);
    Html choice;
    // Processed files are left out of the choice because Move_Payout refuses them as targets. With
    // no files at all the select is disabled, and a browser sends nothing for a disabled control.
    bool files = Db_Query(1, "SELECT Name,Processed FROM KIVO_Payout_Mass_Files ORDER BY Name") && Db_Row_Count(1) > 0;
    if (!files) {
        choice = Select_Open("MASS_FILE", " disabled");
    } else {
        choice = Select_Open("MASS_FILE");
        for (long long row = 0; row < Db_Row_Count(1); ++row)
            if (Db_Field(1, row, 1) != "1") choice += Option(Db_Field(1, row, 0), Db_Field(1, row, 0), false);
    }
    // Select_Open opens the list and this line closes it with </select>. The form's hidden
    // MOVE_PAYOUT field makes kivo14 call Move_Payout.
    Write_Cell("<nobr>Move the unprocessed payout " + Text_Input("PAYOUT_ID", std::nullopt, 8) + " to " + choice +
                   "</select> " + Submit_Button("MOVE_PAYOUT", "Move", Button_Size::Small) + "</nobr>",
         19, "<td class=\"td1\">");
    Write_Line("</tr>", 18);
    Write_Line("</form>", 17);
    Write_Line("</table>", 16);
    Write_Line("</fieldset><br>", 15);
}

void Write_Files() {
    Write_Line("<fieldset>", 15);
    Write_Line("<a name=\"mass_files\"></a>", 16);
    Write_Line("<legend> Mass paying files </legend>", 16);
    Scroll_Box_Open("Name / Currency / Date / Fixed fee / Percent fee / Status / Del");
    // The query's order is Name, Currency, Date, Processed, Fixed_Fee, Percent_Fee. So index 3 is
    // the status and indexes 4 and 5 are the fees, shown in a different order.
    bool any = Db_Query(1, "SELECT Name,Currency,Date,Processed,Fixed_Fee,Percent_Fee FROM KIVO_Payout_Mass_Files "
                           "ORDER BY Name") &&
               Db_Row_Count(1) > 0;
    const Html plain = "<td class=\"data\" style=\"margin:0\">";
    for (long long row = 0; any && row < Db_Row_Count(1); ++row) {
        std::string name = Db_Field(1, row, 0);
        Write_Line("<tr>", 21);
        for (int column : {0, 1, 2}) Write_Cell(Escaped(Db_Field(1, row, column)), 22, plain);
        Write_Cell("<nobr>$ " + Escaped(Shown_Amount(Db_Field(1, row, 4))) + "</nobr>", 22, plain);
        Write_Cell("<nobr>" + Escaped(Db_Field(1, row, 5)) + "%</nobr>", 22, plain);
        Write_Cell(Db_Field(1, row, 3) == "1" ? Html("<font color=green>Processed</font>") : Html("Unprocessed"), 22, plain);
        // The link opens the confirmation page, not the deletion. It appears for processed files
        // too, and there Delete_Mass_File refuses and Deletion_Refused says why.
        Write_Cell(Picture_Link(Admin_Url("kivo14.cgi").With_Op("DEL_MASS_FILE").With("MASS_FILE_NAME", name), "del.jpg",
                          "Delete this mass paying file."),
             22, "<td class=\"data\" style=\"margin:0;width:1%\">");
        Write_Line("</tr>", 21);
    }
    if (!any) Write_Empty_Row("There is no mass paying files.", 1, 21, Empty_List);
    Scroll_Box_Close();
    // The message shows only when the request carried one of the three actions that set it here.
    if ((Ticked("CREATE_MASS_PAYING_FILE") || Ticked("DEL_MASS_FILE") ||
         Cgi_Var("Op") == "DOWNLOAD_MASS_PAYING_FILE") &&
        !Finances_Message.Empty())
        Write_Line("<p class=\"redtext\"> " + Finances_Message + " </p>", 16);
    Write_Line("<table style=\"background:#FFDABB\">", 16);
    Write_Line("<tr>", 17);
    Write_Cell(Hint_Link(Admin_Url("kivo14.cgi").With_Op("CREATE_MASS_PAYING_FILE"), "Create a mass paying file.",
                   "<nobr>Create a mass paying file</nobr>"),
         18, "<td class=\"td1\">");
    Write_Line("</tr>", 17);
    Write_Line("</table>", 16);
    Write_Line("<table style=\"background:#FFDABB\">", 16);
    // The anchor brings the browser back to this section. A successful download answers with the
    // file, so no page follows.
    Write_Line(Form_Open("kivo14.cgi#mass_files"), 17);
    Write_Admin_Pair_Fields(18);
    Write_Line(Hidden_Input("Op", "DOWNLOAD_MASS_PAYING_FILE"), 18);
    Write_Line("<tr>", 18);
    // The 16-character limit matches the one on the creation form's name.
    Write_Cell("<nobr>Download the mass paying file " + Text_Input("MASS_PAYING_FILE", std::nullopt, 10, {.Max_Length = 16}) +
         " " + Submit_Button("DOWNLOAD_FILE", "Go", Button_Size::Small) + " </nobr>",
         19, "<td class=\"td1\">");
    Write_Line("</tr>", 18);
    Write_Line("</form>", 17);
    Write_Line("</table>", 16);
    Write_Line("</fieldset><br>", 15);
}

}  // namespace

// Writes the three parts in order and then the link back.
void Write_Payouts_View() {
    Write_Line("<h3>Manage payouts</h3>", 15);
    Write_Requests();
    Write_Move_Form();
    Write_Files();
    Write_Back_To_Main();
}

// The form posts the creation flag with Op MANAGE_PAYOUTS, so kivo14 creates the file and then
// shows the lists. The currency field starts at USD.
void Write_Mass_File_Form() {
    Write_Line("<h3>Create a mass paying file</h3>", 15);
    Write_Line(Form_Open("kivo14.cgi#mass_files"), 15);
    Write_Admin_Pair_Fields(16);
    Write_Line(Hidden_Input("Op", "MANAGE_PAYOUTS"), 16);
    Write_Line(Hidden_Input("CREATE_MASS_PAYING_FILE", "YES"), 16);
    Write_Line("<table width=80%>", 16);
    Write_Line("<tr>", 17);
    Write_Cell("Name: " + Text_Input("NAME", std::nullopt, 12, {.Max_Length = 16}), 18, "<td width=25%>");
    Write_Cell("Currency: " + Text_Input("CURRENCY", "USD", 12, {.Max_Length = 16, .Value_At = Value_Place::After_Length}),
         18, "<td width=25%>");
    Write_Fee_Cells(18);
    Write_Line("</tr>", 17);
    Write_Line("</table><br>", 16);
    Write_Line(Submit_Button("ADD_MASS_FILE", "Add"), 16);
    Write_Line("</form>", 15);
    Write_Back_To_Main("kivo14.cgi#mass_files", "MANAGE_PAYOUTS");
}

// Only the confirming form carries DEL_MASS_FILE and the name. The other form sends just Op
// MANAGE_PAYOUTS, so declining only shows the lists again.
void Write_Mass_File_Deletion(const std::string& name) {
    Write_Line("<h3>Are you sure you want to delete the mass paying file <em>" + Escaped(name) + "</em>?</h3>", 15);
    Write_Confirmation_Forms("kivo14.cgi#mass_files",
                             {{"Op", "MANAGE_PAYOUTS"}, {"DEL_MASS_FILE", "YES"}, {"MASS_FILE_NAME", name}},
                             "DEL_OPERATION", "kivo14.cgi#mass_files", {{"Op", "MANAGE_PAYOUTS"}});
}

}  // namespace kivo
