// The views of the page editor; names, locations and referrer texts are written escaped, page
// names in links URL-encoded, and a page's text goes into its text area byte for byte.
#include <cstdio>
#include <string>

#include "admin_access.h"
#include "admin_forms.h"
#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"
#include "page_editor.h"
#include "page_files.h"
#include "page_registry.h"

namespace kivo {

namespace {

// The PAGE pair is left out for an empty name, which is what the add link passes.
Url Page_Link(std::string_view op, const std::string& name) {
    Url link = Admin_Url("kivo11.cgi");
    link.With_Op(op);
    if (!name.empty()) link.With("PAGE", name);
    return link;
}

// A form to the page with the session pair.
void Open_Form(int level) {
    // Each form posts back to kivo11.cgi and carries the session pair as hidden fields.
    Write_Line(Form_Open("kivo11.cgi"), level);
    Write_Admin_Pair_Fields(level + 1);
}

// The four tables of the page info fieldset, empty for the add form and filled from the row for
// the edit form; a required page shows its name and rules read-only.
void Page_Info_Tables(const Page_Row& row, bool edit) {
    // Fields are disabled only in the edit form, and only for a row marked required.
    bool locked = edit && row.Required == "1";
    Html disabled = locked ? Html(" disabled") : Html();
    auto box = [&](const Field& name, bool checked, const Html& label) {
        return Check_Box(name, checked, {.Tail = disabled}) + label;
    };
    // The add form chooses no option.
    auto options = [&](const std::vector<List_Choice>& choices, const std::string& value) {
        return Options(choices, edit ? value : std::string(), {.Padded = true});
    };

    Write_Line("<table width=100%>", 17);
    Write_Line("<tr>", 18);
    Html name_field = "Name: " + Text_Input("PAGE_NAME", row.Name, 24, {.Max_Length = 32, .Tail = disabled});
    // Browsers do not submit disabled inputs, so this hidden copy still posts the locked page's
    // name.
    if (locked) name_field += Hidden_Input("PAGE_NAME", row.Name);
    Write_Cell(name_field, 19, "<td>");
    Write_Cell("Location: " + Text_Input("PAGE_LOCATION", row.Location, 48, {.Max_Length = 255}), 19, "<td>");
    Write_Line("</tr>", 18);
    Write_Line("</table><br>", 17);

    Write_Line("<table width=100%>", 17);
    Write_Line("<tr>", 18);
    Write_Cell("Login requirement: " + Select_Open("LOGIN_REQUIREMENT", " style=\"margin-top:4px\"" + disabled) +
                   options({{"0", "none"}, {"1", "user"}, {"2", "advertiser"}}, row.Login) + "</select>",
               19, "<td width=33%>");
    // Each box is checked when its stored value is "1". The referrer box is checked instead
    // whenever the row holds a referrer text.
    Write_Cell(box("TURING_NUMBER_REQUIREMENT", row.Turing == "1", " Require turing number."), 19, "<td width=33%>");
    Write_Cell(box("REFERRER_PAGE_REQUIREMENT", !row.Referrer.empty(), " Require page referrer:") + " " +
                   Text_Input("PAGE_REFERRER", row.Referrer, 16, {.Max_Length = 48, .Tail = disabled}),
               19, "<td width=33%>");
    Write_Line("</tr>", 18);
    Write_Line("</table><br>", 17);

    Write_Line("<table width=100%>", 17);
    Write_Line("<tr>", 18);
    Write_Cell(box("IP_BLOCKING_ACTIVATION", row.Ip == "1", " Activate I.P. blocking."), 19, "<td width=50%>");
    Write_Cell(box("DOMAIN_BLOCKING_ACTIVATION", row.Domain == "1", " Activate domain blocking."), 19, "<td width=50%>");
    Write_Line("</tr>", 18);
    Write_Line("</table><br>", 17);

    Write_Line("<table width=100%>", 17);
    Write_Line("<tr>", 18);
    // Country blocking is read from one stored code: "0" leaves the box unchecked, and "1" or "2"
    // checks it and chooses the select's option. The add form leaves both unset.
    Write_Cell(box("COUNTRY_BLOCKING_ACTIVATION", edit && row.Country != "0", " Activate country blocking by:") +
                   " " + Select_Open("COUNTRY_BLOCKING_TYPE", disabled) +
                   options({{"1", edit ? "I.P." : "I.P"}, {"2", "Two digit code"}}, row.Country) + "</select>",
               19, "<td width=50%>");
    Write_Cell(box("BROWSER_BLOCKING_ACTIVATION", row.Browser == "1", " Activate browser blocking."), 19, "<td width=50%>");
    Write_Line("</tr>", 18);
    Write_Line("</table><br>", 17);
}

void Back_To_List(const Field& name, const Html& value) { Write_Back_Form("kivo11.cgi", {}, name, value); }

// The page's text as it stands in its file, escaped, so every byte comes back when it is posted.
void Source_Fieldset(const Page_Row& row) {
    std::string text;
    // If the location gives no file path, or the file cannot be read, the text area is empty
    // instead of the page being refused.
    if (auto path = Page_File_Path(row.Location))
        if (auto read = Read_Page_File(*path)) text = *read;
    Write_Line("<fieldset>", 15);
    Write_Line("<legend> Page Source </legend>", 16);
    Open_Form(16);
    Write_Line(Hidden_Input("EDIT_SOURCE", "YES"), 17);
    Write_Line(Hidden_Input("PAGE", row.Name), 17);
    // The browser drops one line end right after the start tag: the text's own first one stays.
    Write_Line("<p>" + Text_Area_Open("PAGE_SOURCE", 10, 80), 17);
    // The text and the end tag after it are written at level 0, so no indent is added inside the
    // text area's value.
    Write_Text(Escaped(text), 0);
    Write_Line("</textarea><p><br>", 0);
    Write_Line(Submit_Button("SAVE_BACK", "Save and back"), 17);
    Write_Line("</form>", 16);
    Write_Line("</fieldset><br>", 15);
}

}  // namespace

void Draw_Page_List(const std::string& message) {
    Admin_Title_Bar("Edit pages", "</table><br>");
    Write_Line("<table class=\"data\">", 15);
    Write_Line("<tr>", 16);
    Write_Line("<td colspan=3>Pages at database:</td>", 17);
    Write_Line("</tr>", 16);
    Write_Line("<tr>", 16);
    Write_Line("<th class=\"data\">Name</th><th class=\"data\">Location</th><th class=\"data\">Operations</th>", 17);
    Write_Line("</tr>", 16);
    // Lists every registered page. Required is read only to decide whether a page gets a remove
    // link.
    Read_Or_Refuse(1, "SELECT Name,Location,Required FROM KIVO_Pages_Locations");
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        std::string name = Db_Field(1, row, 0);
        Write_Line("<tr>", 16);
        Write_Line(Cell(Escaped(name)), 17);
        Write_Line(Cell(Escaped(Db_Field(1, row, 1))), 17);
        Write_Line("<td class=\"data\">", 17);
        Write_Line(Picture_Link(Page_Link("EDIT_PAGE", name), "edit.jpg", "View/Edit page info and source."), 18);
        // Only pages not marked required get a remove link; required pages show "---" in its
        // place.
        if (Db_Field(1, row, 2) == "0")
            Write_Line(Picture_Link(Page_Link("DEL_PAGE", name), "del.jpg", "Remove this page from database."), 18);
        else
            Write_Line("---", 18);
        Write_Line("</td>", 17);
        Write_Line("</tr>", 16);
    }
    Write_Line("</table><br>", 15);
    // The message is written escaped, as text.
    if (!message.empty()) Write_Line("<p class=\"redtext\"> " + Escaped(message) + " </p>", 15);
    Write_Line("<table style=\"background:#FFDABB\">", 15);
    Write_Line("<tr>", 16);
    Write_Line("<td class=\"td1\">", 17);
    Write_Line(Hint_Link(Page_Link("ADD_A_PAGE", ""), "Add a page.", "Add a page"), 18);
    Write_Line("</td>", 17);
    Write_Line("</tr>", 16);
    Write_Line("</table><br>", 15);
    Admin_Back_Form();
}

