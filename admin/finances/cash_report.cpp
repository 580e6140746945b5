/*
 * Writes the cash report for a period as a standalone page. It shows four groups of movements
 * (processed and unprocessed for each side), then member balances per membership type, then a net
 * cash summary. Write_Cash_Report checks the two days, then calls Write_Group for each entry of
 * Groups in order. It keeps each returned total in the matching slot, so Write_Summary gets them
 * as processed and unprocessed inflow and outflow. Amounts shown in the tables go through
 * Shown_Amount, while the summary's come from Money.
 */
#include <vector>

#include "finances_views.h"
#include "kivo/database.h"
#include "kivo/money.h"
#include "kivo/output.h"
#include "kivo/settings.h"
#include "kivo/shown_amount.h"
#include "kivo/text.h"

namespace kivo {

namespace {

// One section of the report: its heading, the table it reads, whether it takes confirmed rows, and
// the text shown when it has none.
struct Group {
    Html Title;
    const char* Table;
    bool Processed;
    Html Empty_Text;
};

// Order matters: Write_Cash_Report passes totals 0 to 3 to Write_Summary as processed in,
// unprocessed in, processed out, unprocessed out.
const Group Groups[] = {
    {"<p><b>Processed cash inflow:</b></p>", "KIVO_Cash_Inflow", true, "There is no processed cash inflow."},
    {"<p><b>Unprocessed cash inflow:</b></p>", "KIVO_Cash_Inflow", false, "There is no unprocessed cash inflow."},
    {"<p><b>Processed cash outflow:</b></p>", "KIVO_Cash_Outflow", true, "There is no processed cash outflow."},
    {"<p><b>Unprocessed cash outflow:</b></p>", "KIVO_Cash_Outflow", false, "There is no unprocessed cash outflow."},
};

// Odd i gives the darker grey; callers count from 1, so the first row is dark and rows alternate
// after it.
Html Row_Colour(long long i) {
    return i % 2 ? Html("<tr bgcolor=#BBBBBB style=\"padding:2px;font-size:10px\">")
                 : Html("<tr bgcolor=#DDDDDD style=\"padding:2px;font-size:10px\">");
}

void Total_Line(const std::string& total) {
    Write_Line("<div style=\"text-align:right;text-decoration:overline;margin-top:4px\"><b>$ " +
                   Escaped(Shown_Amount(total)) +
                   "</b></div><br><br>",
               2);
}

// A sum of the book's values (DECIMAL(14,2)) as the database gives it.
constexpr Decimal_Shape Sum_Of_Values{30, 2};

// One group of movements of the period, both days included; returns its total.
Amount Write_Group(const Group& group, const std::string& from, const std::string& to) {
    Write_Line(group.Title, 2);
    // Confirmed rows are placed and sorted by their confirmation day, expected ones by their own
    // day.
    std::string day = group.Processed ? "Confirmation_Time" : "Date";
    // One WHERE clause serves both the row query and the SUM below, so the total covers exactly
    // the rows listed.
    std::string where = std::string(" FROM ") + group.Table + " WHERE Confirmed=" + (group.Processed ? "1" : "0") +
                        " AND " + day + "<=" + Sql_Quote(to) + " AND " + day + ">=" + Sql_Quote(from);
    // A failed query counts as an empty group: the empty text shows and the group returns 0 to the
    // summary.
    if (!Db_Query(1, "SELECT Description," + day + ",Value" + where + " ORDER BY " + day) || Db_Row_Count(1) == 0) {
        Write_Line("<p style=\"font-size:10px\">" + group.Empty_Text + "</p><br><br>", 2);
        return 0;
    }
    Write_Line("<table width=100% border=0 cellpadding=0 cellspacing=0>", 2);
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        Write_Line(Row_Colour(row + 1), 3);
        Write_Line("<td style=\"text-align:left;width:35%\">" + Escaped(Db_Field(1, row, 0)) + "</td>", 4);
        Write_Line("<td style=\"text-align:center;width:30%\">" + Escaped(Db_Field(1, row, 1)) + "</td>", 4);
        Write_Line("<td style=\"text-align:right;width:35%\">$ " + Escaped(Shown_Amount(Db_Field(1, row, 2))) + "</td>",
                   4);
        Write_Line("</tr>", 3);
    }
    Write_Line("</table>", 2);
    std::string total = Db_Query(1, "SELECT SUM(Value)" + where) && Db_Row_Count(1) > 0 ? Db_Field(1, 0, 0) : "";
    Total_Line(total);
    // Sum_Of_Values allows a sum wider than a single book value.
    Amount sum = 0;
    Parse_Amount(total, sum, Sum_Of_Values);
    return sum;
}

struct Balance_Row {
    std::string Label, Payable, Total;
};

// Both balance tables from one pass over the members: per membership type the balances that
// reach the type's minimum payout and all balances, and the totals of the types shown.
void Write_Balances() {
    // Both settings must read as decimals, because their text goes into the SQL as numbers; if
    // either fails, no balance is queried and every cell is blank.
    Settings settings = Read_Settings(Default_Config, {"Point_Value", "Minimum_Payout"}, 1);
    std::string point_value, minimum;
    bool valid = Parse_Decimal(Settings_Value(settings, "Point_Value"), point_value) &&
                 Parse_Decimal(Settings_Value(settings, "Minimum_Payout"), minimum);
    // Row 0 is the default membership; each named type adds a row in query order, with types[i-1]
    // naming rows[i]. Rows start at "0", so a type with no members shows zero.
    std::vector<Balance_Row> rows = {{"Default membership", "0", "0"}};
    std::vector<std::string> types;
    if (Db_Query(1, "SELECT Name FROM KIVO_Membership_Types WHERE Name IS NOT NULL"))
        for (long long row = 0; row < Db_Row_Count(1); ++row) {
            types.push_back(Db_Field(1, row, 0));
            rows.push_back({Db_Field(1, row, 0) + " membership", "0", "0"});
        }
    std::string payable_total = "0", total = "0";
    // A member's balance in dollars is cash plus points at the point value; for example, 10 cash
    // and 200 points at 0.05 gives 20.
    std::string balance = "(m.Cash+(" + point_value + ")*m.Points)";
    // Per type, the first sum takes only balances at or above the minimum payout: the
    // Minimum_Payout setting for default members, the type's own minimum for others. The WHERE
    // drops members whose type is missing from the type table. WITH ROLLUP adds a last row whose
    // type is NULL, holding the sums over all groups.
    if (valid &&
        Db_Query(1, "SELECT IF(m.User_Type='default','default',t.Name) AS Type,IFNULL(SUM(IF(" + balance +
                        ">=IF(m.User_Type='default'," + minimum + ",t.Minimum_Payout)," + balance + ",0)),0),IFNULL(SUM(" +
                        balance + "),0) FROM KIVO_Members AS m LEFT JOIN KIVO_Membership_Types AS t ON "
                        "t.Name=m.User_Type AND m.User_Type<>'default' WHERE m.User_Type='default' OR t.Name IS NOT "
                        "NULL GROUP BY Type WITH ROLLUP")) {
        for (long long row = 0; row < Db_Row_Count(1); ++row) {
            std::string type = Db_Field(1, row, 0);
            // The rollup row is recognised by its empty type and its place as the last row; its
            // sums become the two tables' totals.
            bool rollup = Db_Field(1, row, 0).empty() && row == Db_Row_Count(1) - 1;
            if (rollup) {
                payable_total = Db_Field(1, row, 1);
                total = Db_Field(1, row, 2);
                continue;
            }
            for (std::size_t i = 0; i < rows.size(); ++i)
                if ((i == 0 && type == "default") || (i > 0 && Lower_Case(types[i - 1]) == Lower_Case(type))) {
                    rows[i].Payable = Db_Field(1, row, 1);
                    rows[i].Total = Db_Field(1, row, 2);
                }
        }
    } else {
        payable_total = total = "";
        for (auto& row : rows) row.Payable = row.Total = "";
    }
    for (bool payable : {true, false}) {
        Write_Line(payable ? Html("<p><b>Payable affiliates (cash + points):</b></p>")
                           : Html("<p><b>Total affiliates cash (cash + points):</b></p>"),
                   2);
        Write_Line("<table width=100% border=0 cellpadding=0 cellspacing=0>", 2);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            Write_Line(Row_Colour(static_cast<long long>(i) + 1), 3);
            Write_Line("<td style=\"text-align:left;width:50%\">" + Escaped(rows[i].Label) + "</td>", 4);
            Write_Line("<td style=\"text-align:right;width:50%\">$ " +
                           Escaped(Shown_Amount(payable ? rows[i].Payable : rows[i].Total)) + "</td>",
                       4);
            Write_Line("</tr>", 3);
        }
        Write_Line("</table>", 2);
        Total_Line(payable ? payable_total : total);
    }
}

