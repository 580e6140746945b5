/*
 * Writes a campaign's statistics page from a Statistics_View. Visit_Statistics fills that view for
 * kinds whose visits are rows of a stats table, then calls Write_Statistics. Write_Statistics
 * writes the info tables, the newest visit, a search form that posts back to the same Op, and,
 * when the search flag comes back ticked, the matching visits. All reads use database slot 1, so
 * each read replaces the previous rows, and Write_Visit_Rows must directly follow the query whose
 * rows it writes.
 */
#include "campaign_statistics.h"

#include "admin_access.h"
#include "campaign_blocks.h"
#include "kivo/campaign_status.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"

namespace kivo {

namespace {

// The visits of slot 1, each column escaped, or the empty row.
void Write_Visit_Rows(int columns, const Html& empty_text) {
    // Each row gets one cell per column asked for, read by position, so the query's column order
    // must match the heads.
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        std::vector<Html> cells;
        for (int column = 0; column < columns; ++column) cells.push_back(Escaped(Db_Field(1, row, column)));
        Write_Row(cells, 16);
    }
    // An empty result still writes one row across all the columns, holding the given text.
    if (Db_Row_Count(1) == 0) Write_Empty_Row(empty_text, columns, 16);
}

void Write_Visit_Table(const std::vector<Html>& heads, const Html& empty_text) {
    Write_Line("<table class=\"data\">", 15);
    Write_Heads(heads, 16);
    Write_Visit_Rows(static_cast<int>(heads.size()), empty_text);
    Write_Line("</table>", 15);
}

// A criterion without Choices gets a text box, 12 wide and at most 32 characters; otherwise it
// gets a list of the given options. Its check box always starts unticked.
Html Criterion_Cell(const Statistics_Criterion& criterion) {
    Html input;
    if (criterion.Choices.empty()) {
        input = Text_Input(criterion.Input, std::nullopt, 12, {.Max_Length = 32});
    } else {
        input = Select_Open(criterion.Input);
        for (const Html& choice : criterion.Choices) input += choice;
        input += "</select>";
    }
    return Check_Box(criterion.Box, false) + criterion.Label + input;
}

// The criteria's conditions (" AND ...") of the ticked boxes.
std::string Visit_Search_Conditions(const std::vector<Statistics_Criterion>& criteria) {
    // The time bounds are strict and quoted as texts: a start of a and an end of b give " AND
    // Time>'a' AND Time<'b'".
    std::string conditions;
    if (Ticked("SEARCH_BY_TIME"))
        conditions += " AND Time>" + Sql_Quote(Cgi_Var("TIME_TO_SEARCH_START")) +
                      " AND Time<" + Sql_Quote(Cgi_Var("TIME_TO_SEARCH_END"));
    for (const Statistics_Criterion& criterion : criteria) {
        if (!Ticked(criterion.Box)) continue;
        // When Criterion_Condition gives no condition for the posted value, " AND FALSE" is added
        // instead, so a ticked box with an unusable value finds nothing rather than being ignored.
        conditions += Criterion_Condition(criterion.Column, criterion.How, Cgi_Var(std::string(criterion.Input.Name())))
                          .value_or(" AND FALSE");
    }
    return conditions;
}

}  // namespace

Html Status_Cell(const std::string& name, const std::string& status) {
    return Escaped(name) + " status: " + Campaign_Status_Word(status, Word_Look::Quoted);
}

