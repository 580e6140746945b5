// kivo09.cgi: the advertisers page. With an Op it shows the form, confirmation or statistics the
// Op names; without one it carries out the flagged changes in their fixed order, then shows the
// newest advertisers.
#include "account_credit.h"
#include "admin_access.h"
#include "admin_forms.h"
#include "advertisers_page.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"

using namespace kivo;

int main() {
    Admin_Access_Check({.Dispatch_Name = "Op"});
    const std::string& op = Admin_Dispatch;

    if (op == "ADD_AN_ADVERTISER" || op == "EDIT_ADVERTISER_DETAILS") Advertiser_Form(op == "EDIT_ADVERTISER_DETAILS");
    if (op == "SEARCH_FOR_ADVERTISERS") Advertiser_Search();
    if (op == "RESET_ADVERTISERS_COUNTER" || op == "DEL_ADVERTISER") Advertisers_Confirmation(op);
    if (op == "CREDIT_ADVERTISER") Credit_Form(Advertiser_Credits);
    if (op == "VIEW_ADVERTISER_STATS") Advertiser_Statistics();

    if (op.empty()) {
        // The flagged changes in their fixed order; the list is read after them, so that a list
        // that cannot be read leaves what they reported standing.
        const struct {
            Field Flag;
            void (*Change)();
        } changes[] = {
            {"STORE_NEW_ADVERTISER_IN_DB", Store_Advertiser},
            {"RESET_ADVERTISERS_COUNTER", [] { Renumber_Or_Refuse("KIVO_Advertisers"); }},
            {"DEL_ADVERTISER", Delete_Advertiser},
            {"CREDIT_ADVERTISER", [] { Credit_Account(Advertiser_Credits); }},
        };
        for (const auto& change : changes)
            if (Ticked(change.Flag)) change.Change();
        Advertisers_Start_Page();
    }

    Page_Footer();
    End_Process(0);
}
