// kivo12.cgi: the content rotators page. A rotator is a row of named flags, one column
// <campaign>_Associated per paid-to-click campaign (the paid-to-click page keeps the columns);
// this page writes the flags, suspends rotators and shows what each one has shown.
#include <map>

#include "admin_access.h"
#include "admin_forms.h"
#include "campaign_blocks.h"
#include "campaign_statistics.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"

using namespace kivo;

namespace {

// Builds the content-rotator page, handing Run_Campaign_Page its own form, statistics, search and
// list blocks plus Store_Ticks as the extra store step. The campaign flags are found at run time
// from the table's columns: any column from index 3 on whose name ends in the suffix counts, and
// the campaign name is the column name minus the suffix. Rotator_Form reads the flags into ticks
// to check the boxes named USE_PTC_<campaign>, and Store_Ticks writes every flag back from those
// boxes. Query slot 1 carries the rows being listed, while the flag reads use slot 2 so they don't
// overwrite slot 1.
const std::string Flag_Suffix = "_Associated";
// Number, Name and Suspended come first; every column after them is a campaign's flag.
constexpr long long First_Flag_Column = 3;
// The index is the Ad_Type code in KIVO_RC_Stats: 0 is Banner and 4 is IFrame. The count array,
// the ELT labels and the type options all rely on this order.
const char* const Ad_Kinds[] = {"Banner", "HTML", "PopUp", "PopUnder", "IFrame"};

// Only "1" means suspended. Any other stored value, empty included, shows ACTIVE.
std::string Rotator_Status(const std::string& suspended) { return suspended == "1" ? "SUSPENDED" : "ACTIVE"; }

// For example, campaign "Spring" gives the box "USE_PTC_Spring", which is used both when drawing
// the form and when storing it.
std::string Box_Name(const std::string& campaign) { return "USE_PTC_" + campaign; }

// The rotator's ticks by campaign name, from its one row (slot 2).
std::map<std::string, bool> Read_Ticks(const std::string& rotator) {
    std::map<std::string, bool> ticks;
    Read_Or_Refuse(2, "SELECT * FROM KIVO_Rotating_Content WHERE Name=" + Sql_Quote(rotator));
    // The size check skips a column named exactly "_Associated", which would give an empty
    // campaign name. "Spring_Associated" with value "1" gives ticks["Spring"]=true, and any other
    // value gives false.
    for (long long column = First_Flag_Column; column < Db_Field_Count(2); ++column) {
        std::string flag = Db_Field_Name(2, column);
        if (flag.size() > Flag_Suffix.size() && flag.ends_with(Flag_Suffix))
            ticks[flag.substr(0, flag.size() - Flag_Suffix.size())] = Db_Field(2, 0, column) == "1";
    }
    return ticks;
}

// Every flag column the table has, set from the form's box of its campaign, in one statement.
bool Store_Ticks(const std::string& rotator) {
    // LIMIT 0 returns the column names without any rows, so the flag list always matches the table
    // as it is now.
    if (!Db_Query(2, "SELECT * FROM KIVO_Rotating_Content LIMIT 0")) return false;
    std::string assignments;
    for (long long column = First_Flag_Column; column < Db_Field_Count(2); ++column) {
        std::string flag = Db_Field_Name(2, column);
        if (flag.size() <= Flag_Suffix.size() || !flag.ends_with(Flag_Suffix)) continue;
        std::string campaign = flag.substr(0, flag.size() - Flag_Suffix.size());
        // With columns A_Associated and B_Associated and only A's box ticked, this builds
        // A_Associated=1,B_Associated=0 (each name passed through Sql_Identifier). An unticked box
        // stores 0, which clears the flag.
        assignments += (assignments.empty() ? "" : ",") + Sql_Identifier(flag) + "=" +
                       (Ticked(Field::Built(Box_Name(campaign))) ? "1" : "0");
    }
    // A table with no flag columns has nothing to write, so this counts as success without running
    // an UPDATE.
    return assignments.empty() ||
           Db_Query(1, "UPDATE KIVO_Rotating_Content SET " + assignments + " WHERE Name=" + Sql_Quote(rotator));
}

void Rotator_Form(const Campaign_Page& page, bool add) {
    std::string rotator = Cgi_Var("RC");
    Write_Line(Form_Open("kivo12.cgi"), 15);
    Write_Line(add ? Html("<h3> Add a Content Rotator: </h3>") : "<h3> View / Edit <em>" + Escaped(rotator) + "</em> details: </h3>",
               16);
    // A row that cannot be read refuses the form, never shown empty to be stored so.
    Read_Or_Refuse(1, "SELECT Name,Suspended FROM KIVO_Rotating_Content WHERE Name=" + Sql_Quote(rotator));
    std::string name = Db_Field(1, 0, 0), suspended = Db_Field(1, 0, 1);
    // A listed campaign that has no flag column is missing from ticks and is drawn unticked.
    std::map<std::string, bool> ticks = Read_Ticks(rotator);
    Write_Line("<fieldset>", 16);
    Write_Line("<legend> Setup </legend>", 17);
    Write_Line("<table>", 17);
    Write_Line("<tr>", 18);
    Write_Line(Cell("Name:<br>" + Text_Input("RC_NAME", name, 16, {.Max_Length = 32, .Tail = " style=\"width:100px\""}),
                    "<td>"),
               19);
    Write_Line(Cell(Check_Box("SUSPEND_TEMPORALLY_RC", suspended == "1", {.Checked = " checked "}) + " Suspend temporally.",
                    "<td>"),
               19);
    Write_Line("</tr>", 18);
    Write_Line("</table>", 17);
    Write_Line("<table class=\"data\">", 17);
    Write_Empty_Row("PTC campaigns associated with this content rotator:", 4, 18,
                    {.Open = "<td colspan=4>", .Lines = Cell_Lines::Joined});
    Write_Heads({"Selected", "#", "Name", "Details"}, 18, Cell_Lines::Joined);
    // The boxes come from the campaign table, ordered by Number. The flags come from the rotator's
    // columns. The two lists are matched by campaign name.
    Read_Or_Refuse(1, "SELECT Number,Name FROM KIVO_PTC_Campaigns ORDER BY Number");
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        std::string campaign = Db_Field(1, row, 1);
        auto tick = ticks.find(campaign);
        Write_Line("<tr>", 18);
        Write_Line(Cell(Check_Box(Field::Built(Box_Name(campaign)), tick != ticks.end() && tick->second,
                                  {.Checked = " checked "})),
                   19);
        Write_Line("<td class=\"data\">" + Escaped(Db_Field(1, row, 0)) + "</td>", 19);
        Write_Line("<td class=\"data\">" + Escaped(campaign) + "</td>", 19);
        // The link opens the paid-to-click page kivo04.cgi on that campaign's edit form.
        Write_Line("<td class=\"data\">" +
                       Picture_Link(Admin_Url("kivo04.cgi").With_Op("EDIT_PTC_DETAILS").With("PTC", campaign),
                                    "edit.jpg", "View/Edit PTC details.") +
                       "</td>",
                   19);
        Write_Line("</tr>", 18);
    }
    if (Db_Row_Count(1) == 0)
        Write_Empty_Row("There is no PTC campaign at database.", 4, 18, {.Lines = Cell_Lines::Joined});
    Write_Line("</table>", 17);
    Write_Line("</fieldset>", 16);
    // When editing, the hidden RC carries the rotator's current name, so the store finds the row
    // even if RC_NAME was changed.
    Write_Details_Form_End({"STORE_NEW_RC_IN_DB", "ADD_A_RC", "ADD_RC", "STORE_RC_DETAILS"},
                           add ? std::nullopt : std::optional<Hidden_Field>({"RC", rotator}));
    Write_Back_To_List(page);
}

