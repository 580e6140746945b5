#include "kivo/public/cookie_login.h"

#include "kivo/database.h"
#include "kivo/member/common.h"
#include "kivo/scramble.h"
#include "kivo/text.h"

namespace kivo {

bool Logged_Member = false;
std::string Logged_Member_Name;
bool Logged_Advertiser = false;
std::string Logged_Advertiser_Name;

namespace {

struct Cookie_Side {
    const char* Mode_Key;
    const char* Table;
    const char* Name_Column;
    const char* Name_Cookie;
    const char* Email_Cookie;
    const char* Password_Cookie;
};

// "0": accounts are named by their name, anything else by their e-mail address. Both settings
// come with one statement, the first time either is needed.
bool By_Name(const char* mode_key) {
    static bool loaded = false;
    static std::string member_mode, advertiser_mode;
    if (!loaded) {
        loaded = true;
        Db_Query(2, "SELECT Opt,Val FROM KIVO_Default_Config WHERE Opt IN ('User_Login_With_EMail',"
                    "'Advertiser_Login_With_EMail')");
        for (long long row = 0; row < Db_Row_Count(2); ++row) {
            std::string key = Lower_Case(Db_Field(2, row, 0));
            if (key == "user_login_with_email") member_mode = Db_Field(2, row, 1);
            if (key == "advertiser_login_with_email") advertiser_mode = Db_Field(2, row, 1);
        }
    }
    return (std::string_view(mode_key) == "User_Login_With_EMail" ? member_mode : advertiser_mode) == "0";
}

// The account whose name (or e-mail address) and password match the side's cookies.
bool Recognise(const Cookie_Side& side, std::string& name) {
    name.clear();
    // Without a cookie naming an account nobody is logged in, whatever the mode: no statement needed.
    std::string name_cookie = Get_Cookie_Value(side.Name_Cookie), email_cookie = Get_Cookie_Value(side.Email_Cookie);
    if (name_cookie.empty() && email_cookie.empty()) return false;
    bool by_name = By_Name(side.Mode_Key);
    const std::string& id = by_name ? name_cookie : email_cookie;
    if (id.empty()) return false;
    // The cookie holds the password scrambled for transport; the table holds it as typed.
    std::string password = Scramble(Get_Cookie_Value(side.Password_Cookie), 0, 0);
    std::string id_column = by_name ? side.Name_Column : "E_Mail";
    Db_Query(2, std::string("SELECT ") + side.Name_Column + " FROM " + side.Table + " WHERE " + id_column + "=" +
                    Sql_Quote(id) + " AND Password=" + Sql_Quote(password));
    if (Db_Row_Count(2) < 1) return false;
    name = Db_Field(2, 0, 0);
    return true;
}

const Cookie_Side Member_Side = {"User_Login_With_EMail", "KIVO_Members", "Username",
                                 "KIVO_USERNAME", "KIVO_USER_EMAIL", "KIVO_USER_PASSWORD"};
const Cookie_Side Advertiser_Side = {"Advertiser_Login_With_EMail", "KIVO_Advertisers", "Business_Name",
                                     "KIVO_BUSINESS_NAME", "KIVO_ADVERTISER_EMAIL", "KIVO_ADVERTISER_PASSWORD"};

}  // namespace

void Check_Member_Cookie_Login() { Logged_Member = Recognise(Member_Side, Logged_Member_Name); }

void Check_Advertiser_Cookie_Login() { Logged_Advertiser = Recognise(Advertiser_Side, Logged_Advertiser_Name); }

}  // namespace kivo
