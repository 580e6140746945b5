// The list of all campaigns and the campaign search; every status is worked out inside the
// statement that reads the rows.
#include "admin_access.h"
#include "admin_forms.h"
#include "campaign_blocks.h"
#include "kivo/campaign_status.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"

namespace kivo {

namespace {

std::vector<Html> List_Heads(const Campaign_Page& page) {
    // Five heads, or six when the kind shows its type. The order must match the columns that
    // List_Columns selects.
    std::vector<Html> heads = {"#", "Name", "Advertiser"};
    if (page.Show_Type) heads.push_back("Type");
    heads.insert(heads.end(), {"Status", "Operations"});
    return heads;
}

std::string List_Columns(const Campaign_Page& page) {
    // The status is computed by Campaign_Status_Sql as the last column. It sits at index 3 without
    // Type and at index 4 with it, which Write_Campaign_Rows depends on.
    return "SELECT Number,Name,Advertiser" + std::string(page.Show_Type ? ",Type" : "") + "," +
           Campaign_Status_Sql(page.Kind.Table) + " FROM " + page.Kind.Table;
}

// The rows of slot 1 as list rows: number, name, advertiser, (type,) status and operations.
void Write_Campaign_Rows(const Campaign_Page& page, const Html& empty_text) {
    // The head count is the span of the empty row, 5 or 6.
    int columns = static_cast<int>(List_Heads(page).size());
    // Every column before the status is shown as it is. Without Type, columns 0 to 2 (Number,
    // Name, Advertiser) are shown and column 3 holds the status.
    long long status_column = page.Show_Type ? 4 : 3;
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        std::vector<std::string> shown;
        for (long long column = 0; column < status_column; ++column) shown.push_back(Db_Field(1, row, column));
        // The name at column 1 keys the operation links. The status is passed to the stats link.
        Write_List_Row(page, shown, Db_Field(1, row, 1), Db_Field(1, row, status_column));
    }
    if (Db_Row_Count(1) == 0) Write_Empty_Row(empty_text, columns, 16);
}

// An unticked box of the search forms.
Html Box(const Field& name) { return Check_Box(name, false); }

}  // namespace

void Write_List_Row(const Campaign_Page& page, const std::vector<std::string>& shown, const std::string& name,
                    const std::string& status) {
    std::vector<Html> cells;
    // Shown values are escaped here, while the status word and the operations cell are markup.
    for (const std::string& value : shown) cells.push_back(Escaped(value));
    cells.push_back(Campaign_Status_Word(status, Word_Look::Padded));
    cells.push_back(Operations_Cell(page, name, status));
    Write_Row(cells, 16);
}

Html Operations_Cell(const Campaign_Page& page, const std::string& name, const std::string& status) {
    Field campaign = Field::Built(page.Code);
    // The edit, stats and delete links each carry the campaign's name in the variable named by
    // page.Code. The stats link also carries the status already worked out.
    return Picture_Link(page.Link(page.Edit_Op()).With(campaign, name), "edit.jpg", "View / Edit details.") + " " +
           Picture_Link(page.Link(page.Stats_Op()).With(campaign, name).With("STATUS", status), "stats.jpg",
                        "View stats.") +
           " " + Picture_Link(page.Link(page.Delete_Op()).With(campaign, name), "del.jpg", page.Delete_Hint);
}

void Campaign_List(const Campaign_Page& page) {
    Admin_Title_Bar("\"" + Escaped(page.Title) + "\" admin");
    std::vector<Html> heads = List_Heads(page);
    Write_Line("<table class=\"data\">", 15);
    // A caption spanning every column, written through the empty row helper.
    Write_Empty_Row(Escaped(page.Code) + " campaigns at database:", static_cast<int>(heads.size()), 16);
    Write_Heads(heads, 16);
    // Rows are read into slot 1 only after the heads are written. A read failure refuses the whole
    // page.
    Read_Or_Refuse(1, List_Columns(page) + " ORDER BY Number");
    Write_Campaign_Rows(page, "There is no " + Escaped(page.Code) + " campaign yet.");
    Write_Line("</table><br>", 15);
    Write_Action_Table({Hint_Link(page.Link(page.Add_Op()), page.Add_Hint, "Add a campaign"),
                        Hint_Link(page.Link(page.Search_Op()), page.Search_Hint, "Search for campaigns"),
                        Hint_Link(Url(page.Program).With_Op(page.Reset_Op()).With_Pair(),
                                  "Reset the counter of campaigns.", "Reset counter")});
    Admin_Back_Form();
}

