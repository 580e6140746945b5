/*
 * Applies the access rules of the page whose row is the last answer in result slot 1, in a fixed
 * order: login, Turing number, referrer, IP, domain, country, browser. Each failing check calls
 * Send_Special_Page with the reason's page name. The login globals are read, so
 * Check_Member_Cookie_Login and Check_Advertiser_Cookie_Login must run before these rules.
 */
#include "front_controller.h"
#include "kivo/database.h"
#include "kivo/public/client_checks.h"
#include "kivo/public/cookie_login.h"
#include "kivo/public/engine.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"

namespace kivo {

namespace {

// Row 0 of slot 1 is the page's row; every check here reads through slot 2, so that the page's row
// is never overwritten while later rules still read it.
std::string Page_Value(Page_Column column) { return Db_Field(1, 0, column); }

// A country blocks whenever the block list names it, however often it stands there.
void Refuse_Blocked_Country(const std::string& country) {
    if (Country_Blocked(country)) Send_Special_Page("Blocked_Country");
}

}  // namespace

void Apply_Page_Rules() {
    std::string login = Page_Value(Page_Login_Requirement);
    if (login == "1") Require_Member_Login();
    if (login == "2") Require_Advertiser_Login();
    if (Page_Value(Page_Turing_Number_Requirement) == "1") Check_Turing_Number();
    if (!Page_Value(Page_Referrer_Page_Requirement).empty()) Check_Referrer_Page();
    // Any value other than "0", an empty one too, turns the IP, domain and browser checks on.
    if (Page_Value(Page_IP_Blocking) != "0") Check_Blocked_Ip();
    if (Page_Value(Page_Domain_Blocking) != "0") Check_Blocked_Domain();
    std::string country = Page_Value(Page_Country_Blocking);
    if (country == "1") Check_Blocked_Country_By_Ip();
    if (country == "2") Check_Blocked_Country_By_Host();
    if (Page_Value(Page_Browser_Blocking) != "0") Check_Blocked_Browser();
}

void Require_Member_Login() {
    if (!Logged_Member) Send_Special_Page("User_Not_Logged");
}

void Require_Advertiser_Login() {
    if (!Logged_Advertiser) Send_Special_Page("Advertiser_Not_Logged");
}

void Check_Turing_Number() {
    // The exemption goes by the account the cookies really logged in, not by the cookie's text.
    std::string login = Page_Value(Page_Login_Requirement);
    // The exemption lists are used only when the page itself requires that side's login; on other
    // pages every visitor must give a valid code.
    if (login == "1" && Logged_Member &&
        Read_Or_Refuse(2, "SELECT NULL FROM KIVO_Non_Turing_Number_Users WHERE Username=" + Sql_Quote(Logged_Member_Name)) > 0)
        return;
    if (login == "2" && Logged_Advertiser &&
        Read_Or_Refuse(2, "SELECT NULL FROM KIVO_Non_Turing_Number_Advertisers WHERE Business_Name=" +
                              Sql_Quote(Logged_Advertiser_Name)) > 0)
        return;
    if (Turing_Number_Valid()) return;
    Send_Special_Page("Turing_Number_Not_Match");
}

void Check_Referrer_Page() {
    // A plain substring test: a missing HTTP_REFERER is empty, so it never contains the required
    // text and is refused.
    if (Get_Env_Var("HTTP_REFERER").find(Page_Value(Page_Referrer_Page_Requirement)) == std::string::npos)
        Send_Special_Page("Bad_Referrer_Page");
}

void Check_Blocked_Ip() {
    if (Ip_Blocked()) Send_Special_Page("Blocked_IP");
}

void Check_Blocked_Domain() {
    if (Blocked_By_Pattern(Cut(Get_Env_Var("REMOTE_HOST")), "KIVO_Blocked_Domains", "Domain"))
        Send_Special_Page("Blocked_Domain");
}

void Check_Blocked_Browser() {
    if (Browser_Blocked()) Send_Special_Page("Blocked_Browser");
}

void Check_Blocked_Country_By_Ip() {
    std::string country = Country_Of_Client();
    // An address the countries table has no range for gives an empty country and is let through.
    if (!country.empty()) Refuse_Blocked_Country(country);
}

void Check_Blocked_Country_By_Host() {
    std::string host = Get_Env_Var("REMOTE_HOST");
    // Only a host ending in a dot and two characters, such as "x.de", has those two characters
    // looked up as a country code; other hosts skip the check, and an unknown code blocks nobody.
    if (host.size() < 3 || host[host.size() - 3] != '.') return;
    if (Read_Or_Refuse(2, "SELECT Country_Name FROM KIVO_Countries_Info WHERE Two_Digit=" +
                              Sql_Quote(host.substr(host.size() - 2)) + " LIMIT 1") == 0)
        return;
    Refuse_Blocked_Country(Db_Field(2, 0, 0));
}

}  // namespace kivo
