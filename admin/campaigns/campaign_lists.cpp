// The list of all campaigns, the statistics of one campaign with its visit search, and the
// campaign search; every status is worked out inside the statement that reads the rows.
#include "admin_access.h"
#include "campaign_blocks.h"
#include "kivo/campaign_status.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/text.h"

namespace kivo {

namespace {

bool Ticked(const std::string& box) { return Cgi_Var(box) == "YES"; }

std::string Contains_Pattern(const std::string& text) { return Sql_Quote("%" + text + "%"); }

std::vector<std::string> List_Heads(const Campaign_Page& page) {
    std::vector<std::string> heads = {"#", "Name", "Advertiser"};
    if (page.Show_Type) heads.push_back("Type");
    heads.insert(heads.end(), {"Status", "Operations"});
    return heads;
}

void Write_Heads(const std::vector<std::string>& heads, int level) {
    Write_Line("<tr>", level);
    for (const std::string& head : heads) Write_Line("<th class=\"data\">" + head + "</th>", level + 1);
    Write_Line("</tr>", level);
}

void Write_Empty_Row(std::size_t columns, const std::string& text, int level) {
    Write_Line("<tr>", level);
    Write_Line("<td class=\"data\" colspan=" + std::to_string(columns) + ">" + text + "</td>", level + 1);
    Write_Line("</tr>", level);
}

std::string List_Columns(const Campaign_Page& page) {
    return "SELECT Number,Name,Advertiser" + std::string(page.Show_Type ? ",Type" : "") + "," +
           Campaign_Status_Sql(page.Table) + " FROM " + page.Table;
}

// The rows of slot 1 as list rows: number, name, advertiser, (type,) status and operations.
void Write_Campaign_Rows(const Campaign_Page& page, const std::string& empty_text) {
    std::size_t columns = List_Heads(page).size();
    long long status_column = page.Show_Type ? 4 : 3;
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        std::string name = Db_Field(1, row, 1), status = Db_Field(1, row, status_column);
        Write_Line("<tr>", 16);
        for (long long column = 0; column < status_column; ++column)
            Write_Line("<td class=\"data\">" + Html_Escape(Db_Field(1, row, column)) + "</td>", 17);
        Write_Line("<td class=\"data\">" + Campaign_Status_Cell(status) + "</td>", 17);
        Write_Line("<td class=\"data\">" + Operations_Cell(page, name, status) + "</td>", 17);
        Write_Line("</tr>", 16);
    }
    if (Db_Row_Count(1) == 0) Write_Empty_Row(columns, empty_text, 16);
}

std::vector<std::string> Visit_Heads(const Campaign_Page& page) {
    std::vector<std::string> heads = {"Time", "User", "I.P.", "Domain"};
    if (page.Stats_Referrer) heads.push_back("Redirected from");
    return heads;
}

std::string Visit_Columns(const Campaign_Page& page) {
    return std::string("SELECT Time,User,IP,Domain") + (page.Stats_Referrer ? ",Redirected_From" : "") + " FROM " +
           page.Stats_Table + " WHERE " + page.Stats_Column + "=";
}

void Write_Visit_Rows(std::size_t columns, const std::string& empty_text) {
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        Write_Line("<tr>", 16);
        for (std::size_t column = 0; column < columns; ++column)
            Write_Line("<td class=\"data\">" + Html_Escape(Db_Field(1, row, static_cast<long long>(column))) + "</td>", 17);
        Write_Line("</tr>", 16);
    }
    if (Db_Row_Count(1) == 0) Write_Empty_Row(columns, empty_text, 16);
}

std::string Status_Word_Text(const std::string& status) {
    if (status == "ACTIVE") return "<font color=\"#216223\">active</font>";
    if (status == "INACTIVE") return "<font color=\"#FF0000\">inactive</font>";
    if (status == "SUSPENDED") return "<font color=\"#8E489E\">suspended</font>";
    return {};
}

std::string Check_Box(const std::string& name) {
    return "<input class=\"checkbox\" type=checkbox name=\"" + name + "\" value=\"YES\">";
}