// The rotators of slot 1 (Number, Name, Suspended) as table rows.
void Write_Rotator_Rows(const Campaign_Page& page, const Html& empty_text) {
    // Slot 1 must hold Number, Name and Suspended in that order. Both the list and the search fill
    // it that way before calling this.
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        std::string name = Db_Field(1, row, 1);
        Write_List_Row(page, {Db_Field(1, row, 0), name}, name, Rotator_Status(Db_Field(1, row, 2)));
    }
    if (Db_Row_Count(1) == 0) Write_Empty_Row(empty_text, 4, 16);
}

void Rotator_List(const Campaign_Page& page) {
    Admin_Title_Bar("Rotating Content");
    Write_Line("<table class=\"data\">", 15);
    Write_Empty_Row("Content rotators at database:", 4, 16);
    Write_Heads({"#", "Name", "Status", "Operations"}, 16);
    Read_Or_Refuse(1, "SELECT Number,Name,Suspended FROM KIVO_Rotating_Content ORDER BY Number");
    Write_Rotator_Rows(page, "There is no content rotator yet.");
    Write_Line("</table><br>", 15);
    // The reset link carries the admin pair through With_Pair, like the form fields that
    // Write_Admin_Pair_Fields writes in the search.
    Write_Action_Table({Hint_Link(page.Link("ADD_A_RC"), "Add a new content rotator.", "Add a rotator"),
                        Hint_Link(page.Link("SEARCH_FOR_RC"), "Search for content rotators on database.",
                                  "Search for rotators"),
                        Hint_Link(Url("kivo12.cgi").With_Op("RESET_RC_COUNTER").With_Pair(),
                                  "Reset the counter of rotators.", "Reset counter")});
    Admin_Back_Form();
}

