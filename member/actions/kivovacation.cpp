// kivovacation.cgi: a member starts a vacation of some days, no longer than the shortest idle
// interval after which members are suspended, or ends his vacation at once.
#include "kivo/database.h"
#include "kivo/member/action_frame.h"
#include "kivo/member/common.h"
#include "kivo/request.h"
#include "kivo/settings.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"

using namespace kivo;

namespace {

// The numerically smallest of the idle intervals (days) that are numbers; false when none is.
bool Longest_Vacation(long long& limit) {
    Settings intervals = Read_Settings(Default_Config, {"Max_Login_Interval", "Max_Clicking_Interval",
                                                        "Max_Reading_Interval", "Max_Surfing_Interval"});
    bool found = false;
    for (const auto& [key, value] : intervals) {
        std::optional<long long> days = Whole_Part(value);  // whole days of the interval
        if (!days) continue;
        if (!found || *days < limit) limit = *days;
        found = true;
    }
    return found;
}

}  // namespace

int main() {
    Start_Action();
    Require_Site_Form("Affiliate_Account_Info");

    std::string op = Cut(Cgi_Var("op"), 1);
    if (op != "0" && op != "1") Return_To_Url();
    Action_Account member = Find_Action_Account(Account_Side::Member);
    if (!member.Found) Return_To_Url();
    std::string user = Sql_Quote(member.Name);

    if (op == "0") {
        long long days = 0;
        if (!Parse_Whole(Cut(Cgi_Var("time")), days) || days < 1) Return_To_Url();
        long long limit = 0;
        if (!Longest_Vacation(limit) || days > limit) Go_Back();
        // Only an active member, or one already away, may go (or stay longer) on vacation.
        Change_Or_Refuse(1, "UPDATE KIVO_Members SET Status=3,Vacation_End=NOW()+INTERVAL " + std::to_string(days) +
                                " DAY WHERE Username=" + user + " AND Status IN (1,3)");
    } else {
        Change_Or_Refuse(1, "UPDATE KIVO_Members SET Status=1,Vacation_End=NULL WHERE Username=" + user + " AND Status=3");
    }
    Return_To_Url();
}