std::string Search_Box(const std::string& name, const std::string& attributes) {
    return "<input class=\"text\" type=text name=\"" + name + "\" " + attributes + ">";
}

void Write_Cells(const std::vector<std::string>& cells, const std::string& width, int level) {
    Write_Line("<tr>", level);
    for (const std::string& cell : cells) {
        Write_Line("<td width=" + width + ">", level + 1);
        Write_Line(cell, level + 2);
        Write_Line("</td>", level + 1);
    }
    Write_Line("</tr>", level);
}

}  // namespace

Html Operations_Cell(const Campaign_Page& page, const std::string& name, const std::string& status) {
    Field campaign = Field::Built(page.Code);
    return Picture_Link(page.Link(page.Edit_Op()).With(campaign, name), "edit.jpg", "View / Edit details.") + " " +
           Picture_Link(page.Link(page.Stats_Op()).With(campaign, name).With("STATUS", status), "stats.jpg",
                        "View stats.") +
           " " + Picture_Link(page.Link(page.Delete_Op()).With(campaign, name), "del.jpg", page.Delete_Hint);
}

void Campaign_List(const Campaign_Page& page) {
    Admin_Title_Bar("\"" + Escaped(page.Title) + "\" admin");
    std::vector<std::string> heads = List_Heads(page);
    Write_Line("<table class=\"data\">", 15);
    Write_Empty_Row(heads.size(), page.Code + " campaigns at database:", 16);
    Write_Heads(heads, 16);
    Db_Query(1, List_Columns(page) + " ORDER BY Number");
    Write_Campaign_Rows(page, "There is no " + page.Code + " campaign yet.");
    Write_Line("</table><br>", 15);
    Write_Action_Table({Hint_Link(page.Link(page.Add_Op()), page.Add_Hint, "Add a campaign"),
                        Hint_Link(page.Link(page.Search_Op()), page.Search_Hint, "Search for campaigns"),
                        Hint_Link(Url(page.Program).With_Op(page.Reset_Op()).With_Pair(),
                                  "Reset the counter of campaigns.", "Reset counter")});
    Admin_Back_Form();
}

