#include "kivo/member/action_frame.h"

#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/login_guard.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/unreachable.h"

namespace kivo {

namespace {

const Unreachable_Words Unreachable = {"Can't connect to database",
                                       "Please inform the system administrator about this."};

}  // namespace

void Start_Action() {
    Cgi_Init();
    Read_Config_File();
    Connect_Or_Unreachable_Page(Unreachable);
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
    // Accounts that could not be read are no refusal of his: the request is refused.
    if (account.Failed) Refuse_Request();
    return account;
}

}  // namespace kivo