void Exposure_Statistics(const Campaign_Page& page) {
    std::string rotator = Cgi_Var("RC"), status = Cgi_Var("STATUS"), quoted = Sql_Quote(rotator);
    // The five counts in one statement, through the (RC, Ad_Type) index.
    std::string counts[5] = {"0", "0", "0", "0", "0"};
    Read_Or_Refuse(1, "SELECT Ad_Type,COUNT(*) FROM KIVO_RC_Stats WHERE RC=" + quoted + " GROUP BY Ad_Type");
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        // Read_Whole keeps only codes 0 to 4, so a missing, non-numeric or out-of-range Ad_Type
        // leaves its count at "0". A row (2, 7) shows "PopUp exposures: 7".
        if (std::optional<long long> kind = Read_Whole(Db_Field(1, row, 0), 0, 4)) counts[*kind] = Db_Field(1, row, 1);
    }
    // A rotator is never inactive: that word shows nothing here.
    Html cells[6] = {status == "INACTIVE" ? Escaped(rotator) + " status: " : Status_Cell(rotator, status)};
    // cells[0] holds the status, and cells[1] to cells[5] hold the five counts in Ad_Kinds order.
    for (int kind = 0; kind < 5; ++kind)
        cells[kind + 1] = Escaped(std::string(Ad_Kinds[kind]) + " exposures: " + counts[kind]);
    Statistics_View view;
    // Three info rows of two cells each: status with Banner, HTML with PopUp, and PopUnder with
    // IFrame. Only the first cell of the first row has no width.
    for (int table = 0; table < 3; ++table)
        view.Info.push_back({{table ? Html("<td width=50%>") : Html("<td>"), cells[2 * table]},
                             {"<td width=50%>", cells[2 * table + 1]}});
    view.Heads = {"Time", "Target user", "PTC", "Ad type"};
    view.Result_Heads = {"Time", "Target User", "PTC", "Ad Type"};
    // The statement names each ad type as the page shows it; a code beyond the list shows nothing.
    std::string labels;
    for (const char* kind : Ad_Kinds) labels += std::string(",'") + kind + "'";
    // The labels string is ",'Banner','HTML','PopUp','PopUnder','IFrame'", so ELT(Ad_Type+1, ...)
    // turns code 0 into 'Banner'.
    view.Visits = "SELECT Time,Target_User,PTC_Name,ELT(Ad_Type+1" + labels + ") FROM KIVO_RC_Stats WHERE RC=" + quoted;
    Read_Or_Refuse(1, "SELECT NOW()");
    // The default range runs from the zero date up to the database's NOW(), so the whole history
    // is shown unless narrowed.
    view.From = "0000-00-00 00:00";
    view.To = Db_Field(1, 0, 0);
    std::vector<Html> types;
    // The option values 0 to 4 are the stored codes, which the Whole match compares against
    // Ad_Type.
    for (int kind = 0; kind < 5; ++kind) types.push_back(Option(std::to_string(kind), Ad_Kinds[kind], false));
    view.Criteria = {{"SEARCH_BY_USER", "USER_TO_SEARCH", "Target_User", Visit_Match::Contains, " Search by User:<br>"},
                     {"SEARCH_BY_PTC", "PTC_TO_SEARCH", "PTC_Name", Visit_Match::Equals, " Search by PTC:<br>"},
                     {"SEARCH_BY_TYPE", "TYPE_TO_SEARCH", "Ad_Type", Visit_Match::Whole, " Search by type:<br>", types}};
    view.Lines = Cell_Lines::One;
    view.Button_Open = Html();
    view.Button_Close = "<br>";
    Write_Statistics(page, view);
}

