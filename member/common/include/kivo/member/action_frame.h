// The frame of the account actions (payout, purchase, upgrade, points to cash, vacation,
// contact): how a request starts, which account it acts for, and where the browser goes after.
#pragma once
#include <string>
#include <vector>

#include "kivo/login_cookies.h"
#include "kivo/login_guard.h"
#include "kivo/same_site.h"

namespace kivo {

// The request, the configuration file and the connection. Without a database: the error page
// "Can't connect to database", which ends the request.
void Start_Action();

// The address a redirect may carry: one that stays on the site, else the site's address. A
// value holding a control byte (a CR or LF that would start another header) is foreign.
std::string Safe_Return_Address(const std::string& address);

// Back to the referring page (or the site's address), then the end of the request.
[[noreturn]] void Go_Back();
// On to the request's `url` (or the site's address), then the end of the request.
[[noreturn]] void Return_To_Url();

// The account the side's login cookies name: the one whose name equals the name cookie or whose
// e-mail address equals the e-mail cookie, and whose password is the password cookie's. An empty
// cookie names nobody; should both name an account, the one named by name wins. Found: its stored
// name first, then the columns asked for (a list for the statement, e.g. "User_Type,Cash").
// Accounts that cannot be read end the request with Refuse_Request (kivo/unreachable.h).
using Action_Account = Account_Found;
Action_Account Find_Action_Account(Account_Side side, const std::string& columns = "");

}  // namespace kivo
