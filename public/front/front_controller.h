// The front controller's own procedures: refusal pages, the visitor log, the page rules and the
// PHP page's temporary script.
#pragma once
#include <cstdio>
#include <string>

namespace kivo {

// The page row of the request, in result slot 1 from the lookup until the rules have run.
enum Page_Column {
    Page_Name = 0,
    Page_Location = 1,
    Page_Required = 2,
    Page_Login_Requirement = 3,
    Page_Turing_Number_Requirement = 4,
    Page_Referrer_Page_Requirement = 5,
    Page_IP_Blocking = 6,
    Page_Domain_Blocking = 7,
    Page_Country_Blocking = 8,
    Page_Browser_Blocking = 9,
};

// Sends the named page's file unprocessed and ends the process; "Page not found!" when the page,
// its file or a file inside the page folder is missing. A page row that cannot be read refuses
// the request (Refuse_Request).
[[noreturn]] void Send_Special_Page(const std::string& name);

// Writes the anonymous visitor's row, at most one per address and 1500 seconds.
void Record_Online_Visitor();
// Its read of the address's row, which it asks Remembered for: to be sent ahead.
std::string Online_Visitor_Statement();

// The page's rules in their fixed order; the first that fails sends its refusal page.
void Apply_Page_Rules();
void Require_Member_Login();
void Require_Advertiser_Login();
void Check_Turing_Number();
void Check_Referrer_Page();
void Check_Blocked_Ip();
void Check_Blocked_Domain();
void Check_Blocked_Country_By_Ip();
void Check_Blocked_Country_By_Host();
void Check_Blocked_Browser();

// Seconds after which a temporary script that nobody fetched is removed.
inline constexpr long Php_Script_Lifetime = 300;

// Expands the PHP page into a new temporary script and redirects the browser to it.
void Serve_Php_Page(std::FILE* page);

}  // namespace kivo
