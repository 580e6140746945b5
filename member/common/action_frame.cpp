#include "kivo/member/action_frame.h"

#include <cstdlib>

#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"

namespace kivo {

void Start_Action(bool quiet) {
    Cgi_Init();
    Read_Config_File();
    Db_Connect_From_Config();
    if (Db_Connected) return;
    if (!quiet) Error_Page("Can't connect to database", "Please inform the system administrator about this.");
    Free_Cgi_Vars();
    std::exit(0);
}

std::string Safe_Return_Address(const std::string& address) {
    for (unsigned char c : address)
        if (c < 0x20 || c == 0x7F) return Same_Site_Address("");
    return Same_Site_Address(address);
}

void Go_Back() {
    Redirect(Safe_Return_Address(Get_Env_Var("HTTP_REFERER")));
    End_Process(0);
}

void Return_To_Url() {
    Redirect(Safe_Return_Address(Cgi_Var("url")));
    End_Process(0);
}

Action_Account Find_Action_Account(Account_Side side, const std::string& columns) {
    Action_Account account;
    Login_Cookies cookies = Read_Login_Cookies(side);
    bool member = side == Account_Side::Member;
    std::string name_column = member ? "Username" : "Business_Name";
    std::string named;
    if (!cookies.Name.empty()) named = name_column + "=" + Sql_Quote(cookies.Name);
    std::string mailed;
    if (!cookies.Email.empty()) mailed = "E_Mail=" + Sql_Quote(cookies.Email);
    if (named.empty() && mailed.empty()) return account;
    std::string which = named.empty() ? mailed : mailed.empty() ? named : "(" + named + " OR " + mailed + ")";
    std::string statement = "SELECT " + name_column + (columns.empty() ? "" : "," + columns) + " FROM " +
                            (member ? "KIVO_Members" : "KIVO_Advertisers") + " WHERE " + which +
                            " AND Password=" + Sql_Quote(cookies.Password);
    if (!named.empty() && !mailed.empty()) statement += " ORDER BY " + named + " DESC";
    Db_Query(1, statement + " LIMIT 1");
    if (Db_Row_Count(1) < 1) return account;
    account.Found = true;
    account.Name = Db_Field(1, 0, 0);
    for (long long column = 1; column < Db_Field_Count(1); ++column) account.Values.push_back(Db_Field(1, 0, column));
    return account;
}

}  // namespace kivo
