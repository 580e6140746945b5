// kivologin.cgi: members and advertisers log in (a session row and the login cookies) and out
// (their sessions closed and the cookies cleared), then go on to a page of the site.
#include <optional>
#include <string_view>
#include <vector>

#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/login_cookies.h"
#include "kivo/login_guard.h"
#include "kivo/member_housekeeping.h"
#include "kivo/member/common.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/same_site.h"
#include "kivo/settings.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"

using namespace kivo;

namespace {

// Held at the door: he is told how long to wait, whatever password he typed, so that a right one
// is not taken for forgotten.
[[noreturn]] void Held_At_The_Door(const Login_Try& held) {
    Error_Page("Too many failed logins", Escaped(Login_Held_Message(held)));
}

struct Login_Request {
    char Op = 0;
    Account_Side Side = Account_Side::Member;
    bool Known_Side = false;
    std::string Id;
    std::string Email;
    std::string Password;
    std::string Url;
};

char First(const std::string& text) { return text.empty() ? 0 : text[0]; }

Login_Request Read_Login_Request() {
    Login_Request request;
    request.Op = First(Cgi_Var("op"));
    char kind = First(Cgi_Var("ut"));
    request.Known_Side = kind == '0' || kind == '1';
    request.Side = kind == '1' ? Account_Side::Advertiser : Account_Side::Member;
    request.Id = Cut(Cgi_Var("id"));
    request.Email = Cut(Cgi_Var("email"));
    request.Password = Cut(Cgi_Var("pass"));
    // "crypt" 1: the password comes in the form the password cookie holds.
    if (Cgi_Var("crypt") == "1") request.Password = Password_From_Cookie_Value(request.Password);
    request.Url = Cut(Cgi_Var("url"));
    return request;
}

// A number of seconds from a setting: its whole part, 0 for a text that is no number.
long long Seconds(const std::string& text) { return Whole_Part(text).value_or(0); }

std::string Sessions_Table(Account_Side side) {
    return side == Account_Side::Member ? "KIVO_Users_Login_Sessions" : "KIVO_Advertisers_Login_Sessions";
}
std::string Session_Owner(Account_Side side) { return side == Account_Side::Member ? "User" : "Advertiser"; }

// Whether another member logged in from this address within the interval; an empty interval is
// no rule. Nothing when the sessions could not be read.
std::optional<bool> Address_Recently_Used(const std::string& name, const std::string& interval) {
    std::string seconds;
    if (!Parse_Decimal(interval, seconds)) return false;
    if (!Db_Query(1, "SELECT NULL FROM KIVO_Users_Login_Sessions WHERE IP=" + Sql_Quote(Get_Env_Var("REMOTE_ADDR")) +
                         " AND Login_Time>=NOW()-INTERVAL " + seconds + " SECOND AND User<>" + Sql_Quote(name) +
                         " LIMIT 1"))
        return std::nullopt;
    return Db_Row_Count(1) > 0;
}

// The account's earlier open sessions end when they would have timed out, never later than now.
std::string End_Earlier_Sessions(Account_Side side, const std::string& name, long long time_out) {
    return "UPDATE " + Sessions_Table(side) + " SET Logout_Time=LEAST(DATE_ADD(Login_Time,INTERVAL " +
           std::to_string(time_out) + " SECOND),NOW()) WHERE Logout_Time IS NULL AND " + Session_Owner(side) + "=" +
           Sql_Quote(name);
}

std::string New_Session(Account_Side side, const std::string& name) {
    return "INSERT INTO " + Sessions_Table(side) + " (" + Session_Owner(side) + ",Login_Time,IP,Browser) VALUES (" +
           Sql_Quote(name) + ",NOW()," + Sql_Quote(Get_Env_Var("REMOTE_ADDR")) + "," +
           Sql_Quote(Get_Env_Var("HTTP_USER_AGENT")) + ")";
}

// The advertiser's type: the one of the highest threshold that his paid purchases reach; none
// reached leaves his type as it is. Whether the statements went through.
bool Update_Advertiser_Type(const std::string& name) {
    if (!Db_Query(1, "SELECT Name FROM KIVO_Advertising_Types WHERE Cash_Spent<=(SELECT IFNULL(SUM(Quantity*Price),0) "
                     "FROM KIVO_Shopping_Box WHERE Advertiser=" + Sql_Quote(name) + " AND Payment_Status=1) "
                     "ORDER BY Cash_Spent DESC LIMIT 1"))
        return false;
    if (Db_Row_Count(1) < 1) return true;
    return Db_Query(1, "UPDATE KIVO_Advertisers SET Advertiser_Type=" + Sql_Quote(Db_Field(1, 0, 0)) +
                           " WHERE Business_Name=" + Sql_Quote(name));
}

// The members whose vacation has ended are active again, at every try of the door; an account let
// in gets its session and, a member his time of login, an advertiser his type. Made inside the
// login's one transaction: a login cut short leaves none of it. The members back from vacation are
// found in the round trip of the first write (after a write that failed, none is sent: a deadlock
// has ended the transaction). Whether all went through.
bool Store_Login(Account_Side side, const std::string& name, bool let_in, long long time_out) {
    std::vector<std::string> statements = {Find_Members(Vacation_End())};
    if (let_in) statements.push_back(End_Earlier_Sessions(side, name, time_out));
    std::vector<std::string> back;
    bool stored = true;
    Db_Query_Together(1, statements, [&](std::size_t n, bool succeeded) {
        if (n == 0) back = Members_Found(1);
        stored = stored && succeeded;
    });
    if (!stored || !Change_Found(Vacation_End(), back, 1)) return false;
    if (!let_in) return true;
    if (!Db_Query(1, New_Session(side, name))) return false;
    if (side == Account_Side::Advertiser) return Update_Advertiser_Type(name);
    return Db_Query(1, "UPDATE KIVO_Members SET Last_Login=NOW() WHERE Username=" + Sql_Quote(name));
}

void Login_Account(const Login_Request& request) {
    bool member = request.Side == Account_Side::Member;
    const char* refused = member ? "User_Cant_Login" : "Advertiser_Cant_Login";
    // A login that another site's page or a link from outside sent logs nobody in.
    Require_Site_Form(member ? "Member_Login" : "Advertiser_Login");
    Settings settings = Read_Settings(Default_Config, {"Advertiser_Login_With_EMail", "Same_IP_Blocking_Interval",
                                                       "Session_Time_Out", "User_Login_With_EMail"});
    long long time_out = Seconds(Settings_Value(settings, "Session_Time_Out"));
    bool by_email = Settings_Value(settings, member ? "User_Login_With_EMail" : "Advertiser_Login_With_EMail") != "0";

    // A member names himself by his name or his address, an advertiser by his name; an empty
    // value names nobody. Guessing is slowed per account: past a few failures every try at it
    // waits, the right one too, and is told so. The login's writes share the commit of the door's
    // own where its count allows.
    bool let_in = false;
    Account_Found found = Try_Account_Password(
        {request.Side, {request.Id}, member ? std::vector{request.Email} : std::vector<std::string>{}, {request.Password},
         "E_Mail,Password,Password_Stamp", member ? "Status IN (1,2,3)" : "Status=1"},
        1, [&](const Account_Found& tried) {
            std::optional<bool> used = false;
            if (tried.Found && member)
                used = Address_Recently_Used(tried.Name, Settings_Value(settings, "Same_IP_Blocking_Interval"));
            // Sessions that could not be read let nobody in: the login is refused, nothing stored.
            if (!used) return false;
            let_in = tried.Found && !*used;
            return Store_Login(request.Side, tried.Name, let_in, time_out);
        });
    // Accounts that could not be read, or a try that the door could not count, say nothing of his
    // password: the request is refused.
    if (found.Failed) Refuse_Request();
    if (found.Held) Held_At_The_Door(*found.Held);
    if (!found.Stored) Refuse_Request();
    if (!found.Found) Redirect_To_Page(refused);
    if (!let_in) Redirect_To_Page("Recent_Used_IP");
    Login_Cookies account{found.Name, found.Values[0], request.Password};

    // In e-mail mode the login lasts the session time-out; in name mode as long as the browser.
    Set_Login_Cookies(request.Side, account, by_email ? Cookie_Expiry_Text(time_out) : "");
    // This browser is known at the account's password doors from now on, by a cookie of its own.
    Set_Device_Cookie(Device_Of(request.Side), account.Name, {found.Values[1], found.Values[2]});
    Redirect(Same_Site_Address(request.Url));
}

void Logout_Account(Login_Request request) {
    // The site's logout forms carry no password: it comes from the side's own cookies.
    Login_Cookies cookies = Read_Login_Cookies(request.Side);
    if (request.Id.empty()) request.Id = cookies.Name;
    if (request.Password.empty()) request.Password = cookies.Password;
    // Another site's page or a link from outside logs nobody out; the logout forms stand on the
    // side's area pages.
    Require_Site_Form(request.Side == Account_Side::Member ? "Member_Area" : "Advertiser_Area");
    // A logout's answer tells whether the password was right, so its tries count as a login's do.
    Account_Found found = Try_Account_Password({request.Side, {request.Id}, {}, {request.Password}}, 1);
    if (found.Failed) Refuse_Request();
    if (found.Found) {
        Change_Or_Refuse(1, "UPDATE " + Sessions_Table(request.Side) + " SET Logout_Time=NOW() WHERE Logout_Time IS NULL AND " +
                                Session_Owner(request.Side) + "=" + Sql_Quote(found.Name));
        // The device cookie stays: the browser remains one that has logged in to the account.
        Clear_Login_Cookies(request.Side);
    }
    Redirect(Same_Site_Address(request.Url));
}

}  // namespace

int main() {
    Cgi_Init();
    Read_Config_File();
    Connect_Or_Unreachable_Page(
        {"Can't connect to the database.", "Please, inform the administrator about any problem on this site."});

    Login_Request request = Read_Login_Request();
    if (request.Known_Side && request.Op == '0') Login_Account(request);
    if (request.Known_Side && request.Op == '1') Logout_Account(request);
    End_Process(0);
}
