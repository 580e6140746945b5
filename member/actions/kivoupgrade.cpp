// kivoupgrade.cgi: a member buys another membership type with his cash or his points. The price
// is taken and the type set in one statement that holds only while he still has the type he
// had and the balance to pay: of two upgrades at once, one wins.
#include "kivo/database.h"
#include "kivo/member/action_frame.h"
#include "kivo/member/common.h"
#include "kivo/money.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"

using namespace kivo;

int main() {
    Start_Action();
    Require_Site_Form("Affiliate_Account_Info");

    std::string wanted = Cut(Cgi_Var("type"));
    Action_Account member = Find_Action_Account(Account_Side::Member, "User_Type");
    if (!member.Found) Go_Back();
    const std::string& present = member.Values[0];
    if (present == wanted) Go_Back();

    if (Read_Or_Refuse(1, "SELECT Name,Price,Price_Type FROM KIVO_Membership_Types WHERE Name=" + Sql_Quote(wanted)) < 1)
        Go_Back();
    std::string type = Db_Field(1, 0, 0);
    Amount price = 0;
    if (type.empty() || type == present || !Parse_Amount(Db_Field(1, 0, 1), price, Type_Amount_Column) || price < 0)
        Go_Back();
    std::string balance = Db_Field(1, 0, 2) == "0" ? "Cash" : "Points";

    std::string cost = Amount_Text(price), new_type = Sql_Quote(type);
    Change_Or_Refuse(1, Strict("UPDATE KIVO_Members SET User_Type=" + new_type + "," + balance + "=" + balance + "-" + cost +
                               " WHERE Username=" + Sql_Quote(member.Name) + " AND User_Type=" + Sql_Quote(present) +
                               " AND User_Type<>" + new_type + " AND " + balance + ">=" + cost));
    Go_Back();
}
