#include "kivo/public/cookie_login.h"

#include "kivo/login_cookies.h"

namespace kivo {

bool Logged_Member = false;
std::string Logged_Member_Name;
bool Logged_Advertiser = false;
std::string Logged_Advertiser_Name;

void Check_Member_Cookie_Login() {
    Logged_Member_Name = Recognised_Account(Account_Side::Member);
    Logged_Member = !Logged_Member_Name.empty();
}

void Check_Advertiser_Cookie_Login() {
    Logged_Advertiser_Name = Recognised_Account(Account_Side::Advertiser);
    Logged_Advertiser = !Logged_Advertiser_Name.empty();
}

}  // namespace kivo
