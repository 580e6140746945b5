// kivopayout.cgi: a member asks for part of his cash to be paid out. The cash is taken and the
// request stored together, or neither; two requests never spend the same cash.
#include "kivo/database.h"
#include "kivo/member/action_frame.h"
#include "kivo/member/common.h"
#include "kivo/money.h"
#include "kivo/request.h"
#include "kivo/settings.h"
#include "kivo/text.h"
#include "kivo/transaction.h"
#include "kivo/unreachable.h"

using namespace kivo;

namespace {

// The smallest payout of the member's type; false when it is unknown.
bool Minimum_Payout(const std::string& type, Amount& minimum) {
    std::string value;
    if (Upper_Case(type) == "DEFAULT") {
        value = Read_Setting(Default_Config, "Minimum_Payout");
    } else {
        // A type that could not be read is no unknown type: the request is refused.
        if (Read_Or_Refuse(1, "SELECT Minimum_Payout FROM KIVO_Membership_Types WHERE Name=" + Sql_Quote(type)) < 1)
            return false;
        value = Db_Field(1, 0, 0);
    }
    return Parse_Amount(value, minimum, Balance_Column);
}

}  // namespace

int main() {
    Start_Action();
    Require_Site_Form("Member_Payouts");

    // Dollars and cents, above 0, that the balance could hold.
    Amount amount = 0;
    if (!Parse_Amount(Cut(Cgi_Var("payout")), amount, Payout_Amount) || amount <= 0) Go_Back();
    std::string method = Cut(Cgi_Var("type"));

    Action_Account member = Find_Action_Account(Account_Side::Member, "User_Type");
    if (!member.Found) Go_Back();
    Amount minimum = 0;
    if (!Minimum_Payout(member.Values[0], minimum) || amount < minimum) Go_Back();

    std::string sum = Amount_Text(amount), user = Sql_Quote(member.Name);
    Run_Transaction([&] {
        if (!Db_Query(1, Strict("UPDATE KIVO_Members SET Cash=Cash-" + sum + " WHERE Username=" + user + " AND Cash>=" + sum)))
            return Transaction_End::Failed;
        // Not that much cash (any more): nothing to store.
        if (Db_Affected_Rows(1) != 1) return Transaction_End::Rollback;
        if (!Db_Query(1, Strict("INSERT INTO KIVO_Requested_Payouts (User,Amount,Date,Payout_Type) VALUES (" + user +
                                "," + sum + ",CURDATE()," + Sql_Quote(method) + ")")))
            return Transaction_End::Failed;
        return Transaction_End::Commit;
    });
    Go_Back();
}
