#include "kivo/public/cookie_login.h"

#include "kivo/login_cookies.h"
#include "kivo/login_guard.h"

namespace kivo {

bool Logged_Member = false;
std::string Logged_Member_Name;
bool Logged_Advertiser = false;
std::string Logged_Advertiser_Name;

// Accounts that cannot be read show the page as to a visitor: nothing is refused there.
void Check_Member_Cookie_Login() {
    Logged_Member_Name = Recognised_Account(Account_Side::Member).Name;
    Logged_Member = !Logged_Member_Name.empty();
}

void Check_Advertiser_Cookie_Login() {
    Logged_Advertiser_Name = Recognised_Account(Account_Side::Advertiser).Name;
    Logged_Advertiser = !Logged_Advertiser_Name.empty();
}

}  // namespace kivo
