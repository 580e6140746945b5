// kivo08.cgi: the members page. With an Op it shows the form, confirmation or report the Op
// names; without one it carries out the flagged changes in their fixed order, then shows the
// groups of users and the newest members.
#include "account_credit.h"
#include "admin_access.h"
#include "admin_forms.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/unreachable.h"
#include "members_page.h"

using namespace kivo;

int main() {
    Admin_Access_Check({.Dispatch_Name = "Op"});
    const std::string& op = Admin_Dispatch;

    if (op == "ADD_A_GROUP" || op == "EDIT_GROUP_DETAILS") Group_Form(op == "EDIT_GROUP_DETAILS");
    if (op == "ADD_AN_USER" || op == "EDIT_USER_DETAILS") Member_Form(op == "EDIT_USER_DETAILS");
    if (op == "SEARCH_FOR_USERS") Member_Search();
    if (op == "RESET_GROUPS_COUNTER" || op == "RESET_USERS_COUNTER" || op == "REFRESH_GROUPS" || op == "DEL_GROUP" ||
        op == "DEL_USER")
        Members_Confirmation(op);
    if (op == "CREDIT_USER") Credit_Form(Member_Credits);
    if (op == "VIEW_USER_STATS") Member_Report();
    if (op == "RESTORE_UPLINES") Repair_Form();

    if (op.empty()) {
        // The flagged changes in their fixed order; the lists are read after them, so that a list
        // that cannot be read leaves what they reported standing.
        const struct {
            Field Flag;
            void (*Change)();
        } changes[] = {
            {"STORE_NEW_GROUP_IN_DB", Store_Group},
            {"STORE_NEW_USER_IN_DB", Store_Member},
            {"REFRESH_GROUPS", [] { Refresh_Groups(); }},
            {"RESET_GROUPS_COUNTER", [] { Renumber_Or_Refuse("KIVO_Groups_of_Users"); }},
            {"RESET_USERS_COUNTER", [] { Renumber_Or_Refuse("KIVO_Members"); }},
            {"DEL_GROUP", Delete_Group},
            {"DEL_USER", Delete_Member},
            {"CREDIT_USER", [] { Credit_Account(Member_Credits); }},
            {"RESTORE_UPLINES", Restore_Uplines},
        };
        for (const auto& change : changes)
            if (Ticked(change.Flag)) {
                change.Change();
                Changes_Reported();
            }
        Members_Main_View();
    }

    Page_Footer();
    End_Process(0);
}
