// The sign-up's gate, the e-mail verification steps and the ways back to the site's pages.
#include "kivo/database.h"
#include "kivo/log_totals.h"
#include "kivo/login_guard.h"
#include "kivo/member/common.h"
#include "kivo/output.h"
#include "kivo/public/client_checks.h"
#include "kivo/random.h"
#include "kivo/remembered.h"
#include "kivo/request.h"
#include "kivo/sendmail.h"
#include "kivo/settings.h"
#include "kivo/text.h"
#include "kivo/transaction.h"
#include "kivo/unreachable.h"
#include "signup.h"

namespace kivo {

const char* Accounts_Table(const Signup_Request& request) {
    return request.Member ? "KIVO_Members" : "KIVO_Advertisers";
}
const char* Name_Column(const Signup_Request& request) { return request.Member ? "Username" : "Business_Name"; }
const char* Fields_Table(const Signup_Request& request) {
    return request.Member ? "KIVO_Member_Signup_Info" : "KIVO_Advertiser_Signup_Info";
}

void Go_To(const std::string& address) {
    Redirect(address);
    End_Process(0);
}

std::string Page_Address(const Signup_Request& request, const std::string& page, const std::string& variables) {
    return request.Front + "?page=" + page + variables;
}

std::string Kept_Values(const Signup_Request& request) {
    std::string values = "&Referrer=" + Url_Encode(request.Referrer);
    if (!request.Member) values += "&Referrer_Type=" + Url_Encode(request.Referrer_Type);
    return values + "&E_Mail=" + Url_Encode(request.E_Mail);
}

void Return_To_Signup_Form(const Signup_Request& request, const std::string& flag) {
    Go_To(Page_Address(request, request.Member ? "User_Signup_Form" : "Advertiser_Signup_Form",
                       "&" + flag + Kept_Values(request)));
}

namespace {

// A number of seconds from a setting; false when it is empty or no number (the rule is then off).
bool Interval_Setting(const std::string& text, std::string& seconds) { return Parse_Decimal(text, seconds); }

}  // namespace

void Check_Signup_Limit(const Signup_Request& request) {
    // No limit set: nothing to count. A stored text that is no number counts as 0, as the server
    // compares it.
    std::string value = Read_Setting(Signup_Config, request.Member ? "Max_Members_Signup" : "Max_Advertisers_Signup");
    if (value.empty()) return;
    long long limit = Whole_Part(value).value_or(0), count = 0;
    if (limit > 0) {
        // Counted from the rows per status kept beside the accounts' table: a few rows whatever it holds.
        Read_Or_Refuse(1, Account_Count_Statement(Accounts_Table(request)));
        Parse_Whole(Db_Field(1, 0, 0), count);
    }
    if (count >= limit) Redirect_To_Page(request.Member ? "Signup_Max_Users_Reached" : "Signup_Max_Advertisers_Reached");
}

void Check_Signup_Allowed(const Signup_Request& request) {
    Settings settings = request.Member
        ? Read_Settings(Signup_Config, {"Suspend_Members_Signup", "Same_IP_Blocking_Interval"})
        : Read_Settings(Signup_Config, {"Suspend_Advertisers_Signup"});
    std::string suspended = Settings_Value(settings, request.Member ? "Suspend_Members_Signup" : "Suspend_Advertisers_Signup");
    if (!suspended.empty() && suspended != "0")
        Redirect_To_Page(request.Member ? "User_Signup_Suspended" : "Advertiser_Signup_Suspended");
    Check_Signup_Limit(request);

    // One member per address within the interval, by sign-up and by login: read with the block lists.
    std::string seconds, address = Sql_Quote(Get_Env_Var("REMOTE_ADDR")), recent_use;
    if (request.Member && Interval_Setting(Settings_Value(settings, "Same_IP_Blocking_Interval"), seconds))
        recent_use = "SELECT EXISTS(SELECT NULL FROM KIVO_Members WHERE Signup_IP=" + address +
                     " AND Signup_Time>=NOW()-INTERVAL " + seconds + " SECOND) OR EXISTS(SELECT NULL FROM "
                     "KIVO_Users_Login_Sessions WHERE IP=" + address + " AND Login_Time>=NOW()-INTERVAL " + seconds +
                     " SECOND)";
    Client_Blocks blocks = Read_Client_Blocks(recent_use.empty() ? std::vector<std::string>{} : std::vector{recent_use});
    if (blocks.Ip) Redirect_To_Page("Blocked_IP");
    if (blocks.Domain) Redirect_To_Page("Blocked_Domain");
    if (blocks.Browser) Redirect_To_Page("Blocked_Browser");
    if (blocks.Country) Redirect_To_Page("Blocked_Country");
    if (recent_use.empty()) return;
    const Remembered_Answer& recent = Remembered(recent_use);
    if (!recent.Succeeded) Refuse_Request();
    if (recent.Field(0, 0) == "1") Redirect_To_Page("Recent_Used_IP");
}

void Ask_E_Mail_To_Verify(const Signup_Request& request) {
    Go_To(Page_Address(request, "Get_EMail_To_Verify", "&Referrer=" + Url_Encode(request.Referrer)));
}

void Send_Verification_Code(const Signup_Request& request) {
    const std::string& address = request.E_Mail;
    if (request.Mode == '0') {
        if (!Plain_Mail_Address(address) || address.size() > Max_Text)
            Go_To(Page_Address(request, "Get_EMail_To_Verify", "&bad_field=E_Mail&Referrer=" + Url_Encode(request.Referrer)));
        if (Read_Or_Refuse(1, "SELECT NULL FROM KIVO_Members WHERE E_Mail=" + Sql_Quote(address) + " LIMIT 1") > 0)
            Redirect_To_Page("User_EMail_Already_in_Database");
    }
    if (Blocked_By_Pattern(address, "KIVO_Blocked_Domains", "Domain")) Redirect_To_Page("Bad_EMail_Domain");
    std::string code = std::to_string(Secure_Random_Below(100000000));
    // One code an address at a time: a new one replaces those not yet used, unless no more mail
    // may go to the address for a while; then the code already mailed stays the one.
    if (Allowance_Left(Mails_About(address))) Run_Transaction([&] {
        bool stored = Db_Query(1, "DELETE FROM KIVO_EMail_Verification WHERE E_Mail=" + Sql_Quote(address) + " AND Verified=0") &&
                      Db_Query(1, "INSERT INTO KIVO_EMail_Verification (E_Mail,Code,Verified) VALUES (" + Sql_Quote(address) +
                                      "," + code + ",0)");
        return stored ? Transaction_End::Commit : Transaction_End::Failed;
    }, 1);
    std::string encoded = Url_Encode(address);
    Go_To("kivomsg.cgi?msg=0&e_mail=" + encoded + "&to=" + encoded + "&user_type=2&text_type=HTML&Referrer=" +
          Url_Encode(request.Referrer) + "&url=" + Url_Encode(Page_Address(request, "EMail_Verification_Code_Sent")));
}

void Verify_E_Mail_Code(const Signup_Request& request) {
    // Codes are guessed per address: past a few wrong ones every try waits, the right one too. A try
    // that cannot be counted (its row in use) compares nothing and is refused.
    Login_Try counted = Begin_Login_Try(Code_Door, {request.E_Mail});
    if (counted.Not_Counted) Refuse_Request();
    if (!counted.Allowed) Redirect_To_Page("Invalid_EMail_Verification_Code");
    long long code = 0;
    std::string address = Sql_Quote(request.E_Mail);
    if (!Parse_Whole(Cgi_Var("Code"), code) ||
        Read_Or_Refuse(1, "SELECT NULL FROM KIVO_EMail_Verification WHERE E_Mail=" + address + " AND Code=" +
                              std::to_string(code)) == 0)
        Redirect_To_Page("Invalid_EMail_Verification_Code");
    Login_Succeeded(Code_Door, {request.E_Mail});
    // The address counts as verified only once that is stored.
    Change_Or_Refuse(1, "UPDATE KIVO_EMail_Verification SET Verified=1 WHERE E_Mail=" + address);
}

void Redirect_To_Signup_Form(const Signup_Request& request) {
    Go_To(Page_Address(request, request.Member ? "User_Signup_Form" : "Advertiser_Signup_Form", Kept_Values(request)));
}

Waiting_Signup Waiting_Account(const Signup_Request& request) {
    if (Read_Or_Refuse(1, "SELECT Username,Referrer FROM KIVO_Members WHERE E_Mail=" + Sql_Quote(request.E_Mail) +
                              " AND Status=0 LIMIT 1") < 1)
        return {};
    return {Db_Field(1, 0, 0), Db_Field(1, 0, 1)};
}

}  // namespace kivo
