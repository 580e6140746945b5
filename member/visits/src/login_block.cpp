#include "kivo/visits/login_block.h"

#include <vector>

#include "kivo/database.h"
#include "kivo/login_guard.h"
#include "kivo/member/common.h"
#include "kivo/login_cookies.h"
#include "kivo/request.h"
#include "kivo/text.h"

namespace kivo {

namespace {

// "('a','b')" of the values that are not empty; empty when none is.
std::string Filled_List(std::initializer_list<std::string> values) {
    std::string list;
    for (const std::string& value : values) {
        if (value.empty()) continue;
        list += (list.empty() ? "(" : ",") + Sql_Quote(value);
    }
    return list.empty() ? list : list + ")";
}

}  // namespace

Visit_Member Check_Visit_Login(const std::string& prefix, const std::string& session_time_out) {
    Login_Cookies cookies = Read_Login_Cookies(Account_Side::Member);
    std::string names = Filled_List({Cut(cookies.Name), Cut(Cgi_Var("username"))});
    std::string addresses = Filled_List({Cut(cookies.Email), Cut(Cgi_Var("e_mail"))});
    std::string passwords = Filled_List({Cut(cookies.Password), Cut(Cgi_Var("password"))});
    if ((names.empty() && addresses.empty()) || passwords.empty()) Redirect_To_Page(prefix + "_User_Not_Logged");

    std::string who = names.empty() ? "E_Mail IN " + addresses
                      : addresses.empty() ? "Username IN " + names
                                          : "(Username IN " + names + " OR E_Mail IN " + addresses + ")";
    // Tries count at the members' login door for every name and address given, as a login's do.
    if (!Guarded_Lookup(Member_Door, {Cut(cookies.Name), Cut(Cgi_Var("username")), Cut(cookies.Email), Cut(Cgi_Var("e_mail"))}, 1,
                        "SELECT Username,User_Type,Status,E_Mail FROM KIVO_Members WHERE " + who + " AND Password IN " + passwords,
                        {0, 3}))
        Redirect_To_Page(prefix + "_User_Not_Logged");
    if (Db_Field(1, 0, 2) != "1") Redirect_To_Page(prefix + "_User_Not_Active");
    Visit_Member member{Cut(Db_Field(1, 0, 0)), Cut(Db_Field(1, 0, 1))};

    long long seconds = 0;
    if (!Parse_Whole(session_time_out, seconds) || seconds < 0) seconds = 0;
    Db_Query(1, "SELECT NULL FROM KIVO_Users_Login_Sessions WHERE User=" + Sql_Quote(member.Name) +
                    " AND Logout_Time IS NULL AND Login_Time>=NOW()-INTERVAL " + std::to_string(seconds) +
                    " SECOND LIMIT 1");
    if (Db_Row_Count(1) < 1) Redirect_To_Page(prefix + "_User_Not_Logged");
    return member;
}

}  // namespace kivo
