// The advertising types: a discount on the shop's products, the spending that earns the type and
// a bonus for every advertiser brought in.
#include "kivo/database.h"
#include "kivo/money.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"
#include "setting_rules.h"
#include "signup_options.h"

namespace kivo {

namespace {

// Handles the advertising-types settings section. Draw_Advertising_Types lists every type row with
// three inputs named after the type plus a column suffix. Store_Advertising_Types_Settings reads
// those inputs back for each type, checks them against Number_Columns and updates one column at a
// time. Add and Delete serve the two small forms under the table. The order of Number_Columns must
// match table columns 1 to 3 of SELECT *, because the drawing pairs column index i with entry i-1.
constexpr std::size_t Max_Type_Name = 16;

// A Most of -1 means no upper bound. 100 * Amount_Unit caps the discount at 100 percent, so 150 is
// refused.
struct Number_Column {
    const char* Column;
    const char* Suffix;
    Decimal_Shape Shape;
    Amount Most;  // a discount beyond 100 percent would have the shop pay the advertiser
};
constexpr Number_Column Number_Columns[] = {
    {"Discounting", "_DISCOUNTING", Discount_Column, 100 * Amount_Unit},
    {"Cash_Spent", "_CASH_SPENT", Type_Amount_Column, -1},
    {"Extra_Comission", "_EXTRA_COMISSION", Type_Amount_Column, -1},
};

}  // namespace

void Store_Advertising_Types_Settings() {
    Read_Or_Refuse(1, "SELECT Name FROM KIVO_Advertising_Types");
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        std::string name = Db_Field(1, row, 0);
        for (const Number_Column& c : Number_Columns) {
            Amount value = 0;
            // A bad or negative value sets Action_Message and skips only that column. For example,
            // Discounting "120" is refused while that type's Cash_Spent is still stored.
            if (!Parse_Amount(Cgi_Var(name + c.Suffix), value, c.Shape, Number_Form::Exponent) || value < 0 ||
                (c.Most >= 0 && value > c.Most)) {
                Action_Message = Invalid_Value;
                continue;
            }
            Change_Or_Refuse(2, Strict("UPDATE KIVO_Advertising_Types SET " + std::string(c.Column) + "=" + Amount_Text(value) +
                                       " WHERE Name=" + Sql_Quote(name)));
        }
    }
}

// A failed insert, such as a name already in the table, refuses the request with the name.
void Add_Advertising_Type() {
    std::string name = Cgi_Var("ADVERTISING_TYPE_TO_ADD");
    // A longer name would be cut by the table and name another type than the one typed.
    if (name.size() > Max_Type_Name ||
        !Db_Query(1, "INSERT INTO KIVO_Advertising_Types ( Name ) VALUES(" + Sql_Quote(name) + ")"))
        Refuse_With("Can't add the type named ", name);
}

void Delete_Advertising_Type() {
    std::string name = Cgi_Var("ADVERTISING_TYPE_TO_DELETE");
    // A failed delete refuses the request with the name shown.
    if (!Db_Query(1, "DELETE FROM KIVO_Advertising_Types WHERE Name=" + Sql_Quote(name)))
        Refuse_With("Can't delete the type named ", name);
}

void Draw_Advertising_Types() {
    const char* ops[] = {"STORE_ADVERTISING_TYPES_SETTINGS", "ADD_ADVERTISING_TYPE", "DELETE_ADVERTISING_TYPE"};
    Open_Section("advertising_types", "Advertising types");
    Write_Line(Form_Open(Section_Action("advertising_types")), 16);
    Write_Line("<table class=\"data\">", 17);
    Write_Heads({"Name", "Discounting(%)", "Required cash spent", "Extra comission<br>for referral"}, 18);
    Read_Section_Or_Refuse(1, "SELECT * FROM KIVO_Advertising_Types");
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        std::string name = Db_Field(1, row, 0);
        Write_Line("<tr>", 18);
        Write_Line("<td class=\"data\">", 19);
        Write_Line(Escaped(name), 20);
        Write_Line("</td>", 19);
        for (int column = 1; column <= 3; ++column) {
            Write_Line("<td class=\"data\">", 19);
            // The input keeps the stored text as its starting value, so an unchanged form stores
            // the same numbers again.
            Write_Line(Text_Input(Field::Built(name + Number_Columns[column - 1].Suffix), Db_Field(1, row, column), 6), 20);
            Write_Line("</td>", 19);
        }
        Write_Line("</tr>", 18);
    }
    if (Db_Row_Count(1) == 0) {
        Write_Line("<tr>", 18);
        Write_Line("<td class=\"data\" colspan=4>There is no advertising type added.</td>", 19);
        Write_Line("</tr>", 18);
    }
    Write_Line("</table><br>", 17);
    // The first op is the store action. All three ops are passed along with it.
    Close_Settings_Form(ops[0], {ops[0], ops[1], ops[2]});
    Write_Small_Forms("advertising_types",
                      {"Add a type named", "ADVERTISING_TYPE_TO_ADD", "ADD_ADVERTISING_TYPE", "Add", ops[1]},
                      {"Delete the type named", "ADVERTISING_TYPE_TO_DELETE", "DEL_ADVERTISING_TYPE", "Del", ops[2]});
    Close_Section();
}

}  // namespace kivo
