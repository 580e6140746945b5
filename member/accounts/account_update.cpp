// The account pages' actions: the logged account's password and sign-up fields, and the
// unsubscribe that ends an account with its name and password.
#include <vector>

#include "kivo/database.h"
#include "kivo/login_guard.h"
#include "kivo/member/common.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/same_site.h"
#include "kivo/settings.h"
#include "kivo/text.h"
#include "signup.h"

namespace kivo {

namespace {

std::string Account_Page(const Signup_Request& request) {
    return request.Member ? "Affiliate_Account_Info" : "Advertiser_Account_Info";
}

[[noreturn]] void Return_To_Account_Info(const Signup_Request& request, const std::string& flag) {
    Go_To(Page_Address(request, Account_Page(request), "&" + flag));
}

long long Column_Width(const char* table, const std::string& column) {
    Db_Query(1, std::string("SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() "
                            "AND TABLE_NAME='") + table + "' AND COLUMN_NAME=" + Sql_Quote(column));
    long long width = -1;
    Parse_Whole(Db_Field(1, 0, 0), width);
    return width;
}

bool Too_Long(const char* table, const std::string& column, const std::string& value) {
    long long width = Column_Width(table, column);
    return width >= 0 && static_cast<long long>(value.size()) > width;
}

// The unsubscribe's password is tried as a login's: its tries count at the side's door, and a
// held address or a wrong password goes back to the account page with nothing changed.
void Check_Unsubscribe_Password(const Signup_Request& request) {
    std::string_view door = request.Member ? Member_Door : Advertiser_Door;
    std::string name = Cut(request.Name);
    if (!Begin_Login_Try(door, {name}).Allowed) Return_To_Account_Info(request, "wrong_password=1");
    Db_Query(1, std::string("SELECT ") + Name_Column(request) + ",E_Mail FROM " + Accounts_Table(request) + " WHERE " +
                    Name_Column(request) + "=" + Sql_Quote(name) + " AND Password=" + Sql_Quote(Cut(request.Password)) +
                    " LIMIT 1");
    if (Db_Row_Count(1) < 1) Return_To_Account_Info(request, "wrong_password=1");
    Login_Succeeded(door, {Db_Field(1, 0, 0), Db_Field(1, 0, 1)});
}

}  // namespace

void Update_Account_Info(const Signup_Request& request) {
    if (!Same_Site_Request()) Redirect_To_Page(Account_Page(request));
    // Only the account that the login cookies name, and no other, whatever the request says.
    std::string account = Recognised_Account(request.Side);
    if (account.empty()) Redirect_To_Page(request.Member ? "User_Not_Logged" : "Advertiser_Not_Logged");
    const std::string* named = Find_Cgi_Var(Name_Column(request));
    if (named && Lower_Case(*named) != Lower_Case(account)) Redirect_To_Page(Account_Page(request));

    const char* table = Accounts_Table(request);
    std::string changes;
    const std::string* password = Find_Cgi_Var("Password");
    if (password) {
        if (password->empty()) Return_To_Account_Info(request, "required_field=Password");
        if (Too_Long(table, "Password", *password)) Return_To_Account_Info(request, "bad_field=Password");
        changes = "Password=" + Sql_Quote(*password);
    }
    Db_Query(1, std::string("SELECT Name,Requirement,Allow_Doubled FROM ") + Fields_Table(request));
    std::vector<std::vector<std::string>> fields;
    for (long long row = 0; row < Db_Row_Count(1); ++row)
        fields.push_back({Db_Field(1, row, 0), Db_Field(1, row, 1), Db_Field(1, row, 2)});
    // Every check before anything is stored; a field the form does not send keeps its value.
    for (const auto& field : fields) {
        const std::string& name = field[0];
        const std::string* value = Find_Cgi_Var(name);
        if (!value || !Is_Valid_Identifier(name)) continue;
        if (field[1] == "1" && value->empty()) Return_To_Account_Info(request, "required_field=" + Url_Encode(name));
        if (Too_Long(table, name, *value)) Return_To_Account_Info(request, "bad_field=" + Url_Encode(name));
        if (field[2] == "0") {
            Db_Query(1, std::string("SELECT NULL FROM ") + table + " WHERE " + Sql_Identifier(name) + "=" + Sql_Quote(*value) +
                            " AND " + Name_Column(request) + "<>" + Sql_Quote(account) + " LIMIT 1");
            if (Db_Row_Count(1) > 0) Return_To_Account_Info(request, "doubled_field=" + Url_Encode(name));
        }
        changes += (changes.empty() ? "" : ",") + Sql_Identifier(name) + "=" + Sql_Quote(*value);
    }
    if (!changes.empty())
        Db_Query(1, std::string("UPDATE ") + table + " SET " + changes + " WHERE " + Name_Column(request) + "=" + Sql_Quote(account));
    // The browser stays logged in with the new password.
    if (password) {
        Db_Query(1, std::string("SELECT E_Mail FROM ") + table + " WHERE " + Name_Column(request) + "=" + Sql_Quote(account));
        Set_Login_Cookies(request.Side, {account, Db_Field(1, 0, 0), *password}, "");
    }
    Go_To(Page_Address(request, Account_Page(request)));
}

void Delete_Account(const Signup_Request& request) {
    if (!Same_Site_Request()) Redirect_To_Page(Account_Page(request));
    Check_Unsubscribe_Password(request);
    const char* table = Accounts_Table(request);
    const char* name_column = Name_Column(request);
    std::string name = Cut(request.Name), password = Cut(request.Password);
    std::string match = std::string(" WHERE ") + name_column + "=" + Sql_Quote(name) + " AND Password=" + Sql_Quote(password);

    Db_Query(1, "START TRANSACTION");
    Db_Query(1, std::string("SELECT ") + name_column + ",E_Mail,Signup_Time FROM " + table + match + " FOR UPDATE");
    std::string stored = Db_Field(1, 0, 0), address = Db_Field(1, 0, 1), signed_up = Db_Field(1, 0, 2);
    bool had_time = Db_Row_Count(1) > 0 && !signed_up.empty();
    Db_Query(1, std::string("DELETE FROM ") + table + match);
    // Only the one account that name and password matched goes; a wrong password changes nothing.
    if (Db_Affected_Rows(1) != 1 || stored.empty()) {
        Db_Query(1, "ROLLBACK");
        Return_To_Account_Info(request, "wrong_password=1");
    }
    std::string quoted = Sql_Quote(stored), time = had_time ? Sql_Quote(signed_up) : std::string("NULL");
    if (request.Member) {
        Db_Query(1, "UPDATE KIVO_Members SET Referrer='' WHERE Referrer=" + quoted);
        Db_Query(1, "UPDATE KIVO_Advertisers SET Referrer='' WHERE Referrer=" + quoted + " AND Referrer_Type=0");
        Db_Query(1, "DELETE FROM KIVO_Uplines WHERE Username=" + quoted);
        // His downline keeps an empty level where he stood.
        Db_Query(1, "SELECT * FROM KIVO_Uplines LIMIT 0");
        std::vector<std::string> levels;
        for (long long column = 1; column < Db_Field_Count(1); ++column) levels.push_back(Sql_Identifier(Db_Field_Name(1, column)));
        for (const auto& level : levels)
            if (!level.empty()) Db_Query(1, "UPDATE KIVO_Uplines SET " + level + "='' WHERE " + level + "=" + quoted);
        Db_Query(1, "INSERT INTO KIVO_Deleted_Users VALUES (" + quoted + "," + Sql_Quote(address) + "," + time + ",NOW(),0)");
    } else {
        Db_Query(1, "UPDATE KIVO_Advertisers SET Referrer='' WHERE Referrer=" + quoted + " AND Referrer_Type=1");
        Db_Query(1, "INSERT INTO KIVO_Deleted_Advertisers VALUES (" + quoted + "," + Sql_Quote(address) + "," + time + ",NOW())");
    }
    Db_Query(1, "COMMIT");
    Clear_Login_Cookies(request.Side);
    Redirect_To_Page(request.Member ? "User_Unsubscribe" : "Advertiser_Unsubscribe");
}

}  // namespace kivo