// Dollars and cents, a half cent rounded away from zero.
std::string Money(Amount units) {
    // Amount holds Amount_Unit per dollar, so cent is the number of units in one cent.
    const Amount cent = Amount_Unit / 100;
    Amount magnitude = units < 0 ? -units : units;
    // Adds half a cent to the magnitude and truncates to whole cents; scaling back by Amount_Unit
    // gives the cent count as digits, so 12.345 dollars becomes "1235".
    std::string cents = Amount_Text((magnitude + cent / 2) / cent * Amount_Unit);
    // Pads to at least three digits so a dollar digit exists: 5 cents becomes "005" and shows as
    // 0.05.
    if (cents.size() < 3) cents.insert(0, 3 - cents.size(), '0');
    // A minus sign appears only when some digit is nonzero, so a negative amount that rounds to
    // 0.00 shows unsigned.
    std::string text = units < 0 && cents.find_first_not_of('0') != std::string::npos ? "-" : "";
    text.append(cents, 0, cents.size() - 2);
    text.push_back('.');
    text.append(cents, cents.size() - 2, 2);
    return text;
}

void Write_Summary(Amount processed_in, Amount unprocessed_in, Amount processed_out, Amount unprocessed_out) {
    Amount processed = processed_in - processed_out, unprocessed = unprocessed_in - unprocessed_out;
    Write_Line("<p align=center><b>Summary:</b></p>", 2);
    Write_Line("<table width=100% cellpadding=0 cellspacing=0 border=0>", 2);
    // Expected counts three quarters of the unprocessed net. The minimum assumes no unprocessed
    // inflow arrives, and the maximum assumes no unprocessed outflow leaves. For example,
    // processed 100 with unprocessed 40 in and 20 out gives expected 100+20*3/4=115, min 80 and
    // max 140.
    struct Line {
        Html Label;
        Html Value;
    } lines[] = {
        {"Processed net cash:", "<b>$ " + Escaped(Money(processed)) + "</b>"},
        {"Unprocessed net cash:", "<b>$ " + Escaped(Money(unprocessed)) + "</b>"},
        {"Expected net cash:", "<b>$ " + Escaped(Money(processed + unprocessed * 3 / 4)) + "</b> (min: $ " +
                                   Escaped(Money(processed - unprocessed_out)) + " ; max: $ " +
                                   Escaped(Money(processed + unprocessed_in)) + ")"},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        // Only the first row keeps a top border; each later row shares the bottom border of the
        // row above.
        Html top = i ? Html(";border-top:0") : Html();
        Write_Line("<tr style=\"padding:2px;font-size:11px\">", 3);
        Write_Line("<td style=\"text-align:left;border:2px solid black;border-right:0" + top + "\">" + lines[i].Label +
                       "</td>",
                   4);
        Write_Line("<td style=\"text-align:right;border:2px solid black;border-left:0" + top + "\">" + lines[i].Value +
                       "</td>",
                   4);
        Write_Line("</tr>", 3);
    }
    Write_Line("</table><br><br>", 2);
}