void Rotator_Search(const Campaign_Page& page) {
    Write_Line("<h3> Search for content rotators: </h3>", 15);
    Write_Line(Form_Open("kivo12.cgi"), 15);
    Write_Line("Search for content rotators with the PTC: " +
                   Text_Input("RC_PTC_TO_SEARCH", std::nullopt, 10, {.Max_Length = 32, .Tail = " style=\"width:100px\""}),
               16);
    Write_Admin_Pair_Fields(16);
    Write_Line(Hidden_Input("Op", "SEARCH_FOR_RC"), 16);
    Write_Line(Hidden_Input("SEARCH_FOR_RC", "YES"), 16);
    Write_Line(Submit_Button("SEARCH", " Search "), 16);
    Write_Line("</form>", 15);
    // Results appear only once the form has been sent back with its hidden SEARCH_FOR_RC set to
    // YES.
    if (Ticked("SEARCH_FOR_RC")) {
        Write_Line("<table class=\"data\">", 15);
        Write_Heads({"#", "Name", "Status", "Operations"}, 16);
        // The campaign as stored names the column; a name no campaign has finds nothing.
        Read_Or_Refuse(1, "SELECT Name FROM KIVO_PTC_Campaigns WHERE Name=" + Sql_Quote(Cgi_Var("RC_PTC_TO_SEARCH")));
        // The column is built only when exactly one campaign has the typed name. Its stored
        // spelling, passed through Sql_Identifier, names the flag column.
        std::string column = Db_Row_Count(1) == 1 ? Sql_Identifier(Db_Field(1, 0, 0) + Flag_Suffix) : "";
        // The fallback statement returns no rows, so Write_Rotator_Rows prints the no-result line.
        Read_Or_Refuse(1, column.empty() ? std::string("SELECT 1 FROM DUAL WHERE FALSE")
                                         : "SELECT Number,Name,Suspended FROM KIVO_Rotating_Content WHERE " + column +
                                               "=1 ORDER BY Number");
        Write_Rotator_Rows(page, "There is no result for your search.");
        Write_Line("</table>", 15);
    }
    Write_Back_To_List(page);
}

Campaign_Page Content_Rotators() {
    Campaign_Page page;
    page.Code = "RC";
    page.Program = "kivo12.cgi";
    // Rotators have no URL or timer, and their only generic field is the suspend flag. Store_Extra
    // then writes the campaign flags.
    page.Kind = {"KIVO_Rotating_Content"};
    page.Rotator = true;
    page.Delete_Hint = "Delete this content rotator.";
    page.Needs_Url = false;
    page.Has_Timer = false;
    page.Fields = {{"Suspended", "SUSPEND_TEMPORALLY_RC", Field_Kind::Flag, "", {}, "Suspend"}};
    page.Event = "exposure";
    page.Events = "exposures";
    page.Store_Extra = Store_Ticks;
    page.Form = Rotator_Form;
    page.Statistics = Exposure_Statistics;
    page.Search = Rotator_Search;
    page.List = Rotator_List;
    return page;
}

}  // namespace

// One page record per request, run once.
int main() { Run_Campaign_Page(Content_Rotators()); }
