#include "kivo/visits/login_block.h"

#include <vector>

#include "kivo/database.h"
#include "kivo/login_cookies.h"
#include "kivo/login_guard.h"
#include "kivo/member/common.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "kivo/visits/visit_request.h"

namespace kivo {

Visit_Member Check_Visit_Login(const std::string& prefix, const std::string& session_time_out) {
    Login_Cookies cookies = Read_Login_Cookies(Account_Side::Member);
    std::vector<std::string> passwords;
    for (const std::string& password : {Cut(cookies.Password), Cut(Cgi_Var("password"))})
        if (!password.empty()) passwords.push_back(password);
    Account_Password_Try login{Account_Side::Member, {Cut(cookies.Name), Cut(Cgi_Var("username"))},
                               {Cut(cookies.Email), Cut(Cgi_Var("e_mail"))}, passwords, "User_Type,Status"};
    // The sources may be mixed (the name from the cookie, the password from the request); each
    // password tried counts at the members' login door, as a login's does. Nobody named: no statement.
    Account_Found account;
    if (!passwords.empty()) account = Try_Account_Password(login, 1);
    // Accounts that could not be read say nothing of the member: the database is told, not him.
    if (account.Failed) Visit_Database_Failed();
    if (!account.Found) Redirect_To_Page(prefix + "_User_Not_Logged");
    if (account.Values[1] != "1") Redirect_To_Page(prefix + "_User_Not_Active");
    Visit_Member member{Cut(account.Name), Cut(account.Values[0])};

    long long seconds = 0;
    if (!Parse_Whole(session_time_out, seconds) || seconds < 0) seconds = 0;
    if (!Db_Query(1, "SELECT NULL FROM KIVO_Users_Login_Sessions WHERE User=" + Sql_Quote(member.Name) +
                         " AND Logout_Time IS NULL AND Login_Time>=NOW()-INTERVAL " + std::to_string(seconds) +
                         " SECOND LIMIT 1"))
        Visit_Database_Failed();
    if (Db_Row_Count(1) < 1) Redirect_To_Page(prefix + "_User_Not_Logged");
    return member;
}

}  // namespace kivo