const Html Rule = "<hr style=\"width=100%;color:black;background-color:black;border:1px solid black\">";

}  // namespace

void Write_Cash_Report(const std::string& from, const std::string& to) {
    Write_Line("<!-- Page Generated by Kivoforge -->", 0);
    Write_Line("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">", 0);
    Write_Line("<html>", 0);
    Write_Line("<head>", 0);
    Write_Line("<title> Kivoforge Admin -- Cash report </title>", 0);
    Write_Line("</head>", 0);
    // Real days, the first not after the last: a one-day report is the day itself.
    if (!Is_Date(from) || !Is_Date(to) || from > to) {
        Write_Line("<body bgcolor=white color=black>", 0);
        Write_Line("<table width=100% height=100% border=0>", 1);
        Write_Line("<tr>", 2);
        Write_Line("<td style=\"text-align:center;vertical-align:middle;font-family:verdana;font-size:12px\"><b>You have "
                   "entered a invalid date</b><br>Date format is YYYY-MM-DD.</td>",
                   3);
        Write_Line("</tr>", 2);
        Write_Line("</table>", 1);
        return;
    }
    Write_Line("<body style=\"margin:25px;background-color:white;color:black;font-family:verdana;font-size:11px\">", 0);
    Settings names = Read_Settings(Default_Config, {"Site_Name", "Administrator_Name"}, 1);
    Write_Line("<p align=center><em>" + Escaped(Settings_Value(names, "Site_Name")) + "</em> ( administrator: " +
                   Escaped(Settings_Value(names, "Administrator_Name")) + " ) </p>",
               1);
    Write_Line("<div style=\"text-align:center;font-size:14px;font-weight:bold\">Cash Report</div>", 1);
    Write_Line("<div style=\"text-align:center;font-size:10px\">Based on cash inflow / outflow activities from " +
                   Escaped(from) + " to " + Escaped(to) + ".</div>",
               1);
    Write_Line(Rule, 1);
    Amount totals[4];
    // Each group writes its table and returns its total; the groups must run in Groups' order so
    // the summary's arguments line up.
    for (int i = 0; i < 4; ++i) totals[i] = Write_Group(Groups[i], from, to);
    Write_Balances();
    Write_Summary(totals[0], totals[1], totals[2], totals[3]);
    Write_Line(Rule, 1);
    Write_Line(Rule, 1);
    Write_Line("</body>", 0);
    Write_Line("</html>", 0);
}

}  // namespace kivo
