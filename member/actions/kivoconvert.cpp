// kivoconvert.cgi: a member turns a whole number of his points into cash at the site's point
// value, worth a cent at least; the points leave and the cash comes in one statement that holds
// only while he has the points.
#include "kivo/database.h"
#include "kivo/member/action_frame.h"
#include "kivo/member/common.h"
#include "kivo/money.h"
#include "kivo/request.h"
#include "kivo/settings.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"

using namespace kivo;

int main() {
    Start_Action();
    Require_Site_Form("Member_Earnings");

    // A whole number of points above 0 ("10.0" is ten) that a balance could hold.
    Amount units = 0;
    if (!Parse_Amount(Cut(Cgi_Var("points")), units, Balance_Column) || units <= 0 || units % Amount_Unit != 0) Go_Back();
    Amount points = units / Amount_Unit;

    Action_Account member = Find_Action_Account(Account_Side::Member);
    if (!member.Found) Go_Back();

    Amount point_value = 0;
    if (!Parse_Amount(Read_Setting(Default_Config, "Point_Value"), point_value, Balance_Column) || point_value <= 0)
        Go_Back();
    // The fewest points worth about a cent: 0.01 / value, halves to even, at least 1.
    Amount minimum = Divide_Half_Even(Amount_Unit / 100, point_value);
    if (minimum == 0) minimum = 1;
    if (points < minimum) Go_Back();
    // The cash they are worth, exactly; more than a balance holds converts nothing.
    Amount cash = points * point_value;
    if (!Amount_Fits(cash, Balance_Column)) Go_Back();

    std::string count = Amount_Text(units);
    Change_Or_Refuse(1, Strict("UPDATE KIVO_Members SET Cash=Cash+" + Amount_Text(cash) + ",Points=Points-" + count +
                               " WHERE Username=" + Sql_Quote(member.Name) + " AND Points>=" + count));
    Go_Back();
}
