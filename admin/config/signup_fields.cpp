// The extra sign-up fields of members and advertisers: a row of the family's field table and a
// column of its accounts table each.
#include "kivo/database.h"
#include "kivo/exclusive_statement.h"
#include "kivo/output.h"
#include "kivo/renumber.h"
#include "kivo/request.h"
#include "kivo/schema.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"
#include "signup_options.h"

namespace kivo {

namespace {

// A field every account of the family has; it is drawn with locked controls and is never a row of
// the field table.
struct Fixed_Field {
    const char* Name;
    const char* Type;
    bool Required, Doubled;
};

struct Family {
    const char* Info_Table;
    const char* Accounts_Table;
    // Appended to the ADD COLUMN statement: after Vacation_End for members, and empty for
    // advertisers, so their column goes last.
    const char* Position;  // where a new column goes
    const char* Store_Op;
    const char* Add_Op;
    const char* Delete_Op;
    const char* Add_Name;
    const char* Delete_Name;
    const char* Add_Button;
    const char* Delete_Button;
    const char* Anchor;
    Html Legend;
    Html Type_Head;
    // The fixed rows, in the order Draw_Signup_Info writes them above the stored fields.
    std::initializer_list<Fixed_Field> Fixed;
};

const Family Member_Family = {
    "KIVO_Member_Signup_Info", "KIVO_Members", " AFTER Vacation_End", "STORE_MEMBER_SIGNUP_INFO_SETTINGS",
    "ADD_MEMBER_SIGNUP_INFO", "DELETE_MEMBER_SIGNUP_INFO", "MEMBER_SIGNUP_INFO_TO_ADD", "MEMBER_SIGNUP_INFO_TO_DELETE",
    "ADD_MEMBER_SIGNUP_INFO", "DEL_MEMBER_SIGNUP_INFO", "member_signup_info", "User info at signup",
    "MySQL<sup>&reg;</sup> info type",
    {{"Username", "varchar(16)", true, false},
     {"E_Mail", "varchar(32)", true, false},
     {"Password", "varchar(16)", true, true},
     {"Referrer", "varchar(16)", false, true}}};

const Family Advertiser_Family = {
    "KIVO_Advertiser_Signup_Info", "KIVO_Advertisers", "", "STORE_ADVERTISER_SIGNUP_INFO_SETTINGS",
    "ADD_ADVERTISER_SIGNUP_INFO", "DELETE_ADVERTISER_SIGNUP_INFO", "ADVERTISER_SIGNUP_INFO_TO_ADD",
    "ADVERTISER_SIGNUP_INFO_TO_DELETE", "ADD_ADVERTISER_SIGNUP_INFO", "DEL_ADVERTISER_SIGNUP_INFO",
    "advertiser_signup_info", "Advertiser info at signup", "MySQL info type",
    {{"Business_Name", "varchar(16)", true, false},
     {"E_Mail", "varchar(64)", true, false},
     {"Password", "varchar(16)", true, true},
     {"Referrer", "varchar(16)", false, true},
     {"Referrer_Type", "tinyint(1)", false, true}}};

// Any family other than Member gets the advertiser one.
const Family& Of(Field_Family family) { return family == Field_Family::Member ? Member_Family : Advertiser_Family; }

// A field's column is added and dropped in place: the accounts table is never copied for it.
constexpr const char* In_Place = ", ALGORITHM=NOCOPY";

bool Is_Offered(const std::string& type) {
    for (const char* offered : Offered_Types)
        if (type == offered) return true;
    return false;
}

// The type asked for by the field's radio buttons; false when the choice is not made or the
// type is none that a field may take (then the message is set).
enum class Choice { None, Valid, Invalid };
// Choice "0" needs a type from Offered_Types that Parse_Column_Type also reads; choice "1" takes
// any type it reads. Any other choice gives None and leaves type untouched.
Choice Posted_Type(const std::string& name, std::string& choice, std::string& posted, std::string& type) {
    choice = Cgi_Var(name + "_INFO_TYPE_CHOICE");
    if (choice == "0") {
        posted = Cgi_Var(name + "_INFO_TYPE");
        return Is_Offered(posted) && Parse_Column_Type(posted, type) ? Choice::Valid : Choice::Invalid;
    }
    if (choice == "1") {
        posted = Cgi_Var(name + "_INFO_TYPE_ALT");
        return Parse_Column_Type(posted, type) ? Choice::Valid : Choice::Invalid;
    }
    return Choice::None;
}

// The stored type and the posted flags belong to one row of the field table. A type change is run
// on the accounts table before the field table records it.
void Store_Field(const Family& f, const std::string& name, const std::string& stored_type) {
    std::string where = " WHERE Name=" + Sql_Quote(name);
    std::string choice, posted, type;
    switch (Posted_Type(name, choice, posted, type)) {
        case Choice::Invalid:
            Action_Message = Invalid_Value;
            break;
        case Choice::Valid: {
            std::string stored;
            // The stored text is normalized the same way as the posted one, falling back to the
            // raw text when it does not parse, so only a real change alters the column.
            if (!Parse_Column_Type(stored_type, stored)) stored = stored_type;
            bool changed = type != stored;
            // The accounts table's columns never change while its counter is reset.
            Columns_Hold hold = changed ? Hold_Columns(2, f.Accounts_Table) : Columns_Hold{};
            if (hold.Refused()) {
                Action_Message = "Can't change the tables: " + Escaped(hold.Refusal);
                break;
            }
            // A type change refuses to lose what members typed: strict, a value that the new type
            // cannot hold fails the change instead of becoming 0 or being cut.
            if (changed && !Db_Exclusive(2, Strict("ALTER TABLE " + std::string(f.Accounts_Table) + " MODIFY COLUMN " +
                                                   Sql_Identifier(name) + " " + type))) {
                // The break leaves only the switch, so a refused type change still has its
                // Required and Allow doubled boxes stored below.
                Refuse_Shape_Change(Db_Table_In_Use(2));
                break;
            }
            // The posted text is stored as typed, together with the choice, which is exactly "0"
            // or "1" at this point.
            Change_Or_Refuse(2, std::string("UPDATE ") + f.Info_Table + " SET MySQL_Info_Type=" + Sql_Quote(posted) +
                                    ",MySQL_Info_Type_Choice=" + choice + where);
            break;
        }
        case Choice::None:
            break;
    }
    // Runs for every outcome of the type choice, None and Invalid included.
    Change_Or_Refuse(2, std::string("UPDATE ") + f.Info_Table + " SET Requirement=" +
                            (Ticked(Field::Built(name + "_REQUIREMENT")) ? "1" : "0") +
                            ",Allow_Doubled=" + (Ticked(Field::Built(name + "_ALLOW_DOUBLED")) ? "1" : "0") + where);
}

// The rows' buttons and boxes: a blank after the tick, disabled on a fixed field's row.
Box_Look Row_Look(const Html& klass, bool disabled) {
    // A disabled control is not posted by a browser, so only the shown state of a fixed row
    // counts.
    return {.Class = klass, .Checked = " checked ", .Tail = disabled ? Html(" disabled") : Html()};
}

// The button of the field's type chosen from the list ("0") or typed ("1").
Html Type_Choice(const std::string& name, std::string_view value, bool checked, bool disabled) {
    return Radio_Button(Field::Built(name + "_INFO_TYPE_CHOICE"), value, checked, Row_Look("radio", disabled));
}

Html Box(const std::string& name, bool ticked, bool disabled) {
    return Check_Box(Field::Built(name), ticked, Row_Look("checkbox", disabled));
}

void Fixed_Row(const Fixed_Field& field) {
    std::string name = field.Name;
    Write_Line("<tr>", 18);
    Write_Cell(Escaped(name), 19);
    Write_Line("<td class=\"data\">", 19);
    // The fixed row's list holds its single type, preselected and disabled.
    Write_Line(Type_Choice(name, "0", true, true) + " " + Select_Open(Field::Built(name + "_INFO_TYPE"), " disabled"), 20);
    Write_Line(Option(field.Type, field.Type, true, Settings_Option), 21);
    Write_Line("</select><br>", 20);
    Write_Line(Type_Choice(name, "1", false, true) + " " +
                   Text_Input(Field::Built(name + "_INFO_TYPE_ALT"), std::nullopt, 16, {.Tail = " disabled"}),
               20);
    Write_Line("</td>", 19);
    Write_Cell(Box(name + "_REQUIREMENT", field.Required, true), 19);
    Write_Cell(Box(name + "_ALLOW_DOUBLED", field.Doubled, true), 19);
    Write_Line("</tr>", 18);
}

// Reads the SELECT * row on slot 1 by position: name, type, choice, requirement, then allow
// doubled.
void Field_Row(long long row) {
    std::string name = Db_Field(1, row, 0), type = Db_Field(1, row, 1), choice = Db_Field(1, row, 2);
    Write_Line("<tr>", 18);
    Write_Cell(Escaped(name), 19);
    Write_Line("<td class=\"data\">", 19);
    Write_Line(Type_Choice(name, "0", choice == "0", false) + " " + Select_Open(Field::Built(name + "_INFO_TYPE")), 20);
    // offered is compared to the std::string type as text, so the stored type is preselected only
    // when it is one of the offered ones.
    for (const char* offered : Offered_Types) Write_Line(Option(offered, offered, offered == type, Settings_Option), 21);
    Write_Line("</select><br>", 20);
    Write_Line(Type_Choice(name, "1", choice == "1", false) + " " +
                   Text_Input(Field::Built(name + "_INFO_TYPE_ALT"), choice == "1" ? type : "", 16, {.Max_Length = 64}),
               20);
    Write_Line("</td>", 19);
    Write_Cell(Box(name + "_REQUIREMENT", Db_Field(1, row, 3) == "1", false), 19);
    Write_Cell(Box(name + "_ALLOW_DOUBLED", Db_Field(1, row, 4) == "1", false), 19);
    Write_Line("</tr>", 18);
}

}  // namespace

// The rows are read on slot 1, while Store_Field works on slot 2, so the loop's result set stays
// intact.
void Store_Signup_Info_Settings(Field_Family family) {
    const Family& f = Of(family);
    Read_Or_Refuse(1, std::string("SELECT Name, MySQL_Info_Type FROM ") + f.Info_Table);
    for (long long row = 0; row < Db_Row_Count(1); ++row) Store_Field(f, Db_Field(1, row, 0), Db_Field(1, row, 1));
}

void Add_Signup_Info(Field_Family family) {
    const Family& f = Of(family);
    std::string name = Cgi_Var(f.Add_Name);
    // Every refusal goes through Refuse_With with the posted name; table_in_use tells it whether
    // the failure came from a table in use.
    auto refused = [&](bool table_in_use = false) { Refuse_With("Can't add the info  ", name, table_in_use); };
    // The name becomes a column's name: plain letters, digits and "_" only.
    if (!Is_Column_Name(name, 64) || !Db_Get_Lock(1, Schema_Lock)) {
        refused();
        return;
    }
    std::string column = Sql_Identifier(name);
    Columns_Hold hold = Hold_Columns(2, f.Accounts_Table);
    // A field of the name refuses it before its column is made: a column change cannot be rolled back.
    if (hold.Refused()) {
        refused();
        Action_Message += ": " + Escaped(hold.Refusal);
    } else if (!Db_Query(2, std::string("SELECT COUNT(*) FROM ") + f.Info_Table + " WHERE Name=" + Sql_Quote(name))) {
        refused(Db_Table_In_Use(2));
    } else if (Db_Field(2, 0, 0) != "0") {
        refused();
    } else if (!Db_Exclusive(2, std::string("ALTER TABLE ") + f.Accounts_Table + " ADD COLUMN " + column +
                                    " VARCHAR(32)" + f.Position + In_Place)) {
        refused(Db_Table_In_Use(2));
    } else if (!Db_Query(2, std::string("INSERT INTO ") + f.Info_Table + " (Name) VALUES(" + Sql_Quote(name) + ")")) {
        // No column without its field.
        bool in_use = Db_Table_In_Use(2);
        refused(in_use);
        // When the drop also fails, the message says the column is left without its field.
        if (!Db_Exclusive(2, std::string("ALTER TABLE ") + f.Accounts_Table + " DROP COLUMN " + column + In_Place))
            Action_Message += Html(" Its column was left in the accounts table.");
    }
    // Reached on every path that took the lock.
    Db_Release_Lock(1, Schema_Lock);
}

// Lock, find the field's stored name, hold the accounts table's columns, save a restoring insert,
// delete the row, then drop the column. When the drop fails, the row is put back.
void Delete_Signup_Info(Field_Family family) {
    const Family& f = Of(family);
    std::string name = Cgi_Var(f.Delete_Name);
    auto refused = [&](bool table_in_use = false) { Refuse_With("Can't delete the info ", name, table_in_use); };
    if (!Db_Get_Lock(1, Schema_Lock)) {
        refused();
        return;
    }
    // The column to drop is named by the stored field, never by the request.
    bool found = Db_Query(2, std::string("SELECT Name FROM ") + f.Info_Table + " WHERE Name = " + Sql_Quote(name)) &&
                 Db_Row_Count(2) == 1;
    // Empty when the field is not found or its stored name is not a usable identifier; then
    // nothing is held or changed.
    std::string column = found ? Sql_Identifier(Db_Field(2, 0, 0)) : std::string();
    Columns_Hold hold = column.empty() ? Columns_Hold{} : Hold_Columns(1, f.Accounts_Table);
    if (hold.Refused()) {
        refused();
        Action_Message += ": " + Escaped(hold.Refusal);
    } else if (column.empty()) {
        refused(Db_Table_In_Use(2));
    } else {
        std::string where = "Name=" + Sql_Quote(Db_Field(2, 0, 0));
        // Built on slot 3 before the row is deleted, since afterwards there is nothing left to
        // copy; it is empty when the row could not be read.
        std::string restore = Restoring_Insert(f.Info_Table, where);
        if (!Db_Query(2, std::string("DELETE FROM ") + f.Info_Table + " WHERE " + where)) {
            refused(Db_Table_In_Use(2));
        } else if (!Db_Exclusive(2, std::string("ALTER TABLE ") + f.Accounts_Table + " DROP COLUMN IF EXISTS " +
                                        column + In_Place)) {
            bool in_use = Db_Table_In_Use(2);
            // An empty restore counts as not put back, so the message below is added.
            bool back = !restore.empty() && Db_Query(2, restore);
            refused(in_use);
            if (!back) Action_Message += Html(" The field is gone, its column was left in the accounts table.");
        }
    }
    Db_Release_Lock(1, Schema_Lock);
}

void Draw_Signup_Info(Field_Family family) {
    const Family& f = Of(family);
    Open_Section(f.Anchor, f.Legend);
    Write_Line(Form_Open(Section_Action(f.Anchor)), 16);
    Write_Line("<table class=\"data\">", 17);
    Write_Heads({"Name", f.Type_Head, "Required", "Allow doubled"}, 18, Cell_Lines::Three);
    // The fixed fields come first, from the family's constant list, then every row of the field
    // table.
    for (const Fixed_Field& field : f.Fixed) Fixed_Row(field);
    // Leaves the rows on slot 1, where Field_Row reads them by index.
    Read_Section_Or_Refuse(1, std::string("SELECT * FROM ") + f.Info_Table);
    for (long long row = 0; row < Db_Row_Count(1); ++row) Field_Row(row);
    Write_Line("</table><br>", 17);
    // The store button and the three operation names that the settings form closes with.
    Close_Settings_Form(f.Store_Op, {f.Store_Op, f.Add_Op, f.Delete_Op});
    // Each small form posts a single name, under Add_Name or Delete_Name, with its own button and
    // operation.
    Write_Small_Forms(f.Anchor, {"Add a info named", f.Add_Name, f.Add_Button, "Add", f.Add_Op},
                      {"Delete the info named", f.Delete_Name, f.Delete_Button, "Del", f.Delete_Op});
    Close_Section();
}

}  // namespace kivo
