#include "kivo/member/action_frame.h"

#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/login_guard.h"
#include "kivo/output.h"
#include "kivo/request.h"

namespace kivo {

void Start_Action(bool quiet) {
    Cgi_Init();
    Read_Config_File();
    Db_Connect_From_Config();
    if (Db_Connected) return;
    if (!quiet) Error_Page("Can't connect to database", "Please inform the system administrator about this.");
    End_Process(0);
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
    // One select per cookie that names somebody, each down its own index; the name's first.
    std::string head = "SELECT " + name_column + (columns.empty() ? "" : "," + columns) + ",";
    std::string tail = std::string(" FROM ") + (member ? "KIVO_Members" : "KIVO_Advertisers") + " WHERE ";
    std::string password = " AND Password=" + Sql_Quote(cookies.Password);
    std::vector<std::string> selects;
    if (!cookies.Name.empty()) selects.push_back(head + "0 AS Preference" + tail + name_column + "=" + Sql_Quote(cookies.Name) + password);
    if (!cookies.Email.empty()) selects.push_back(head + "1 AS Preference" + tail + "E_Mail=" + Sql_Quote(cookies.Email) + password);
    if (selects.empty()) return account;
    std::string statement = selects.size() == 1 ? selects[0] : "(" + selects[0] + ") UNION ALL (" + selects[1] + ")";
    // The password cookie is a password typed by whoever sends it: its tries count as a login's.
    if (!Guarded_Lookup(member ? Member_Door : Advertiser_Door, {cookies.Name, cookies.Email}, 1,
                        statement + " ORDER BY Preference LIMIT 1"))
        return account;
    account.Found = true;
    account.Name = Db_Field(1, 0, 0);
    // Past the columns asked for come the preference and the guard's count.
    for (long long column = 1; column + 2 < Db_Field_Count(1); ++column) account.Values.push_back(Db_Field(1, 0, column));
    return account;
}

}  // namespace kivo
