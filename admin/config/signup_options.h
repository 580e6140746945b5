// The sign-up options page (kivo07.cgi): its actions, the message of a refused action, the tests
// of what the administrator types and the pieces every section's forms share.
#pragma once
#include <string>
#include <string_view>

#include "admin_forms.h"

namespace kivo {

// The message of this request's action, shown in red in the settings form of its section: the
// page's own text, and a typed value escaped.
extern Html Action_Message;
// The message of a refusal: the page's text followed by the value as typed, escaped.
void Refuse_With(const Html& text, std::string_view value);
// The same, with the cause when a change of a table's shape gave up waiting for a table in use.
void Refuse_With(const Html& text, std::string_view value, bool table_in_use);
// Invalid_Value, or the cause when a change of a table's shape gave up waiting for a table in use.
void Refuse_Shape_Change(bool table_in_use);
inline const Html Invalid_Value = "You have entered a invalid value.";

// The one lock of every action that changes a table's shape (levels, membership types, fields).
inline constexpr const char* Schema_Lock = "signup_options_schema";

// A column type that a sign-up field may take, compared without regard to case: whole numbers
// with an optional display width, FLOAT, DOUBLE, REAL, DECIMAL(p,s), an optional UNSIGNED after a
// number type, the date and time types, CHAR(n) and VARCHAR(n), the text and blob types. On
// success the type is given back in one spelling safe to paste into a statement.
bool Parse_Column_Type(std::string_view text, std::string& type);
// The types that the field form offers in its list, in their order.
inline constexpr const char* Offered_Types[] = {"int",         "float",        "real",        "datetime", "date",
                                                "time",        "timestamp",    "char(1)",     "varchar(8)",
                                                "varchar(32)", "varchar(255)", "text",        "blob"};

// The actions of the sections, in the order the page tries them.
void Store_Signup_Activation_Settings();
void Store_Signup_Bonus_Settings();
void Store_Anticheating_Settings();
void Store_After_Signup_Settings();
void Store_Downline_Settings();
void Add_Downline_Levels();
void Delete_Downline_Levels();
void Store_Membership_Types_Settings();
void Add_Membership_Type();
void Delete_Membership_Type();
void Store_Advertising_Types_Settings();
void Add_Advertising_Type();
void Delete_Advertising_Type();
enum class Field_Family { Member, Advertiser };
void Store_Signup_Info_Settings(Field_Family family);
void Add_Signup_Info(Field_Family family);
void Delete_Signup_Info(Field_Family family);
enum class Block_List { Countries, Domains, Ips, Browsers };
void Add_Blocked_Entry(Block_List list);
void Remove_Blocked_Entry(Block_List list);

// The sections, drawn from the database in the page's order.
void Draw_Signup_Activation();
void Draw_Signup_Bonus();
void Draw_Downline_Levels();
void Draw_Membership_Types();
void Draw_Advertising_Types();
void Draw_Signup_Info(Field_Family family);
void Draw_Anticheating();           // the settings form and the four blocking lists
void Draw_Anticheating_Settings();  // the settings form alone
void Draw_After_Signup();

// The statement that puts back the one row of the table that the condition picks, every value as
// it stands (NULL kept), so that a shape change that fails can undo the row change before it.
// Empty when the condition picks no row or more than one. Uses slot 3.
std::string Restoring_Insert(std::string_view table, std::string_view condition);

// Pieces of the forms. The section's anchor and legend open a fieldset.
void Open_Section(std::string_view anchor, const Html& legend);
void Close_Section();
// The page's address with the section's anchor, where a section's forms post to.
std::string Section_Action(std::string_view anchor);
// How the page's boxes and options mark their state (" checked ", " selected ").
inline const Box_Look Settings_Box{.Checked = " checked "};
inline const Option_Look Settings_Option{.Selected = " selected "};
// Runs the read a section's form or list is drawn from and gives its number of rows; one that fails
// refuses the request (Read_Or_Refuse), the message of the request's action written first, so that
// what the action said (a change refused, and why) is not lost with the page.
long long Read_Section_Or_Refuse(int slot, std::string_view statement);
// The kind of an amount: "0" cash, "1" points.
inline const std::vector<List_Choice> Cash_Or_Points = {{"0", "cash"}, {"1", "points"}};
// The hidden Op, CP and VC of a form.
void Write_Hidden_Fields(std::string_view op, int level);
// The end of a settings form: hidden fields, the message when the request's Op is one of the
// section's, the "Store settings" button (with the tail after it), and the end of the form.
void Close_Settings_Form(std::string_view op, std::initializer_list<std::string_view> section_ops,
                         const Html& button_tail = {});
// A table of two small forms side by side (add and delete, or add and remove).
struct Small_Form {
    Html Text;  // the page's text before the input
    std::string Input, Button, Caption, Op;
    int Size = 8, Max_Length = 16;
    Html After = ".";  // the text between the input and the button
};
void Write_Small_Forms(std::string_view anchor, const Small_Form& left, const Small_Form& right,
                       const Html& closing = "</table><br>");

}  // namespace kivo