void Visit_Statistics(const Campaign_Page& page) {
    std::string name = Cgi_Var(page.Code), status = Cgi_Var("STATUS"), quoted = Sql_Quote(name);
    std::string anchor = "search_for_" + page.Events, flag = "SEARCH_FOR_" + Upper_Case(page.Events);
    Write_Line("<h3> <em>" + Html_Escape(name) + "</em> Stats:</h3>", 15);
    Write_Line("<fieldset>", 15);
    Write_Line("<legend> Last info </legend>", 16);

    std::string counters;
    for (const Counter& counter : page.Counters) counters += (counters.empty() ? "" : ",") + counter.Column;
    Db_Query(1, "SELECT " + counters + " FROM " + page.Table + " WHERE Name=" + quoted);
    std::string width = page.Counters.size() > 2 ? "25%" : "33%";
    std::vector<std::string> cells = {Html_Escape(name) + " status: " + Status_Word_Text(status)};
    for (std::size_t i = 0; i < page.Counters.size(); ++i)
        cells.push_back(page.Counters[i].Label + Html_Escape(Db_Field(1, 0, static_cast<long long>(i))));
    Write_Line("<table width=100%>", 16);
    Write_Cells(cells, width, 17);
    Write_Line("</table>", 16);

    std::vector<std::string> heads = Visit_Heads(page);
    Db_Query(1, Visit_Columns(page) + quoted + " ORDER BY Time DESC LIMIT 1");
    Write_Line("<table class=\"data\">", 15);
    Write_Empty_Row(heads.size(), "Last " + page.Event + ":", 16);
    Write_Heads(heads, 16);
    Write_Visit_Rows(heads.size(), "There is no " + page.Event + " yet.");
    Write_Line("</table>", 15);
    Write_Line("</fieldset>", 15);

    Db_Query(1, "SELECT Validity_Start,Validity_End FROM " + page.Table + " WHERE Name=" + quoted);
    Write_Line("<a name=\"" + anchor + "\"></a>", 15);
    Write_Line("<fieldset>", 15);
    Write_Line("<legend> Search for " + page.Events + " </legend>", 16);
    Write_Line("<form action=\"" + Escaped(page.Program.Name) + "#" + Escaped(anchor) + "\" method=post>", 16);
    Write_Line(Check_Box("SEARCH_BY_TIME") + " Search for " + page.Events + " from " +
                   Search_Box("TIME_TO_SEARCH_START", "value=\"" + Html_Escape(Db_Field(1, 0, 0)) + "\" size=19 maxlength=19") +
                   " to " +
                   Search_Box("TIME_TO_SEARCH_END", "value=\"" + Html_Escape(Db_Field(1, 0, 1)) + "\" size=19 maxlength=19") + ".",
               17);
    Write_Line("<table width=100%>", 17);
    Write_Cells({Check_Box("SEARCH_BY_USER") + " Search by User:<br>" + Search_Box("USER_TO_SEARCH", "size=12 maxlength=32"),
                 Check_Box("SEARCH_BY_IP") + " Search by I.P.:<br>" + Search_Box("IP_TO_SEARCH", "size=12 maxlength=32"),
                 Check_Box("SEARCH_BY_DOMAIN") + " Search by Domain:<br>" +
                     Search_Box("DOMAIN_TO_SEARCH", "size=12 maxlength=32")},
                "33%", 18);
    Write_Line("</table>", 17);
    Write_Admin_Pair_Fields(17);
    Write_Line(Hidden_Input("Op", page.Stats_Op()), 17);
    Write_Line(Hidden_Input(Field::Built(page.Code), name), 17);
    Write_Line(Hidden_Input("STATUS", status), 17);
    Write_Line(Hidden_Input(Field::Built(flag), "YES"), 17);
    Write_Line("<p>" + Submit_Button("SEARCH", " Search ") + "</p><br>", 17);
    Write_Line("</form>", 16);

    if (Ticked(flag)) {
        // Through the (campaign, Time) index, newest first.
        std::string statement = Visit_Columns(page) + quoted + (page.Stats_After_Zero ? " AND Time>0" : "");
        if (Ticked("SEARCH_BY_TIME"))
            statement += " AND Time>" + Sql_Quote(Cgi_Var("TIME_TO_SEARCH_START")) +
                         " AND Time<" + Sql_Quote(Cgi_Var("TIME_TO_SEARCH_END"));
        if (Ticked("SEARCH_BY_USER")) statement += " AND User LIKE " + Contains_Pattern(Cgi_Var("USER_TO_SEARCH"));
        if (Ticked("SEARCH_BY_IP")) statement += " AND IP LIKE " + Contains_Pattern(Cgi_Var("IP_TO_SEARCH"));
        if (Ticked("SEARCH_BY_DOMAIN")) statement += " AND Domain LIKE " + Contains_Pattern(Cgi_Var("DOMAIN_TO_SEARCH"));
        Db_Query(1, statement + " ORDER BY Time DESC");
        Write_Line("<p> Search results: </p>", 16);
        Write_Line("<table class=\"data\">", 15);
        Write_Heads(heads, 16);
        Write_Visit_Rows(heads.size(), "There is no result for your search.");
        Write_Line("</table>", 15);
    }
    Write_Line("</fieldset>", 15);
    Write_Back_To_List(page);
}

