#include "kivo/member/action_frame.h"

#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/login_guard.h"
#include "kivo/output.h"
#include "kivo/request.h"

namespace kivo {

void Cant_Connect() {
    Error_Page("Can't connect to database", "Please inform the system administrator about this.");
}

void Start_Action() {
    Cgi_Init();
    Read_Config_File();
    Db_Connect_From_Config();
    if (!Db_Connected) Cant_Connect();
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
    Login_Cookies cookies = Read_Login_Cookies(side);
    // The password cookie is a password typed by whoever sends it: its tries count as a login's.
    Action_Account account = Try_Account_Password({side, {cookies.Name}, {cookies.Email}, {cookies.Password}, columns}, 1);
    // Accounts that could not be read are no refusal of his: the database is told.
    if (account.Failed) Cant_Connect();
    return account;
}

}  // namespace kivo
