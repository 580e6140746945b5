// The report on one member: balance and total earnings, latest creditings and payout requests,
// referrals by level, uplines.
#include "admin_access.h"
#include "admin_forms.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/schema.h"
#include "kivo/shown_amount.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"
#include "members_page.h"
#include "newest_accounts.h"

namespace kivo {

namespace {

// Opens a form that posts the report back for the same user, with Op VIEW_USER_STATS, and returns
// to the given anchor.
void Report_Form_Open(const std::string& anchor, const std::string& user, int level) {
    Write_Line(Form_Open("kivo08.cgi#" + std::string(anchor)), level);
    Write_Admin_Pair_Fields(level + 1);
    Write_Hidden("Op", "VIEW_USER_STATS", level + 1);
    Write_Hidden("USER", user, level + 1);
}

// Opens one of the earnings' lists: the table and its count row, whose form posts the report
// back. The count of rows to list, none when what was typed is no count.
std::optional<std::string> Open_Earnings_List(const std::string& user, const Field& name, const Html& text,
                                              const Field& button) {
    // The typed count is read back and shown again in the count line, so a refresh keeps it. "5"
    // is the default given to both calls.
    std::string typed = Cgi_Var(std::string(name.Name()));
    Write_Line("<table class=\"data\">", 16);
    Write_Line("<tr><td colspan=5>", 17);
    Report_Form_Open("earning_stats", user, 18);
    Write_Count_Line(name, typed, "5", text, button, 19);
    Write_Line("</form>", 18);
    Write_Line("</td></tr>", 17);
    // The table is left open. The caller writes its header and rows and then closes it.
    return List_Count(typed, "5");
}

// Maps the crediting source codes 0, 1 and 2 to words. Any other code shows as "other".
Html Source_Word(const std::string& source) {
    if (source == "0") return "PTC";
    if (source == "1") return "PTR";
    if (source == "2") return "PTS";
    return "other";
}

void Earnings(const std::string& user) {
    std::string name = Sql_Quote(user);
    Write_Line("<a name=\"earning_stats\"></a>", 15);
    Write_Line("<fieldset>", 15);
    Write_Line("<legend>Earnings</legend>", 16);
    // The third column adds every payout with Status 1 to the cash, with IFNULL giving 0 when
    // there is none. For example, Cash 3.456 and 10 paid out gives TRUNCATE(13.456,2) = 13.45.
    Read_Or_Refuse(1, "SELECT TRUNCATE(Cash,2), Points, TRUNCATE(Cash + IFNULL((SELECT SUM(Amount) FROM "
                      "KIVO_Requested_Payouts WHERE User=" + name + " AND Status=1),0),2) FROM KIVO_Members WHERE Username=" +
                          name);
    std::string cash = Shown_Amount(Db_Field(1, 0, 0)), points = Shown_Amount(Db_Field(1, 0, 1)),
                total = Shown_Amount(Db_Field(1, 0, 2));
    Write_Line("<table style=\"width:100%\"><tr>", 16);
    Write_Line("<td>Current cash: <b>$ " + Escaped(cash) + "</b></td>", 17);
    Write_Line("<td>Current points: <b>" + Escaped(points) + "</b></td>", 17);
    // The total adds the current points, so points already redeemed are not counted.
    Write_Line("<td>Total earned since signup: <b>$ " + Escaped(total) + "</b> + <b>" + Escaped(points) +
                   "</b> points.</td>",
               17);
    Write_Line("</tr></table>", 16);

    std::optional<std::string> count = Open_Earnings_List(user, "CREDITINGS_TO_LIST", " creditings.", "REFRESH_CREDITINGS");
    Write_Line("<tr><th class=\"data\">Id</th><th class=\"data\">Time</th><th class=\"data\">Amount</th>"
               "<th class=\"data\">Source</th><th class=\"data\">Downline level</th></tr>",
               17);
    // Without a count, "DO 0" runs in place of the list and returns no rows. This replaces the
    // balance row in slot 1, so the loop lists nothing and the empty-list line shows.
    if (count)
        Read_Or_Refuse(1, "SELECT ID, Credit_Time, Credit_Type, Amount, Amount_Type, Source, Level FROM KIVO_Creditings "
                          "WHERE Credited_User=" + name + " ORDER BY Credit_Time DESC, ID DESC LIMIT " + *count);
    else
        Read_Or_Refuse(1, "DO 0");
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        std::string level = Db_Field(1, row, 6);
        Write_Line("<tr>", 17);
        Write_Line("<td class=\"data\">" + Escaped(Db_Field(1, row, 0)) + "</td>", 18);
        Write_Line("<td class=\"data\">" + Escaped(Db_Field(1, row, 1)) + "</td>", 18);
        // Credit_Type "1" shows the amount in red, any other value in green. Amount_Type "1" marks
        // points, otherwise cash.
        Write_Line("<td class=\"data\"><font color=\"" +
                       (Db_Field(1, row, 2) == "1" ? Html("#FF0000") : Html("#216223")) + "\">" +
                       Escaped(Shown_Amount(Db_Field(1, row, 3))) +
                       "</font>" + (Db_Field(1, row, 4) == "1" ? Html(" points") : Html(" cash")) + "</td>",
                   18);
        Write_Line("<td class=\"data\">" + Source_Word(Db_Field(1, row, 5)) + "</td>", 18);
        // Level 0 is the member's own earning; higher levels are shown as their number.
        Write_Line("<td class=\"data\">" + (level == "0" ? Html("self") : Escaped(level)) + "</td>", 18);
        Write_Line("</tr>", 17);
    }
    if (Db_Row_Count(1) == 0) Write_Line("<tr><td class=\"data\" colspan=5>There is no crediting yet.</td></tr>", 17);
    Write_Line("</table>", 16);