void Campaign_Search(const Campaign_Page& page) {
    const std::string& code = page.Code;
    Write_Line("<h3> Search for " + Escaped(code) + " campaigns: </h3>", 15);
    Write_Line(Form_Open(page.Program.Name), 15);
    Write_Line("<fieldset>", 16);
    Write_Line("<legend> Criteria </legend>", 17);
    Write_Line("<table width=100%>", 17);
    // Each box is named "SEARCH_<code>_BY_<criterion>". The criterion lambda below reads the same
    // names, so the two must stay in step.
    auto box = [&](const std::string& criterion) { return Box(Field::Built("SEARCH_" + code + "_BY_" + criterion)); };
    auto input = [&](const std::string& suffix, int size, Input_Look look = {}) {
        return Text_Input(Field::Built(code + suffix), std::nullopt, size, look);
    };
    Input_Look narrow{.Max_Length = 32, .Tail = " style=\"width:100px\""};
    Write_Row({box("NAME") + " with name like: " + input("_NAME_TO_SEARCH", 10, narrow),
                 box("ADVERTISER") + " with advertiser like: " + input("_ADVERTISER_TO_SEARCH", 10, narrow)},
                18, Cell_Lines::Three, "<td width=50%>");
    Write_Line("</table>", 17);
    Write_Line("<table width=100%>", 17);
    std::vector<Html> cells = {box("URL") + " with target URL like: " + input("_URL_TO_SEARCH", 32),
                               box("COMISSION") + " comission: " + input("_COMISSION_TO_SEARCH", 7, {.Max_Length = 16})};
    if (page.Show_Type)
        cells.push_back(box("TYPE") + " type:<br>" + Select_Open(Field::Built(code + "_TYPE"), " style=\"margin-top:2px\"") +
                        Option("Auto", "Auto", false) + Option("Manual", "Manual", false) +
                        Option("Auto/Manual", "Auto/Manual", false) + "</select>");
    cells.push_back(box("GROUP") + " restricted to group: " + input("_GROUP_TO_SEARCH", 11));
    // With Type there are four cells at 25%, otherwise three at 33%.
    Write_Row(cells, 18, Cell_Lines::Three, page.Show_Type ? Html("<td width=25%>") : Html("<td width=33%>"));
    Write_Line("</table>", 17);
    Write_Line("<p align=center>" + box("VALIDITY") + " valid from " + input("_VALIDITY_START_TO_SEARCH", 19, {.Max_Length = 19}) +
                   " to " + input("_VALIDITY_END_TO_SEARCH", 19, {.Max_Length = 19}) + "</p>",
               17);
    Write_Line("</fieldset>", 16);
    Write_Admin_Pair_Fields(16);
    Write_Line(Hidden_Input("Op", page.Search_Op()), 16);
    // This hidden YES flag, named after the search op, is what marks a submitted search. A first
    // visit shows only the form.
    Write_Line(Hidden_Input(Field::Built(page.Search_Op()), "YES"), 16);
    Write_Line("<p>" + Submit_Button("SEARCH", " Search ") + "</p>", 16);
    Write_Line("</form>", 15);

    if (Ticked(Field::Built(page.Search_Op()))) {
        // "Number>0" gives every ticked criterion a base to append to. Ticking NAME with "ab" adds
        // " AND Name LIKE " followed by the quoted pattern.
        std::string statement = List_Columns(page) + " WHERE Number>0";
        auto criterion = [&](const std::string& box, const std::string& condition) {
            if (Ticked(Field::Built("SEARCH_" + code + "_BY_" + box))) statement += " AND " + condition;
        };
        criterion("NAME", "Name LIKE " + Sql_Contains(Cgi_Var(code + "_NAME_TO_SEARCH")));
        criterion("ADVERTISER", "Advertiser LIKE " + Sql_Contains(Cgi_Var(code + "_ADVERTISER_TO_SEARCH")));
        criterion("URL", "URL LIKE " + Sql_Contains(Cgi_Var(code + "_URL_TO_SEARCH")));
        // A commission that is no number finds nothing (the lenient comparison would read it as 0).
        std::string comission;
        // When the text does not parse, "FALSE" is appended, so that criterion alone empties the
        // result.
        criterion("COMISSION", Parse_Decimal(Cgi_Var(code + "_COMISSION_TO_SEARCH"), comission)
                                   ? "Comission=" + comission
                                   : std::string("FALSE"));
        // The type criterion exists only on kinds that show a type, matching the form's select.
        if (page.Show_Type) criterion("TYPE", "Type=" + Sql_Quote(Cgi_Var(code + "_TYPE")));
        criterion("GROUP", "Target_Group LIKE " + Sql_Contains(Cgi_Var(code + "_GROUP_TO_SEARCH")));
        // Both validity bounds are strict and compared against the quoted text as typed.
        criterion("VALIDITY", "Validity_Start>" + Sql_Quote(Cgi_Var(code + "_VALIDITY_START_TO_SEARCH")) +
                                  " AND Validity_End<" + Sql_Quote(Cgi_Var(code + "_VALIDITY_END_TO_SEARCH")));
        Read_Or_Refuse(1, statement + " ORDER BY Number");
        Write_Line("<table class=\"data\">", 15);
        Write_Heads(List_Heads(page), 16);
        // Results reuse the list's rows, with their own empty text.
        Write_Campaign_Rows(page, "There is no result for your search.");
        Write_Line("</table>", 15);
    }
    // The back link is written whether or not a search ran.
    Write_Back_To_List(page);
}

}  // namespace kivo
