// The account pages' actions: the logged account's password and sign-up fields, and the
// unsubscribe that ends an account with its name and password.
#include <vector>

#include "kivo/database.h"
#include "kivo/login_guard.h"
#include "kivo/member/action_frame.h"
#include "kivo/member/common.h"
#include "kivo/output.h"
#include "kivo/password_stamp.h"
#include "kivo/request.h"
#include "kivo/same_site.h"
#include "kivo/settings.h"
#include "kivo/text.h"
#include "kivo/transaction.h"
#include "kivo/unreachable.h"
#include "signup.h"

namespace kivo {

namespace {

std::string Account_Page(const Signup_Request& request) {
    return request.Member ? "Affiliate_Account_Info" : "Advertiser_Account_Info";
}

[[noreturn]] void Return_To_Account_Info(const Signup_Request& request, const std::string& flag) {
    Go_To(Page_Address(request, Account_Page(request), "&" + flag));
}

// The unsubscribe's password is tried as a login's: its tries count at the side's door, and a
// held address or a wrong password goes back to the account page with nothing changed.
void Check_Unsubscribe_Password(const Signup_Request& request) {
    Account_Found found = Try_Account_Password({request.Side, {Cut(request.Name)}, {}, {Cut(request.Password)}}, 1);
    // Accounts that could not be read say nothing of his password.
    if (found.Failed) Refuse_Request();
    if (!found.Found) Return_To_Account_Info(request, "wrong_password=1");
}

}  // namespace

void Update_Account_Info(const Signup_Request& request) {
    Require_Site_Form(Account_Page(request));
    // Only the account that the login cookies name, and no other, whatever the request says.
    Account_Found recognised = Recognised_Account(request.Side);
    if (recognised.Failed) Refuse_Request();
    std::string account = recognised.Name;
    if (account.empty()) Redirect_To_Page(request.Member ? "User_Not_Logged" : "Advertiser_Not_Logged");
    const std::string* named = Find_Cgi_Var(Name_Column(request));
    if (named && Lower_Case(*named) != Lower_Case(account)) Redirect_To_Page(Account_Page(request));

    const char* table = Accounts_Table(request);
    std::vector<Signup_Field> fields = Signup_Fields(request);
    Settings widths = Column_Widths(request);
    std::string changes;
    const std::string* password = Find_Cgi_Var("Password");
    if (password) {
        if (password->empty()) Return_To_Account_Info(request, "required_field=Password");
        if (!Fits_Column(widths, "Password", *password)) Return_To_Account_Info(request, "bad_field=Password");
        changes = Password_Assignments(*password);
    }
    // Every check before anything is stored; a field the form does not send keeps its value.
    for (const auto& field : fields) {
        const std::string* value = Find_Cgi_Var(field.Name);
        if (!value) continue;
        if (field.Required && value->empty()) Return_To_Account_Info(request, "required_field=" + Url_Encode(field.Name));
        if (!Fits_Column(widths, field.Name, *value)) Return_To_Account_Info(request, "bad_field=" + Url_Encode(field.Name));
        if (!field.Doubles_Allowed) {
            if (Read_Or_Refuse(1, std::string("SELECT NULL FROM ") + table + " WHERE " + Sql_Identifier(field.Name) +
                                      "=" + Sql_Quote(*value) + " AND " + Name_Column(request) + "<>" + Sql_Quote(account) +
                                      " LIMIT 1") > 0)
                Return_To_Account_Info(request, "doubled_field=" + Url_Encode(field.Name));
        }
        changes += (changes.empty() ? "" : ",") + Sql_Identifier(field.Name) + "=" + Sql_Quote(*value);
    }
    if (changes.empty()) Go_To(Page_Address(request, Account_Page(request)));
    std::string address;
    Device_Key device_key;
    bool stored = Run_Transaction([&] {
        if (!Db_Query(1, std::string("UPDATE ") + table + " SET " + changes + " WHERE " + Name_Column(request) + "=" +
                             Sql_Quote(account)) ||
            Db_Matched_Rows(1) != 1)
            return false;
        if (!password) return true;
        if (!Db_Query(1, std::string("SELECT E_Mail,Password,Password_Stamp FROM ") + table + " WHERE " + Name_Column(request) + "=" +
                             Sql_Quote(account)) ||
            Db_Row_Count(1) != 1)
            return false;
        address = Db_Field(1, 0, 0);
        device_key = {Db_Field(1, 0, 1), Db_Field(1, 0, 2)};
        return true;
    }, 1);
    if (!stored) Refuse_Request();
    // The browser stays logged in with the new password, once it is stored, and stays known at the
    // password doors by a new device cookie: the setting ended every one given before.
    if (password) {
        Set_Login_Cookies(request.Side, {account, address, *password}, "");
        Set_Device_Cookie(Device_Of(request.Side), account, device_key);
    }
    Go_To(Page_Address(request, Account_Page(request)));
}

void Delete_Account(const Signup_Request& request) {
    Require_Site_Form(Account_Page(request));
    Check_Unsubscribe_Password(request);
    const char* table = Accounts_Table(request);
    const char* name_column = Name_Column(request);
    std::string name = Cut(request.Name), password = Cut(request.Password);
    std::string match = std::string(" WHERE ") + name_column + "=" + Sql_Quote(name) + " AND Password=" + Sql_Quote(password);

    bool wrong_password = false;
    auto run = [&](const std::string& statement) { return Db_Query(1, statement); };
    Transaction_End end = Run_Transaction([&] {
        wrong_password = false;
        if (!run(std::string("SELECT ") + name_column + ",E_Mail,Signup_Time FROM " + table + match + " FOR UPDATE"))
            return Transaction_End::Failed;
        // Only the one account that name and password matched goes; a wrong password changes nothing.
        if (Db_Row_Count(1) != 1) {
            wrong_password = true;
            return Transaction_End::Rollback;
        }
        std::string stored = Db_Field(1, 0, 0), address = Db_Field(1, 0, 1), signed_up = Db_Field(1, 0, 2);
        std::string quoted = Sql_Quote(stored), time = signed_up.empty() ? std::string("NULL") : Sql_Quote(signed_up);
        if (!run(std::string("DELETE FROM ") + table + match) || Db_Affected_Rows(1) != 1) return Transaction_End::Failed;
        bool unlinked;
        if (request.Member) {
            unlinked = run("UPDATE KIVO_Members SET Referrer='' WHERE Referrer=" + quoted) &&
                       run("UPDATE KIVO_Advertisers SET Referrer='' WHERE Referrer=" + quoted + " AND Referrer_Type=0") &&
                       run("DELETE FROM KIVO_Uplines WHERE Username=" + quoted) &&
                       run("SELECT * FROM KIVO_Uplines LIMIT 0");
            // His downline keeps an empty level where he stood.
            std::vector<std::string> levels;
            for (long long column = 1; unlinked && column < Db_Field_Count(1); ++column)
                levels.push_back(Sql_Identifier(Db_Field_Name(1, column)));
            for (const auto& level : levels)
                unlinked = unlinked && (level.empty() || run("UPDATE KIVO_Uplines SET " + level + "='' WHERE " + level + "=" + quoted));
            unlinked = unlinked && run("INSERT INTO KIVO_Deleted_Users VALUES (" + quoted + "," + Sql_Quote(address) + "," +
                                       time + ",NOW(),0)");
        } else {
            unlinked = run("UPDATE KIVO_Advertisers SET Referrer='' WHERE Referrer=" + quoted + " AND Referrer_Type=1") &&
                       run("INSERT INTO KIVO_Deleted_Advertisers VALUES (" + quoted + "," + Sql_Quote(address) + "," + time +
                           ",NOW())");
        }
        return unlinked ? Transaction_End::Commit : Transaction_End::Failed;
    }, 1);
    if (wrong_password) Return_To_Account_Info(request, "wrong_password=1");
    if (end != Transaction_End::Commit) Refuse_Request();
    Clear_Login_Cookies(request.Side);
    Redirect_To_Page(request.Member ? "User_Unsubscribe" : "Advertiser_Unsubscribe");
}

}  // namespace kivo
