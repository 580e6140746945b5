// The membership types: a row of KIVO_Membership_Types and a column <Name>_Comission of
// KIVO_Members_Downline each.
#include "kivo/database.h"
#include "kivo/exclusive_statement.h"
#include "kivo/money.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/schema.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"
#include "setting_rules.h"
#include "signup_options.h"

namespace kivo {

namespace {

// The width of the type's name in its table and in the members' User_Type.
constexpr std::size_t Max_Type_Name = 16;

// The percentage column of a type: for "Gold" it is built from "Gold_Comission". Its callers take
// an empty result as no column, and then read, update or drop nothing.
std::string Percent_Column(const std::string& name) { return Sql_Identifier(name + "_Comission"); }

enum class Value_Kind {
    Amount,      // money of the types' columns
    Code,        // a "0" cash or "1" points select
    Priority,    // a whole number, the weight of the free-referrer draw
    Percentage,  // a level's commission, a REAL column
};
// One settable column of KIVO_Membership_Types. Column names it in the statements. The type's name
// followed by Suffix names its form field, so the price of the type "Gold" is posted as
// Gold_PRICE.
struct Type_Column {
    const char* Column;
    const char* Suffix;
    Value_Kind Kind;
};
// The entries follow the table's columns after Name. Type_Row reads column n of SELECT * through
// entry n-1, so moving an entry changes which stored value lands in which input.
constexpr Type_Column Type_Columns[] = {
    {"Price", "_PRICE", Value_Kind::Amount},
    {"Price_Type", "_PRICE_TYPE", Value_Kind::Code},
    {"Extra_Comission_for_Members", "_EXTRA_COMISSION_FOR_MEMBERS", Value_Kind::Amount},
    {"Extra_Comission_for_Members_Type", "_EXTRA_COMISSION_FOR_MEMBERS_TYPE", Value_Kind::Code},
    {"Extra_Comission_for_Advertisers", "_EXTRA_COMISSION_FOR_ADVERTISERS", Value_Kind::Amount},
    {"Extra_Comission_for_Advertisers_Type", "_EXTRA_COMISSION_FOR_ADVERTISERS_TYPE", Value_Kind::Code},
    {"Minimum_Payout", "_MINIMUM_PAYOUT", Value_Kind::Amount},
    {"Free_Referrals_Priority", "_FREE_REFERRALS_PRIORITY", Value_Kind::Priority},
};

// A typed value of 0 or more (blanks before it and an exponent allowed) as its column holds it,
// ready for the statement; the message when it fails.
bool Positive_Or_Zero(const std::string& field, Value_Kind kind, std::string& number) {
    // Only the branch of the given kind can pass. A Code kind matches no branch and fails, which
    // is why Store_Type checks codes itself.
    std::string typed = Cgi_Var(field);
    Amount amount = 0;
    std::optional<long long> whole;
    // An amount is parsed against the width of the types' amount columns and written back by
    // Amount_Text. The statement gets the amount in that form, not the text as typed.
    if (kind == Value_Kind::Amount && Parse_Amount(typed, amount, Type_Amount_Column, Number_Form::Exponent) &&
        amount >= 0) {
        number = Amount_Text(amount);
        return true;
    }
    // A weight must be whole, with no decimals, and fit from 0 to INT_MAX. It is then rewritten
    // from that whole as plain digits.
    if (kind == Value_Kind::Priority && Parse_Decimal(typed, number, Decimal_Shape{10, 0}, Number_Form::Exponent) &&
        (whole = Read_Whole(number, 0, INT_MAX))) {
        number = std::to_string(*whole);
        return true;
    }
    // A percentage may have any decimal shape, but one that begins with a minus is refused.
    if (kind == Value_Kind::Percentage && Parse_Decimal(typed, number, Any_Decimal, Number_Form::Exponent) &&
        number.front() != '-')
        return true;
    // Every failure sets the same message for the whole action, and the caller goes on with its
    // next field.
    Action_Message = Invalid_Value;
    return false;
}

void Store_Type(const std::string& name) {
    // The name comes from the types table and is quoted here, so every update below touches only
    // this type's row.
    std::string where = " WHERE Name=" + Sql_Quote(name);
    for (const Type_Column& c : Type_Columns) {
        std::string field = name + c.Suffix, value = Cgi_Var(field);
        // Code columns are compared with the two literal codes rather than parsed, so only "0" or
        // "1" can reach the statement.
        if (c.Kind == Value_Kind::Code) {
            // Only the codes of the select; another value keeps the stored one.
            if (value == "0" || value == "1")
                Change_Or_Refuse(2, "UPDATE KIVO_Membership_Types SET " + std::string(c.Column) + "=" + value + where);
        } else if (Positive_Or_Zero(field, c.Kind, value)) {
            // By this point Positive_Or_Zero has replaced the posted text in value with the
            // checked number.
            Change_Or_Refuse(2, Strict("UPDATE KIVO_Membership_Types SET " + std::string(c.Column) + "=" + value + where));
        }
    }
    std::string column = Percent_Column(name);
    // The levels come from the downline table, not from the form. Each level looks up its own
    // field, for example Gold_LEVEL_2_COMISSION for level 2. A level whose field fails the check
    // is skipped, and the other levels are still stored.
    Read_Or_Refuse(3, "SELECT Level FROM KIVO_Members_Downline");
    for (long long row = 0; row < Db_Row_Count(3); ++row) {
        std::string level = Db_Field(3, row, 0), value;
        // A level that is not a whole number is never put into a field name or a statement.
        if (!Is_Whole(level) || !Positive_Or_Zero(name + "_LEVEL_" + level + "_COMISSION", Value_Kind::Percentage, value))
            continue;
        if (!column.empty())
            Change_Or_Refuse(2, "UPDATE KIVO_Members_Downline SET " + column + "=" + value + " WHERE Level=" + level);
    }
}

// Draws one form row from result 1, which Draw_Membership_Types has just filled with SELECT *.
// Column 0 of that result is the type's name.
void Type_Row(long long row) {
    std::string name = Db_Field(1, row, 0);
    auto stored = [&](int column) { return Db_Field(1, row, column); };
    Write_Line("<tr>", 18);
    Write_Line("<td class=\"data\">", 19);
    Write_Line(Escaped(name), 20);
    Write_Line("</td>", 19);
    // Price, the two bonuses (each with its kind), the minimum payout and the weight.
    for (int column = 1; column <= 8; ++column) {
        const Type_Column& c = Type_Columns[column - 1];
        // A kind select goes into the cell still open from the amount before it, so Price and
        // Price_Type share one cell.
        if (c.Kind == Value_Kind::Code) {
            Write_Line(Select_Open(Field::Built(name + c.Suffix)), 20);
            Write_Options(Cash_Or_Points, stored(column), 21, Settings_Option);
            Write_Line("</select>", 20);
            continue;
        }
        // The name cell is already closed before column 1. Every later amount first closes the
        // cell left open by the column before it.
        if (column > 1) Write_Line("</td>", 19);
        Write_Line("<td class=\"data\">", 19);
        // The weight, column 8, gets an input of size 3; the amounts get size 6.
        Write_Line(Text_Input(Field::Built(name + c.Suffix), stored(column), column == 8 ? 3 : 6), 20);
    }
    // Closes the weight's cell, the last cell the loop leaves open.
    Write_Line("</td>", 19);
    Write_Line("<td class=\"data\">", 19);
    std::string column = Percent_Column(name);
    // A failed query of the percentages leaves the cell empty instead of refusing the page. Each
    // level's input is named the way Store_Type reads it back.
    if (!column.empty() && Db_Query(2, "SELECT Level , " + column + " FROM KIVO_Members_Downline ORDER BY Level")) {
        for (long long level = 0; level < Db_Row_Count(2); ++level) {
            std::string l = Db_Field(2, level, 0);
            Write_Line("<p>" + Escaped(l) + ": " +
                           Text_Input(Field::Built(name + "_LEVEL_" + l + "_COMISSION"), Db_Field(2, level, 1), 4) + "</p>",
                       20);
        }
    }
    Write_Line("</td>", 19);
    Write_Line("</tr>", 18);
}

}  // namespace

void Store_Membership_Types_Settings() {
    // All stored types are saved from the one posted form, one type after another, in the order
    // the table returns them.
    Read_Or_Refuse(1, "SELECT Name FROM KIVO_Membership_Types");
    for (long long row = 0; row < Db_Row_Count(1); ++row) Store_Type(Db_Field(1, row, 0));
}

void Add_Membership_Type() {
    std::string name = Cgi_Var("MEMBERSHIP_TYPE_TO_ADD");
    auto refused = [&](bool table_in_use = false) { Refuse_With("Can't add the membership type ", name, table_in_use); };
    // The name becomes a column's name: plain letters, digits and "_" only.
    if (!Is_Column_Name(name, Max_Type_Name) || !Db_Get_Lock(1, Schema_Lock)) {
        // The name is checked before the lock is asked for. Both refusals return before the
        // release below, because no lock is held at that point.
        refused();
        return;
    }
    // The row goes in first and the column after it, both under the schema lock. If the insert
    // fails, no column is touched.
    if (!Db_Query(2, "INSERT INTO KIVO_Membership_Types ( Name ) VALUES(" + Sql_Quote(name) + ")")) {
        refused();
    } else if (!Db_Exclusive(2, "ALTER TABLE KIVO_Members_Downline ADD COLUMN " + Percent_Column(name) +
                                    " REAL UNSIGNED NOT NULL DEFAULT 0")) {
        // This is asked before the delete, because the delete replaces the connection's state.
        // Asking first lets the message tell whether the alter met a table in use.
        bool in_use = Db_Table_In_Use(2);
        // No type without its percentages: the row taken back, or that said.
        bool row_left = !Db_Query(2, "DELETE FROM KIVO_Membership_Types WHERE Name=" + Sql_Quote(name));
        refused(in_use);
        if (row_left) Action_Message += Html(" Its row was left without its column.");
    }
    // Every path that took the lock reaches this release, whether it succeeded or was refused.
    Db_Release_Lock(1, Schema_Lock);
}

void Delete_Membership_Type() {
    std::string name = Cgi_Var("MEMBERSHIP_TYPE_TO_DELETE");
    auto refused = [&](bool table_in_use = false) { Refuse_With("Can't delete the membership type ", name, table_in_use); };
    if (!Db_Get_Lock(1, Schema_Lock)) {
        refused();
        return;
    }
    // The column to drop is named by the stored type, never by the request.
    if (!Db_Query(2, "SELECT Name FROM KIVO_Membership_Types WHERE Name=" + Sql_Quote(name))) {
        // A failed lookup is refused. A name with no stored row gives zero rows and ends with no
        // message.
        refused(Db_Table_In_Use(2));
    } else if (Db_Row_Count(2) == 1) {
        std::string stored = Db_Field(2, 0, 0), where = "Name=" + Sql_Quote(stored);
        // The row's insert is captured before the delete, so the row can be put back if the column
        // cannot be dropped.
        std::string restore = Restoring_Insert("KIVO_Membership_Types", where);
        std::string column = Percent_Column(stored);
        if (!Db_Query(2, "DELETE FROM KIVO_Membership_Types WHERE " + where)) {
            refused();
        } else if (!column.empty() &&
                   !Db_Exclusive(2, "ALTER TABLE KIVO_Members_Downline DROP COLUMN IF EXISTS " + column)) {
            bool in_use = Db_Table_In_Use(2);
            // The note about the row is added only when a captured insert was tried and failed.
            bool row_left = !restore.empty() && !Db_Query(2, restore);
            refused(in_use);
            if (row_left) Action_Message += Html(" Its row could not be put back beside its column.");
        }
    }
    Db_Release_Lock(1, Schema_Lock);
}

void Draw_Membership_Types() {
    // ops[0] is the big form's own op, and that form lists all three. ops[1] and ops[2] also serve
    // the small add and delete forms.
    const char* ops[] = {"STORE_MEMBERSHIP_TYPES_SETTINGS", "ADD_MEMBERSHIP_TYPE", "DELETE_MEMBERSHIP_TYPE"};
    Open_Section("membership_types", "Affiliateship types");
    Write_Line(Form_Open(Section_Action("membership_types")), 16);
    Write_Line("<table class=\"data\">", 17);
    Write_Heads({"Name", "Price", "Extra comission<br>for user", "Extra comission<br>for advertiser", "Minimum payout",
                 "Free referrals priority", "Downline comission"},
                18);
    Read_Section_Or_Refuse(1, "SELECT * FROM KIVO_Membership_Types");
    for (long long row = 0; row < Db_Row_Count(1); ++row) Type_Row(row);
    if (Db_Row_Count(1) == 0) {
        Write_Line("<tr>", 18);
        // colspan 7 spans the seven headings written above.
        Write_Line("<td class=\"data\" colspan=7>There is no membership type added.</td>", 19);
        Write_Line("</tr>", 18);
    }
    Write_Line("</table><br>", 17);
    Close_Settings_Form(ops[0], {ops[0], ops[1], ops[2]});
    Write_Small_Forms("membership_types",
                      {"Add a type named", "MEMBERSHIP_TYPE_TO_ADD", "ADD_MEMBERSHIP_TYPE", "Add", ops[1]},
                      {"Delete the type named", "MEMBERSHIP_TYPE_TO_DELETE", "DEL_MEMBERSHIP_TYPE", "Del", ops[2]});
    Close_Section();
}

}  // namespace kivo