// The name and STATUS come from the list's request and go back as hidden inputs, so a search keeps
// the heading and the status cell.
void Write_Statistics(const Campaign_Page& page, const Statistics_View& view) {
    std::string name = Cgi_Var(page.Code), status = Cgi_Var("STATUS");
    std::string anchor = "search_for_" + page.Events, flag = "SEARCH_FOR_" + Upper_Case(page.Events);
    Write_Line("<h3> <em>" + Escaped(name) + "</em> Stats:</h3>", 15);
    Write_Line("<fieldset>", 15);
    Write_Line("<legend> Last info </legend>", 16);
    for (const std::vector<Statistics_Cell>& row : view.Info) {
        Write_Line("<table width=100%>", 16);
        Write_Row(row, 17, view.Lines);
        Write_Line("</table>", 16);
    }
    // The newest visit alone: the kind's visits query, newest first, limited to one row.
    Read_Or_Refuse(1, view.Visits + " ORDER BY Time DESC LIMIT 1");
    Write_Line("<table class=\"data\">", 15);
    Write_Empty_Row("Last " + Escaped(page.Event) + ":", static_cast<int>(view.Heads.size()), 16);
    Write_Heads(view.Heads, 16);
    Write_Visit_Rows(static_cast<int>(view.Heads.size()), "There is no " + Escaped(page.Event) + " yet.");
    Write_Line("</table>", 15);
    Write_Line("</fieldset>", 15);

    Write_Line("<a name=\"" + Escaped(anchor) + "\"></a>", 15);
    Write_Line("<fieldset>", 15);
    Write_Line("<legend> Search for " + Escaped(page.Events) + " </legend>", 16);
    // The anchor in the action brings the browser back to the search fieldset after the post.
    Write_Line(Form_Open(std::string(page.Program.Name) + "#" + anchor), 16);
    Input_Look time{.Max_Length = 19};
    Write_Line(Check_Box("SEARCH_BY_TIME", false) + " Search for " + Escaped(page.Events) + " from " +
                   Text_Input("TIME_TO_SEARCH_START", view.From, 19, time) + " to " +
                   Text_Input("TIME_TO_SEARCH_END", view.To, 19, time) + ".",
               17);
    Write_Line("<table width=100%>", 17);
    std::vector<Statistics_Cell> cells;
    for (const Statistics_Criterion& criterion : view.Criteria) cells.push_back({"<td width=33%>", Criterion_Cell(criterion)});
    Write_Row(cells, 18, view.Lines);
    Write_Line("</table>", 17);
    Write_Admin_Pair_Fields(17);
    // Op, the campaign name, STATUS and the YES flag make the posted search reopen this page and
    // then run the block below.
    Write_Line(Hidden_Input("Op", page.Stats_Op()), 17);
    Write_Line(Hidden_Input(Field::Built(page.Code), name), 17);
    Write_Line(Hidden_Input("STATUS", status), 17);
    Write_Line(Hidden_Input(Field::Built(flag), "YES"), 17);
    Write_Line(view.Button_Open + Submit_Button("SEARCH", " Search ") + view.Button_Close, 17);
    Write_Line("</form>", 16);

    // The flag is only ticked when the search form itself was posted, so the first view shows no
    // results.
    if (Ticked(Field::Built(flag))) {
        // Through the (campaign, Time) index, newest first.
        Read_Or_Refuse(1, view.Visits + view.Search_Condition + Visit_Search_Conditions(view.Criteria) + " ORDER BY Time DESC");
        Write_Line("<p> Search results: </p>", 16);
        // Result_Heads, when given, must match the columns that Visits selects, just as Heads
        // does.
        Write_Visit_Table(view.Result_Heads.empty() ? view.Heads : view.Result_Heads, "There is no result for your search.");
    }
    Write_Line("</fieldset>", 15);
    Write_Back_To_List(page);
}

// Reads the counters in Counters order, so Db_Field column i is counter i.
void Visit_Statistics(const Campaign_Page& page) {
    std::string name = Cgi_Var(page.Code), quoted = Sql_Quote(name);
    Statistics_View view;
    std::string counters;
    // Counters Clicks, Exposures and Amount_To_Pay give "Clicks,Exposures,Amount_To_Pay".
    for (const Counter& counter : page.Counters) counters += (counters.empty() ? "" : ",") + counter.Column;
    Read_Or_Refuse(1, "SELECT " + counters + " FROM " + page.Kind.Table + " WHERE Name=" + quoted);
    // With three counters the row holds four cells (status plus counters), so each is 25% wide;
    // with two or fewer they are 33%.
    Html width = page.Counters.size() > 2 ? Html("<td width=25%>") : Html("<td width=33%>");
    std::vector<Statistics_Cell> info = {{width, Status_Cell(name, Cgi_Var("STATUS"))}};
    for (std::size_t i = 0; i < page.Counters.size(); ++i)
        info.push_back({width, Escaped(page.Counters[i].Label) + Escaped(Db_Field(1, 0, static_cast<long long>(i)))});
    view.Info = {info};
    view.Heads = {"Time", "User", "I.P.", "Domain"};
    // The referrer is added both to the heads and to the select, so the column counts stay equal.
    if (page.Stats_Referrer) view.Heads.push_back("Redirected from");
    view.Visits = std::string("SELECT Time,User,IP,Domain") + (page.Stats_Referrer ? ",Redirected_From" : "") + " FROM " +
                  page.Stats_Table + " WHERE " + page.Stats_Column + "=" + quoted;
    if (page.Stats_After_Zero) view.Search_Condition = " AND Time>0";
    // The campaign's validity bounds prefill the time search; this read replaces the counters'
    // row, which was already used above.
    Read_Or_Refuse(1, "SELECT Validity_Start,Validity_End FROM " + page.Kind.Table + " WHERE Name=" + quoted);
    view.From = Db_Field(1, 0, 0);
    view.To = Db_Field(1, 0, 1);
    // Each criterion pairs its box and input names with the visit column it matches by
    // containment.
    view.Criteria = {{"SEARCH_BY_USER", "USER_TO_SEARCH", "User", Visit_Match::Contains, " Search by User:<br>"},
                     {"SEARCH_BY_IP", "IP_TO_SEARCH", "IP", Visit_Match::Contains, " Search by I.P.:<br>"},
                     {"SEARCH_BY_DOMAIN", "DOMAIN_TO_SEARCH", "Domain", Visit_Match::Contains, " Search by Domain:<br>"}};
    Write_Statistics(page, view);
}

}  // namespace kivo
