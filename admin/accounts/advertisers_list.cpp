// The advertisers page's start page, its search and its confirmation page.
#include "account_search.h"
#include "admin_access.h"
#include "admin_forms.h"
#include "advertisers_page.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "newest_accounts.h"

namespace kivo {

namespace {

// The four links in each row of the newest advertisers. Each points at kivo09.cgi with the
// advertiser under ADVERTISER, and each Op is one that main dispatches.
const Account_Links Start_Page_Links = {"kivo09.cgi",
                                        "ADVERTISER",
                                        {{"EDIT_ADVERTISER_DETAILS", "edit.jpg", "View / Edit details."},
                                         {"VIEW_ADVERTISER_STATS", "stats.jpg", "View advertiser stats."},
                                         {"CREDIT_ADVERTISER", "credit.jpg", "Credit / Debit advertiser."},
                                         {"DEL_ADVERTISER", "del.jpg", "Delete this advertiser."}}};
// The same four operations as on the start page, with the search's own hints.
const Account_Links Search_Links = {"kivo09.cgi",
                                    "ADVERTISER",
                                    {{"EDIT_ADVERTISER_DETAILS", "edit.jpg", "View/Edit advertiser details."},
                                     {"VIEW_ADVERTISER_STATS", "stats.jpg", "View advertiser stats."},
                                     {"CREDIT_ADVERTISER", "credit.jpg", "Credit/Debit advertiser."},
                                     {"DEL_ADVERTISER", "del.jpg", "Delete this advertiser."}}};
// The search results also name a member's vacation code, should an advertiser carry it, and the
// search finds every status its results name.
const std::vector<Status_Word> Found_Statuses = {
    {"0", "inactive", "#FF0000"}, {"1", "active", "#216223"}, {"3", "vacation", "blue"}};

// The business name is matched as a substring and the advertiser type matched exactly.
std::vector<Search_Criterion> Advertiser_Criteria() {
    return Account_Criteria(
        {"SEARCH_BY_BUSINESS_NAME", "BUSINESS_NAME_TO_SEARCH", "Business_Name", Match::Contains, "business name"},
        {"SEARCH_BY_ADVERTISER_TYPE", "ADVERTISER_TYPE_TO_SEARCH", "Advertiser_Type", Match::Equals, "advertiser type"},
        "status");
}

}  // namespace

// The newest advertisers are listed with the start page's links, followed by a bar of three links:
// add, search and reset counter.
void Advertisers_Start_Page() {
    Admin_Title_Bar("Advertisers admin");
    Write_Newest_Accounts({Advertiser_Accounts, "kivo09.cgi", "NUM_OF_ADVERTISERS_TO_SHOW", "5", " advertiser(s):",
                           Advertiser_Statuses, Start_Page_Links, "There is no advertiser yet."},
                          15);
    Write_Link_Bar({Hint_Link(Page_Link("kivo09.cgi", "ADD_AN_ADVERTISER"), "Add an advertiser manually.", "Add an advertiser"),
                    Hint_Link(Page_Link("kivo09.cgi", "SEARCH_FOR_ADVERTISERS"), "Search for advertisers of your program.",
                              "Search for advertisers"),
                    Hint_Link(Url("kivo09.cgi").With_Op("RESET_ADVERTISERS_COUNTER").With_Pair(),
                              "Reset the counter of advertisers.", "Reset counter")},
                   "<td class=\"td1\" style=\"width:33%\">", 15);
    Admin_Back_Form();
}

void Advertiser_Search() {
    // The type choices come from KIVO_Advertising_Types, and each result row gets Search_Links.
    Write_Account_Search({Advertiser_Accounts, "kivo09.cgi", "advertisers", "SEARCH_FOR_ADVERTISERS",
                          "SELECT Name FROM KIVO_Advertising_Types", Advertiser_Criteria(), Found_Statuses,
                          Found_Statuses, Search_Links, "Business name", "kivo09.cgi"});
}

// Only the reset and the delete reach here, so any op other than the reset is handled as the
// delete. The YES pairs become the flags main ticks on the next request, and the delete also
// carries ADVERTISER on for Delete_Advertiser.
void Advertisers_Confirmation(const std::string& op) {
    if (op == "RESET_ADVERTISERS_COUNTER")
        Write_Confirmation("<h3> Are you sure you want to reset the counter? </h3>", "kivo09.cgi",
                           {{"RESET_ADVERTISERS_COUNTER", "YES"}}, "RESET", "kivo09.cgi");
    else {
        std::string advertiser = Cgi_Var("ADVERTISER");
        Write_Confirmation("<h3> Are you sure you want to delete the advertiser <em>" + Escaped(advertiser) +
                               "</em>? </h3>",
                           "kivo09.cgi", {{"DEL_ADVERTISER", "YES"}, {"ADVERTISER", advertiser}}, "DELETE", "kivo09.cgi");
    }
}

}  // namespace kivo