void Campaign_Search(const Campaign_Page& page) {
    const std::string& code = page.Code;
    Write_Line("<h3> Search for " + code + " campaigns: </h3>", 15);
    Write_Line("<form action=\"" + Escaped(page.Program.Name) + "\" method=post>", 15);
    Write_Line("<fieldset>", 16);
    Write_Line("<legend> Criteria </legend>", 17);
    Write_Line("<table width=100%>", 17);
    Write_Cells({Check_Box("SEARCH_" + code + "_BY_NAME") + " with name like: " +
                     Search_Box(code + "_NAME_TO_SEARCH", "size=10 maxlength=32 style=\"width:100px\""),
                 Check_Box("SEARCH_" + code + "_BY_ADVERTISER") + " with advertiser like: " +
                     Search_Box(code + "_ADVERTISER_TO_SEARCH", "size=10 maxlength=32 style=\"width:100px\"")},
                "50%", 18);
    Write_Line("</table>", 17);
    Write_Line("<table width=100%>", 17);
    std::vector<std::string> cells = {
        Check_Box("SEARCH_" + code + "_BY_URL") + " with target URL like: " + Search_Box(code + "_URL_TO_SEARCH", "size=32"),
        Check_Box("SEARCH_" + code + "_BY_COMISSION") + " comission: " +
            Search_Box(code + "_COMISSION_TO_SEARCH", "size=7 maxlength=16")};
    if (page.Show_Type)
        cells.push_back(Check_Box("SEARCH_" + code + "_BY_TYPE") + " type:<br><select name=\"" + code +
                        "_TYPE\" style=\"margin-top:2px\"><option value=\"Auto\">Auto</option><option "
                        "value=\"Manual\">Manual</option><option value=\"Auto/Manual\">Auto/Manual</option></select>");
    cells.push_back(Check_Box("SEARCH_" + code + "_BY_GROUP") + " restricted to group: " +
                    Search_Box(code + "_GROUP_TO_SEARCH", "size=11"));
    Write_Cells(cells, page.Show_Type ? "25%" : "33%", 18);
    Write_Line("</table>", 17);
    Write_Line("<p align=center>" + Check_Box("SEARCH_" + code + "_BY_VALIDITY") + " valid from " +
                   Search_Box(code + "_VALIDITY_START_TO_SEARCH", "size=19 maxlength=19") + " to " +
                   Search_Box(code + "_VALIDITY_END_TO_SEARCH", "size=19 maxlength=19") + "</p>",
               17);
    Write_Line("</fieldset>", 16);
    Write_Admin_Pair_Fields(16);
    Write_Line(Hidden_Input("Op", page.Search_Op()), 16);
    Write_Line(Hidden_Input(Field::Built(page.Search_Op()), "YES"), 16);
    Write_Line("<p>" + Submit_Button("SEARCH", " Search ") + "</p>", 16);
    Write_Line("</form>", 15);

    if (Ticked(page.Search_Op())) {
        std::string statement = List_Columns(page) + " WHERE Number>0";
        auto criterion = [&](const std::string& box, const std::string& condition) {
            if (Ticked("SEARCH_" + code + "_BY_" + box)) statement += " AND " + condition;
        };
        criterion("NAME", "Name LIKE " + Contains_Pattern(Cgi_Var(code + "_NAME_TO_SEARCH")));
        criterion("ADVERTISER", "Advertiser LIKE " + Contains_Pattern(Cgi_Var(code + "_ADVERTISER_TO_SEARCH")));
        criterion("URL", "URL LIKE " + Contains_Pattern(Cgi_Var(code + "_URL_TO_SEARCH")));
        // A commission that is no number finds nothing (the lenient comparison would read it as 0).
        std::string comission;
        criterion("COMISSION", Parse_Decimal(Cgi_Var(code + "_COMISSION_TO_SEARCH"), comission)
                                   ? "Comission=" + comission
                                   : std::string("FALSE"));
        if (page.Show_Type) criterion("TYPE", "Type=" + Sql_Quote(Cgi_Var(code + "_TYPE")));
        criterion("GROUP", "Target_Group LIKE " + Contains_Pattern(Cgi_Var(code + "_GROUP_TO_SEARCH")));
        criterion("VALIDITY", "Validity_Start>" + Sql_Quote(Cgi_Var(code + "_VALIDITY_START_TO_SEARCH")) +
                                  " AND Validity_End<" + Sql_Quote(Cgi_Var(code + "_VALIDITY_END_TO_SEARCH")));
        Db_Query(1, statement + " ORDER BY Number");
        std::vector<std::string> heads = List_Heads(page);
        Write_Line("<table class=\"data\">", 15);
        Write_Heads(heads, 16);
        Write_Campaign_Rows(page, "There is no result for your search.");
        Write_Line("</table>", 15);
    }
    Write_Back_To_List(page);
}

}  // namespace kivo
