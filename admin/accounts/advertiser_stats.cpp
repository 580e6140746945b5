// The statistics of one advertiser: what his campaigns delivered, his campaigns of each kind with
// their status and links into the campaign pages, his cash, what he paid and his purchases.
// Campaigns and purchases are his when their Advertiser is exactly his name.
#include "admin_access.h"
#include "admin_forms.h"
#include "advertisers_page.h"
#include "kivo/campaign_status.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"

namespace kivo {

namespace {

// One campaign kind: its table, the admin page that manages it, the code used in its Op names and
// as the link's parameter, and the delete link's hint.
struct Campaign_Page {
    const char* Table;
    Program_Name Page;
    Field Code;
    Hint Delete_Hint;
};
// The three kinds, in the order the statistics page lists them.
const Campaign_Page Campaign_Pages[] = {{"KIVO_PTC_Campaigns", "kivo04.cgi", "PTC", "Delete this PTC campaign."},
                                        {"KIVO_PTR_Campaigns", "kivo05.cgi", "PTR", "Delete this PTR campaign."},
                                        {"KIVO_PTS_Campaigns", "kivo06.cgi", "PTS", "Delete this PTS campaign."}};

// An empty field shows as the given zero, "0" unless another is passed. Anything else is escaped.
Html Or_Zero(const std::string& value, const Html& zero = "0") { return value.empty() ? zero : Escaped(value); }

// Links to the kind's page with the Op and the campaign name under the kind's code. STATUS is
// added only when a non-empty status is given, as the stats link does.
Url Campaign_Link(const Campaign_Page& kind, const std::string& op, const std::string& name,
                  const std::string& status = "") {
    Url link = Admin_Url(kind.Page);
    link.With_Op(op).With(kind.Code, name);
    if (!status.empty()) link.With("STATUS", status);
    return link;
}

// name arrives already quoted by the caller. Each kind's sums take one query on slot 1, and each
// is written out before the next query reuses the slot.
void Delivered(const std::string& name) {
    Write_Line("<table style=\"width:100%\"><tr>", 16);
    Read_Or_Refuse(1, "SELECT SUM(Exposures),SUM(Clicks) FROM KIVO_PTC_Campaigns WHERE Advertiser=" + name);
    Write_Line("<td>Number of PTC's exposures: " + Or_Zero(Db_Field(1, 0, 0)) + "<br>Number of clicked PTC's: " +
                   Or_Zero(Db_Field(1, 0, 1)) + "</td>",
               17);
    Read_Or_Refuse(1, "SELECT SUM(Mails),SUM(Clicks) FROM KIVO_PTR_Campaigns WHERE Advertiser=" + name);
    Write_Line("<td>Number of mailed PTR's: " + Or_Zero(Db_Field(1, 0, 0)) + "<br>Number of clicked PTR's: " +
                   Or_Zero(Db_Field(1, 0, 1)) + "</td>",
               17);
    Read_Or_Refuse(1, "SELECT SUM(Visits) FROM KIVO_PTS_Campaigns WHERE Advertiser=" + name);
    Write_Line("<td>Number of PTS's visits: " + Or_Zero(Db_Field(1, 0, 0)) + "</td>", 17);
    Write_Line("</tr></table>", 16);
}

// Lists the advertiser's campaigns of one kind by number, each with edit, stats and delete links
// into the kind's own page.
void Campaigns(const Campaign_Page& kind, const std::string& advertiser) {
    std::string code(kind.Code.Name());
    Html shown = Escaped(advertiser);
    Write_Line("<table class=\"data\">", 16);
    Write_Line("<tr><td colspan=4>" + Escaped(code) + " campaigns associated to " + shown + ":</td></tr>", 17);
    Write_Line("<tr><th class=\"data\">#</th><th class=\"data\">Name</th><th class=\"data\">Status</th>"
               "<th class=\"data\">Operations</th></tr>",
               17);
    // Every status comes with its row, from the campaign pages' own rule.
    Read_Or_Refuse(1, "SELECT Number, Name, " + Campaign_Status_Sql(kind.Table) + " FROM " + kind.Table +
                          " WHERE Advertiser=" + Sql_Quote(advertiser) + " ORDER BY Number");
    // Column 2 is the status that Campaign_Status_Sql computes. It feeds both the status word and
    // the stats link.
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        std::string name = Db_Field(1, row, 1), status = Db_Field(1, row, 2);
        Write_Line("<tr>", 17);
        Write_Line("<td class=\"data\">" + Escaped(Db_Field(1, row, 0)) + "</td>", 18);
        Write_Line("<td class=\"data\">" + Escaped(name) + "</td>", 18);
        Write_Line(Cell(Campaign_Status_Word(status, Word_Look::Padded)), 18);
        Write_Line("<td class=\"data\">", 18);
        Write_Line(Picture_Link(Campaign_Link(kind, "EDIT_" + code + "_DETAILS", name), "edit.jpg", "View / Edit details."),
                   19);
        // Only the stats link carries the row's status.
        Write_Line(Picture_Link(Campaign_Link(kind, "VIEW_" + code + "_STATS", name, status), "stats.jpg", "View stats."),
                   19);
        Write_Line(Picture_Link(Campaign_Link(kind, "DEL_" + code, name), "del.jpg", kind.Delete_Hint), 19);
        Write_Line("</td>", 18);
        Write_Line("</tr>", 17);
    }
    // With no campaigns, a single row spanning all four columns says so.
    if (Db_Row_Count(1) == 0)
        Write_Line("<tr><td class=\"data\" colspan=4>There is no " + Escaped(code) + " campaign associated to " + shown +
                       ".</td></tr>",
                   17);
    Write_Line("</table>", 16);
}

void Shopping(const std::string& advertiser) {
    std::string name = Sql_Quote(advertiser);
    Write_Line("<fieldset>", 15);
    Write_Line("<legend>Shopping stats</legend>", 16);
    // The server truncates both amounts to two decimals. The cash is read first and kept before
    // slot 1 is reused for the total.
    Read_Or_Refuse(1, "SELECT TRUNCATE(Cash,2) FROM KIVO_Advertisers WHERE Business_Name=" + name);
    Html cash = Or_Zero(Db_Field(1, 0, 0));
    // The total counts only purchases whose Payment_Status is 1. It shows "0.00" when empty, while
    // the cash shows "0".
    Read_Or_Refuse(1, "SELECT TRUNCATE(SUM(Price*Quantity),2) FROM KIVO_Shopping_Box WHERE Advertiser=" + name +
                          " AND Payment_Status=1");
    Write_Line("<table style=\"width:100%\"><tr><td>Cash: <b>$ " + cash + "</b></td><td>Total spent: <b>$ " +
                   Or_Zero(Db_Field(1, 0, 0), "0.00") + "</b></td></tr></table>",
               16);
    Write_Line("<table class=\"data\">", 16);
    Write_Line("<tr><td colspan=6>" + Escaped(advertiser) + " purchases:</td></tr>", 17);
    Write_Line("<tr><th class=\"data\">Time</th><th class=\"data\">Product name</th><th class=\"data\">Price ($)</th>"
               "<th class=\"data\">Quantity</th><th class=\"data\">Payment status</th>"
               "<th class=\"data\">Service status</th></tr>",
               17);
    Read_Or_Refuse(1, "SELECT Time, Name, Price, Quantity, Payment_Status, Service_Status FROM KIVO_Shopping_Box WHERE "
                      "Advertiser=" + name + " ORDER BY Time");
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        Write_Line("<tr>", 17);
        // The first four columns (time, name, price, quantity) are shown as stored.
        for (int column = 0; column < 4; ++column)
            Write_Line("<td class=\"data\">" + Escaped(Db_Field(1, row, column)) + "</td>", 18);
        // The two status columns show "done" for 1 and the processing word for any other value.
        for (int column = 4; column < 6; ++column)
            Write_Line("<td class=\"data\">" +
                           (Db_Field(1, row, column) == "1" ? Html("<font color=\"blue\">done</font>")
                                                            : Html("proccessing")) +
                           "</td>",
                       18);
        Write_Line("</tr>", 17);
    }
    if (Db_Row_Count(1) == 0) Write_Line("<tr><td class=\"data\" colspan=6>There is no purchase yet.</td></tr>", 17);
    Write_Line("</table>", 16);
    Write_Line("</fieldset>", 15);
}

}  // namespace

// The name is quoted once here for Delivered, while Campaigns and Shopping quote it themselves.
void Advertiser_Statistics() {
    std::string advertiser = Cgi_Var("ADVERTISER");
    Write_Line("<h3> <em>" + Escaped(advertiser) + "</em> stats: </h3>", 15);
    Write_Line("<fieldset>", 15);
    Write_Line("<legend>Advertising stats</legend>", 16);
    Delivered(Sql_Quote(advertiser));
    for (const Campaign_Page& kind : Campaign_Pages) Campaigns(kind, advertiser);
    Write_Line("</fieldset>", 15);
    Shopping(advertiser);
    Write_Back_To_Page("kivo09.cgi");
}

}  // namespace kivo