    count = Open_Earnings_List(user, "REDEMPTIONS_TO_LIST", " redemptions.", "REFRESH_REDEMPTIONS");
    Write_Line("<tr><th class=\"data\">Id</th><th class=\"data\">Requesting date</th><th class=\"data\">Amount ($)</th>"
               "<th class=\"data\">Method</th><th class=\"data\">Status</th></tr>",
               17);
    if (count)
        Read_Or_Refuse(1, "SELECT ID,Date,Amount,Payout_Type,Status FROM KIVO_Requested_Payouts WHERE User=" + name +
                              " ORDER BY Date DESC, ID DESC LIMIT " + *count);
    else
        Read_Or_Refuse(1, "DO 0");
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        Write_Line("<tr>", 17);
        // Columns 0 to 3 are ID, Date, Amount and Payout_Type; only Amount, at column 2, is
        // formatted.
        for (int column = 0; column < 4; ++column) {
            std::string value = Db_Field(1, row, column);
            Write_Line("<td class=\"data\">" + Escaped(column == 2 ? Shown_Amount(value) : value) + "</td>", 18);
        }
        // Status "1" shows as done, any other value as still in progress.
        Write_Line("<td class=\"data\">" +
                       (Db_Field(1, row, 4) == "1" ? Html("<font color=\"blue\">done</font>") : Html("proccessing")) +
                       "</td>",
                   18);
        Write_Line("</tr>", 17);
    }
    if (Db_Row_Count(1) == 0) Write_Line("<tr><td class=\"data\" colspan=5>There is no redemption yet.</td></tr>", 17);
    Write_Line("</table>", 16);
    Write_Line("</fieldset>", 15);
}

void Downline(const std::string& user) {
    Write_Line("<a name=\"downline_stats\"></a>", 15);
    Write_Line("<fieldset>", 15);
    Write_Line("<legend>Downline</legend>", 16);
    // Each level gets its own anchor, form and count variable, so refreshing one level's count
    // keeps the page at that level. The default is "3".
    for (const std::string& level : Upline_Levels(3)) {
        std::string variable = "NUM_OF_USERS_" + level + "_TO_SHOW", typed = Cgi_Var(variable);
        std::optional<std::string> count = List_Count(typed, "3");
        std::string anchor = "level_" + level + "_referrals";
        Write_Line("<a name=\"" + Escaped(anchor) + "\"></a>", 16);
        Report_Form_Open(anchor, user, 16);
        Write_Line("<table class=\"data\">", 17);
        Write_Line("<tr><td colspan=6>", 18);
        Write_Count_Line(Field::Built(variable), typed, "3", " level " + Escaped(level) + " referrals : ", "REFRESH", 19);
        Write_Line("</td></tr>", 18);
        Write_Account_Header("Username", 18);
        // Referrals at this level are the members whose uplines row names the user in this level's
        // column, newest signup first.
        std::string column = Sql_Identifier(Upline_Column(level));
        if (count)
            Read_Or_Refuse(2, "SELECT KIVO_Members.Number,KIVO_Members.Signup_Time,KIVO_Members.Username,KIVO_Members.E_Mail,"
                              "KIVO_Members.Status FROM KIVO_Uplines JOIN KIVO_Members ON KIVO_Members.Username = "
                              "KIVO_Uplines.Username WHERE KIVO_Uplines." + column + " = " + Sql_Quote(user) +
                                  " ORDER BY KIVO_Members.Signup_Time DESC LIMIT " + *count);
        else
            Read_Or_Refuse(2, "DO 0");
        // Slot 2 holds either the joined rows or the empty "DO 0" result, which shows this level's
        // empty message.
        Write_Account_Rows(2, Member_Statuses, Member_Links, "There is no level " + level + " referral.", 18);
        Write_Line("</table>", 17);
        Write_Line("</form>", 16);
    }
    Write_Line("</fieldset>", 15);
}

void Upline(const std::string& user) {
    Write_Line("<a name=\"upline\"></a>", 15);
    Write_Line("<fieldset>", 15);
    Write_Line("<legend>Upline</legend>", 16);
    Read_Or_Refuse(1, "SELECT * FROM KIVO_Uplines WHERE Username=" + Sql_Quote(user));
    Html chain;
    // Columns after Username are the levels in order. For example, the row (Dan, Bob, '') shows as
    // "Dan » Bob » ( nobody )".
    if (Db_Field_Count(1) > 1) {
        chain = "<b>" + Escaped(user) + "</b>";
        for (long long column = 1; column < Db_Field_Count(1); ++column) {
            std::string upline = Db_Field(1, 0, column);
            chain += " &raquo; " + (upline.empty() ? Html("( nobody )") : Escaped(upline));
        }
    } else {
        chain = "There is no upline.";
    }
    Write_Line("<p>" + chain + "</p>", 16);
    Write_Line("</fieldset>", 15);
}

}  // namespace

// Writes the three sections in order, each with its anchor for its forms. A link leads back to the
// members page.
void Member_Report() {
    std::string user = Cgi_Var("USER");
    Write_Line("<h3> <em>" + Escaped(user) + "</em> stats: </h3>", 15);
    Earnings(user);
    Downline(user);
    Upline(user);
    Write_Back_To_Page("kivo08.cgi#users");
}

}  // namespace kivo
