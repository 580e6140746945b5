#include "kivo/public/cookie_login.h"

#include "kivo/login_cookies.h"
#include "kivo/login_guard.h"
#include "kivo/unreachable.h"

namespace kivo {

bool Logged_Member = false;
std::string Logged_Member_Name;
bool Logged_Advertiser = false;
std::string Logged_Advertiser_Name;

namespace {

// The account the side's cookies log in. Accounts that cannot be read refuse the request: shown
// as to a visitor, the page would tell a member who is logged in to log in first.
std::string Recognised_Name(Account_Side side) {
    Account_Found found = Recognised_Account(side);
    if (found.Failed) Refuse_Request();
    return found.Name;
}

}  // namespace

void Check_Member_Cookie_Login() {
    Logged_Member_Name = Recognised_Name(Account_Side::Member);
    Logged_Member = !Logged_Member_Name.empty();
}

void Check_Advertiser_Cookie_Login() {
    Logged_Advertiser_Name = Recognised_Name(Account_Side::Advertiser);
    Logged_Advertiser = !Logged_Advertiser_Name.empty();
}

}  // namespace kivo
