// The add and view/edit form of a campaign, drawn from the kind's table of form items.
#include "campaign_blocks.h"

#include "admin_access.h"
#include "admin_forms.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/program_addresses.h"
#include "kivo/request.h"
#include "kivo/settings.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"

namespace kivo {

namespace {

using Row = std::map<std::string, std::string>;

// The campaign's row by column name; empty when no campaign has the name. A row that cannot be
// read refuses the form, never shown empty to be stored so.
Row Read_Campaign(const Campaign_Page& page, const std::string& name) {
    Row row;
    if (Read_Or_Refuse(1, "SELECT * FROM " + page.Kind.Table + " WHERE Name=" + Sql_Quote(name)) != 1) return row;
    for (long long column = 0; column < Db_Field_Count(1); ++column)
        row[Db_Field_Name(1, column)] = Db_Field(1, 0, column);
    return row;
}

std::string Value_Of(const Row& row, const std::string& column) {
    auto found = row.find(column);
    return found == row.end() ? std::string() : found->second;
}

// The form's boxes say their type in quotes.
const Box_Look Form_Box{.Checked = " checked ", .Quoted_Type = true};

// A text box of the item: its own attributes (size, length, style) after its value.
Html Item_Input(const Form_Item& item, const std::string& value) {
    return Text_Input(Field::Built(item.Variable), value, 0, {.Tail = " " + item.Attributes});
}

void Write_Item(const Form_Item& item, const Row& row, int level) {
    std::string value = Value_Of(row, item.Column);
    switch (item.Type) {
    case Input::Text:
        Write_Line(item.Label + Item_Input(item, value) + item.After, level);
        break;
    case Input::Area:
        // The browser drops one line end right after the opening tag: a text that starts with a
        // line end keeps it. The text (an HTML ad's code too) is a value here, escaped in its box.
        Write_Line(item.Label +
                       Text_Area(Field::Built(item.Variable), value, 0, 0,
                                 {.Tail = " " + item.Attributes, .Line_End_First = true}) +
                       item.After,
                   level);
        break;
    case Input::Select:
        Write_Line(item.Label + Select_Open(Field::Built(item.Variable)), level);
        for (const auto& [option, caption] : item.Options)
            Write_Line(Option(option, caption, option == value, {.Selected = " selected "}), level + 1);
        Write_Line("</select>" + item.After, level);
        break;
    case Input::Box:
        Write_Line(Check_Box(Field::Built(item.Variable), item.Default_On ? value != "0" : value == "1", Form_Box) + " " +
                       item.Label,
                   level);
        break;
    case Input::Box_Text:
        Write_Line(Check_Box(Field::Built(item.Box), !value.empty(), Form_Box) + " " + item.Label +
                       Item_Input(item, value) + item.After,
                   level);
        break;
    }
}

void Write_Click_Address(const Campaign_Page& page, const Row& row) {
    Settings site = Read_Settings(Default_Config, {"Site_URL", "kivoclick.cgi_Alias"}, 2);
    // Shown as text: the configured address escaped, the campaign's name URL-encoded.
    Html address = Escaped(Settings_Value(site, "Site_URL") + "/cgi-bin/" +
                           Click_Program(Settings_Value(site, "kivoclick.cgi_Alias")) + "?id=") +
                   Url_Value(Value_Of(row, "Name")) + Escaped("&type=" + page.Click_Type);
    Write_Line("<fieldset>", 16);
    Write_Line("<legend> Ad URL </legend>", 17);
    Write_Line("<div><em>" + address + "</em></div><br>", 17);
    Write_Line("</fieldset>", 16);
}

}  // namespace

void Campaign_Form(const Campaign_Page& page, bool add) {
    std::string name = Cgi_Var(page.Code);
    Write_Line(Form_Open(page.Program.Name, {.Quoted_Method = true}), 15);
    Row row = Read_Campaign(page, name);
    if (add) Write_Line("<h3> Add a \"" + Escaped(page.Title) + "\" Campaign: </h3>", 16);
    else {
        Write_Line("<h3> View / Edit <em>" + Escaped(name) + "</em> details: </h3>", 16);
        if (!page.Click_Type.empty()) Write_Click_Address(page, row);
    }
    // One fieldset per group of fields, one field a row: any number of fields stays readable.
    std::string fieldset;
    for (const Form_Item& item : page.Form_Items) {
        if (item.Fieldset != fieldset) {
            if (!fieldset.empty()) {
                Write_Line("</table>", 17);
                Write_Line("</fieldset>", 16);
            }
            fieldset = item.Fieldset;
            Write_Line("<fieldset>", 16);
            Write_Line("<legend> " + Escaped(fieldset) + " </legend>", 17);
            Write_Line("<table width=100%>", 17);
        }
        Write_Line("<tr>", 18);
        Write_Line("<td>", 19);
        Write_Item(item, row, 20);
        Write_Line("</td>", 19);
        Write_Line("</tr>", 18);
    }
    if (!fieldset.empty()) {
        Write_Line("</table>", 17);
        Write_Line("</fieldset>", 16);
    }
    Write_Details_Form_End({Field::Built("STORE_NEW_" + page.Code + "_IN_DB"), page.Add_Op(),
                            Field::Built("ADD_" + page.Code), page.Store_Details_Op()},
                           add ? std::nullopt : std::optional<Hidden_Field>({Field::Built(page.Code), name}));
    Write_Back_To_List(page);
}

}  // namespace kivo