void Draw_Add_Form() {
    Write_Line("<h3> Add a page: </h3>", 15);
    Write_Line("<fieldset>", 15);
    Write_Line("<legend> Page info </legend>", 16);
    Open_Form(16);
    Write_Line(Hidden_Input("ADD_PAGE", "YES"), 17);
    Page_Info_Tables(Page_Row{}, false);
    Write_Line(Submit_Button("ADD", "Add"), 17);
    Write_Line("</form>", 16);
    Write_Line("</fieldset><br>", 15);
    Back_To_List("BACK", "<< Back <<");
}

void Draw_Edit_Form(const std::string& page) {
    Write_Line("<h3> Edit <em>" + Escaped(page) + "</em> page </h3><br>", 15);
    // A page with no stored row still gets the form, drawn from an empty row.
    Page_Row row = Read_Page_Row(page).value_or(Page_Row{});
    Write_Line("<fieldset>", 15);
    Write_Line("<legend> Page info </legend>", 16);
    Open_Form(16);
    Write_Line(Hidden_Input("EDIT_PAGE", "YES"), 17);
    Write_Line(Hidden_Input("PAGE", page), 17);
    Page_Info_Tables(row, true);
    Write_Line(Submit_Button("STORE", "Store"), 17);
    Write_Line("</form>", 16);
    Write_Line("</fieldset><br>", 15);
    // The source part needs a stored row, because the row's location names the file to read.
    if (!row.Name.empty()) Source_Fieldset(row);
    Back_To_List("CANCEL_BACK", "Cancel and back");
}

void Draw_Remove_Confirmation(const std::string& page) {
    Write_Line("<h3> Are you sure you want to remove <em>" + Escaped(page) + "</em> from database? </h3>", 15);
    // Confirming posts DEL_PAGE=YES together with the page's name as PAGE.
    Write_Confirmation_Forms("kivo11.cgi", {{"DEL_PAGE", "YES"}, {"PAGE", page}}, "REMOVE", "kivo11.cgi", {},
                             {.Closing = "</table><br>"});
}

}  // namespace kivo
