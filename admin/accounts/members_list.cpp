// The members page's main view, its member search and its confirmation page.
#include "account_search.h"
#include "admin_access.h"
#include "admin_forms.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "members_page.h"
#include "newest_accounts.h"

namespace kivo {

// Each member row links to kivo08.cgi with the member's name in USER, and each of the four entries
// pairs an operation with its picture and hint. DEL_USER is the op that Members_Confirmation below
// asks about, carrying the same USER variable.
const Account_Links Member_Links = {"kivo08.cgi",
                                    "USER",
                                    {{"EDIT_USER_DETAILS", "edit.jpg", "View / Edit details."},
                                     {"VIEW_USER_STATS", "stats.jpg", "View user stats."},
                                     {"CREDIT_USER", "credit.jpg", "Credit / Debit user."},
                                     {"DEL_USER", "del.jpg", "Delete this user."}}};

namespace {

// The member's browser at sign-up is kept too.
std::vector<Search_Criterion> Member_Criteria() {
    // The shared criteria come first: the username box matches by containing and the affiliateship
    // type box by equality. The signup browser criterion is appended after them, so it comes last.
    std::vector<Search_Criterion> criteria =
        Account_Criteria({"SEARCH_BY_USERNAME", "USERNAME_TO_SEARCH", "Username", Match::Contains, "username"},
                         {"SEARCH_BY_USER_TYPE", "USER_TYPE_TO_SEARCH", "User_Type", Match::Equals, "affiliateship type"},
                         "status:");
    criteria.push_back(
        {"SEARCH_BY_SIGNUP_BROWSER", "SIGNUP_BROWSER_TO_SEARCH", "Signup_Browser", Match::Contains, "signup browser"});
    return criteria;
}

void Users_Section() {
    // The "users" anchor is where the count form, the search and the confirmations return to,
    // through kivo08.cgi#users.
    Write_Line("<a name=\"users\"></a>", 15);
    Write_Line("<fieldset>", 15);
    Write_Line("<legend>Users</legend>", 16);
    // The count box is NUM_OF_USERS_TO_SHOW. When it is left empty, three users are listed.
    Write_Newest_Accounts({Member_Accounts, "kivo08.cgi#users", "NUM_OF_USERS_TO_SHOW", "3", " user(s):", Member_Statuses,
                           Member_Links, "There is no user yet."},
                          16);
    Write_Link_Bar({Plain_Link(Page_Link("kivo08.cgi", "ADD_AN_USER"), "Add an user"),
                    Plain_Link(Page_Link("kivo08.cgi", "SEARCH_FOR_USERS"), "Search for users"),
                    Plain_Link(Page_Link("kivo08.cgi", "RESTORE_UPLINES"), "Restore uplines"),
                    Plain_Link(Url("kivo08.cgi").With_Op("RESET_USERS_COUNTER").With_Pair(), "Reset counter")},
                   "<td class=\"td1\">", 16);
    Write_Line("</fieldset>", 15);
}

}  // namespace

void Members_Main_View() {
    // The groups section is written before the users section, so the page shows groups first.
    Admin_Title_Bar("Users admin");
    Groups_Section();
    Users_Section();
    Admin_Back_Form();
}

void Member_Search() {
    // The user types offered come from the names in KIVO_Membership_Types, and Member_Statuses
    // fills both status arguments.
    Write_Account_Search({Member_Accounts, "kivo08.cgi", "users", "SEARCH_FOR_USERS",
                          "SELECT Name FROM KIVO_Membership_Types", Member_Criteria(), Member_Statuses, Member_Statuses,
                          Member_Links, "Username", "kivo08.cgi#users"});
}

void Members_Confirmation(const std::string& op) {
    // Both names are read for every op, even one that uses neither. An op not listed below writes
    // nothing.
    std::string group = Cgi_Var("GROUP"), user = Cgi_Var("USER");
    if (op == "RESET_GROUPS_COUNTER")
        Write_Confirmation("<h3> Are you sure you want to reset the counter? </h3>", "kivo08.cgi#groups",
                           {{"RESET_GROUPS_COUNTER", "YES"}}, "RESET", "kivo08.cgi");
    else if (op == "RESET_USERS_COUNTER")
        Write_Confirmation("<h3> Are you sure you want to reset the counter? </h3>", "kivo08.cgi#users",
                           {{"RESET_USERS_COUNTER", "YES"}}, "RESET", "kivo08.cgi");
    else if (op == "REFRESH_GROUPS")
        Write_Confirmation("<h3> Are you sure you want to refresh the groups? </h3>", "kivo08.cgi#groups",
                           {{"REFRESH_GROUPS", "YES"}}, "REFRESH", "kivo08.cgi");
    else if (op == "DEL_GROUP")
        Write_Confirmation("<h3> Are you sure you want to delete the group <em>" + Escaped(group) + "</em>? </h3>",
                           "kivo08.cgi#groups", {{"DEL_GROUP", "YES"}, {"GROUP", group}}, "DELETE", "kivo08.cgi");
    else if (op == "DEL_USER")
        Write_Confirmation("<h3> Are you sure you want to delete the user <em>" + Escaped(user) + "</em>? </h3>",
                           "kivo08.cgi#users", {{"DEL_USER", "YES"}, {"USER", user}}, "DELETE", "kivo08.cgi");
}

}  // namespace kivo
