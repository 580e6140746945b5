// The login state of a public request: the member and the advertiser recognised from the login
// cookies, checked against their tables once per request and read-only afterwards.
#pragma once
#include <string>

namespace kivo {

extern bool Logged_Member;
extern std::string Logged_Member_Name;  // the Username as stored; empty when not logged
extern bool Logged_Advertiser;
extern std::string Logged_Advertiser_Name;  // the Business_Name as stored; empty when not logged

// Both use result slot 2 only, so that the page row stays in slot 1. Accounts that cannot be read
// end the request with Refuse_Request (kivo/unreachable.h).
void Check_Member_Cookie_Login();
void Check_Advertiser_Cookie_Login();

}  // namespace kivo
