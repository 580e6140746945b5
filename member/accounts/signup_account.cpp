// The new account: the form's checks, the account stored in one transaction, and its
// completion (activation, bonus, commission, free referrer) done once.
#include <vector>

#include "kivo/database.h"
#include "kivo/member/common.h"
#include "kivo/money.h"
#include "kivo/output.h"
#include "kivo/password_stamp.h"
#include "kivo/public/client_checks.h"
#include "kivo/public/engine.h"
#include "kivo/random.h"
#include "kivo/request.h"
#include "kivo/schema.h"
#include "kivo/sendmail.h"
#include "kivo/settings.h"
#include "kivo/text.h"
#include "kivo/transaction.h"
#include "kivo/unreachable.h"
#include "signup.h"

namespace kivo {

namespace {

bool Doubled(const Signup_Request& request, const std::string& column, const std::string& value) {
    return Read_Or_Refuse(1, std::string("SELECT NULL FROM ") + Accounts_Table(request) + " WHERE " +
                                 Sql_Identifier(column) + "=" + Sql_Quote(value) + " LIMIT 1") > 0;
}

// The form's checks in their order; the first that fails sends the form back.
void Check_Signup_Form(const Signup_Request& request, const std::vector<Signup_Field>& fields) {
    if (!Turing_Number_Valid()) Return_To_Signup_Form(request, "bad_turing_number=1");
    const char* name_column = Name_Column(request);
    if (request.Name.empty()) Return_To_Signup_Form(request, std::string("required_field=") + name_column);
    if (request.Member && request.Mode == '0' &&
        Read_Or_Refuse(1, "SELECT NULL FROM KIVO_EMail_Verification WHERE E_Mail=" + Sql_Quote(request.E_Mail) +
                              " AND Verified=1 LIMIT 1") == 0)
        Return_To_Signup_Form(request, "required_field=E_Mail");
    if (request.E_Mail.empty()) Return_To_Signup_Form(request, "required_field=E_Mail");
    if (request.Password.empty()) Return_To_Signup_Form(request, "required_field=Password");
    for (const auto& field : fields)
        if (field.Required && Cgi_Var(field.Name).empty()) Return_To_Signup_Form(request, "required_field=" + Url_Encode(field.Name));

    // Nothing is cut to fit: a value longer than its column comes back.
    Settings widths = Column_Widths(request);
    if (!Fits_Column(widths, name_column, request.Name)) Return_To_Signup_Form(request, std::string("bad_field=") + name_column);
    if (!Fits_Column(widths, "E_Mail", request.E_Mail) || !Plain_Mail_Address(request.E_Mail))
        Return_To_Signup_Form(request, "bad_field=E_Mail");
    if (!Fits_Column(widths, "Password", request.Password)) Return_To_Signup_Form(request, "bad_field=Password");
    for (const auto& field : fields)
        if (!Fits_Column(widths, field.Name, Cgi_Var(field.Name))) Return_To_Signup_Form(request, "bad_field=" + Url_Encode(field.Name));
}

void Check_Doubled_Fields(const Signup_Request& request, const std::vector<Signup_Field>& fields) {
    if (Doubled(request, Name_Column(request), request.Name))
        Return_To_Signup_Form(request, std::string("doubled_field=") + Name_Column(request));
    if (Doubled(request, "E_Mail", request.E_Mail)) Return_To_Signup_Form(request, "doubled_field=E_Mail");
    for (const auto& field : fields)
        if (!field.Doubles_Allowed && Doubled(request, field.Name, Cgi_Var(field.Name)))
            Return_To_Signup_Form(request, "doubled_field=" + Url_Encode(field.Name));
}

// The stored name of the referrer the request names, with his kind; empty when nobody has it.
std::string Stored_Referrer(const Signup_Request& request, std::string& kind) {
    kind = request.Member ? "0" : request.Referrer_Type;
    if (request.Referrer.empty() || (kind != "0" && kind != "1")) return {};
    return Read_Or_Refuse(1, kind == "0" ? "SELECT Username FROM KIVO_Members WHERE Username=" + Sql_Quote(request.Referrer)
                                         : "SELECT Business_Name FROM KIVO_Advertisers WHERE Business_Name=" +
                                               Sql_Quote(request.Referrer)) > 0
               ? Db_Field(1, 0, 0)
               : std::string();
}

// Sign-ups of one side take turns between the doubled-value test and the insert, so that one
// name or address makes one account. The lock is the connection's and ends with it.
std::string Signup_Lock(const Signup_Request& request) { return request.Member ? "signup.member" : "signup.advertiser"; }

// Adds a bonus or commission to the account's cash ("0") or points ("1"), strictly: an amount the
// balance cannot hold fails. False when the statement failed or the account was not there to
// take it; an empty amount or another kind pays nothing.
bool Credit(const char* table, const char* name_column, const std::string& name, const std::string& amount,
            const std::string& kind) {
    Amount units = 0;
    if (!Parse_Amount(amount, units, Balance_Column) || units == 0 || (kind != "0" && kind != "1")) return true;
    std::string column = kind == "0" ? "Cash" : "Points";
    return Db_Query(1, Strict(std::string("UPDATE ") + table + " SET " + column + "=" + column + "+" + Amount_Text(units) +
                              " WHERE " + name_column + "=" + Sql_Quote(name))) &&
           Db_Affected_Rows(1) == 1;
}

// The commission a member earns for a referral, by his membership type (none for "default");
// false when a statement failed.
bool Pay_Member_Commission(const std::string& referrer, const char* amount_column, const char* kind_column) {
    if (!Db_Query(1, std::string("SELECT Membership.") + amount_column + ",Membership." + kind_column +
                         " FROM KIVO_Membership_Types AS Membership JOIN KIVO_Members AS Members ON Membership.Name="
                         "Members.User_Type WHERE Members.Username=" + Sql_Quote(referrer) + " LIMIT 1"))
        return false;
    if (Db_Row_Count(1) < 1) return true;
    std::string amount = Db_Field(1, 0, 0), kind = Db_Field(1, 0, 1);
    return Credit("KIVO_Members", "Username", referrer, amount, kind);
}

// What the completion of an account found out, for the way on after it.
struct Completed {
    bool Activated = false;  // by this request: the mails go once
    std::string Address;
};

// Activates the account and pays what its sign-up brings, in the caller's transaction: a member
// stored without a referrer gets the free referrer drawn before it. Rollback when the account was
// active already (nothing to do), Failed when a statement failed.
Transaction_End Complete_Account(const Signup_Request& request, const std::string& name, const Settings& settings,
                                 const Free_Referrer& drawn, Completed& completed) {
    const char* table = Accounts_Table(request);
    const char* name_column = Name_Column(request);
    completed = {};
    if (!Db_Query(1, std::string("UPDATE ") + table + " SET Status=1 WHERE " + name_column + "=" + Sql_Quote(name) +
                         " AND Status=0"))
        return Transaction_End::Failed;
    bool activated = Db_Affected_Rows(1) == 1;
    if (!Db_Query(1, std::string("SELECT E_Mail,Referrer") + (request.Member ? "" : ",Referrer_Type") + " FROM " + table +
                         " WHERE " + name_column + "=" + Sql_Quote(name)) ||
        Db_Row_Count(1) != 1)
        return Transaction_End::Failed;
    completed.Address = Db_Field(1, 0, 0);
    std::string referrer = Db_Field(1, 0, 1), referrer_kind = request.Member ? "0" : Db_Field(1, 0, 2);
    // A second visit of the link changes nothing and mails nothing.
    if (!activated) return Transaction_End::Rollback;

    bool paid;
    if (request.Member) {
        paid = Db_Query(1, "DELETE FROM KIVO_EMail_Verification WHERE E_Mail=" + Sql_Quote(completed.Address)) &&
               Credit(table, name_column, name, Settings_Value(settings, "Members_Signup_Bonus"),
                      Settings_Value(settings, "Members_Signup_Bonus_Type")) &&
               (referrer.empty() ? Assign_Free_Referrer(name, drawn)
                                 : Pay_Member_Commission(referrer, "Extra_Comission_for_Members",
                                                         "Extra_Comission_for_Members_Type"));
    } else {
        paid = Credit(table, name_column, name, Settings_Value(settings, "Advertisers_Signup_Bonus"), "0");
        if (paid && !referrer.empty() && referrer_kind == "0")
            paid = Pay_Member_Commission(referrer, "Extra_Comission_for_Advertisers", "Extra_Comission_for_Advertisers_Type");
        if (paid && !referrer.empty() && referrer_kind == "1") {
            paid = Db_Query(1, "SELECT Advertising.Extra_Comission FROM KIVO_Advertising_Types AS Advertising JOIN "
                               "KIVO_Advertisers AS Advertisers ON Advertising.Name=Advertisers.Advertiser_Type WHERE "
                               "Advertisers.Business_Name=" + Sql_Quote(referrer) + " LIMIT 1");
            if (paid && Db_Row_Count(1) > 0) paid = Credit(table, name_column, referrer, Db_Field(1, 0, 0), "0");
        }
    }
    if (!paid) return Transaction_End::Failed;
    completed.Activated = true;
    return Transaction_End::Commit;
}

Settings Completion_Settings(const Signup_Request& request) {
    return request.Member
        ? Read_Settings(Signup_Config, {"Inform_About_New_Member", "Members_Signup_Bonus", "Members_Signup_Bonus_Type",
                                        "Send_Welcome_Mail_To_Member"})
        : Read_Settings(Signup_Config, {"Inform_About_New_Advertiser", "Advertisers_Signup_Bonus", "Send_Welcome_Mail_To_Advertiser"});
}

// The way through the welcome mail and the administrator's notice to the finish page.
std::string Finish_Address(const Signup_Request& request, const std::string& address, bool inform, bool welcome) {
    std::string encoded = Url_Encode(address);
    std::string finish = Page_Address(request, request.Member ? "User_Signup_Finish" : "Advertiser_Signup_Finish",
                                      "&E_Mail=" + encoded);
    std::string kind = request.Member ? "0" : "1";
    std::string tail = "&e_mail=" + encoded + "&user_type=" + kind + "&text_type=HTML&url=";
    std::string after_notice = finish;
    if (welcome)
        after_notice = "kivomsg.cgi?msg=" + std::string(request.Member ? "1" : "2") + "&to=" + encoded + tail + Url_Encode(finish);
    if (!inform) return after_notice;
    std::string administrator = Read_Setting(Default_Config, "Administrator_EMail");
    return "kivomsg.cgi?msg=" + std::string(request.Member ? "5" : "6") + "&to=" + Url_Encode(administrator) + tail + Url_Encode(after_notice);
}

// The way on after a completion: through the mails only for the request that activated.
[[noreturn]] void Go_On_After(const Signup_Request& request, const Settings& settings, const Completed& completed) {
    bool inform = completed.Activated &&
                  Settings_Value(settings, request.Member ? "Inform_About_New_Member" : "Inform_About_New_Advertiser") == "1";
    bool welcome = completed.Activated &&
                   Settings_Value(settings, request.Member ? "Send_Welcome_Mail_To_Member" : "Send_Welcome_Mail_To_Advertiser") == "1";
    Go_To(Finish_Address(request, completed.Address, inform, welcome));
}

}  // namespace

void Create_Account(const Signup_Request& request, Completion completion) {
    // The new account may bring its referrer a commission and its member a bonus: it is taken
    // from the site's own sign-up form only.
    Require_Site_Form(request.Member ? "User_Signup_Form" : "Advertiser_Signup_Form");
    std::vector<Signup_Field> fields = Signup_Fields(request);
    Check_Signup_Form(request, fields);
    Settings settings = completion == Completion::Now ? Completion_Settings(request) : Settings();
    std::string kind, referrer = Stored_Referrer(request, kind);
    // A free referrer is drawn before the lock: the draw reads a whole membership type, and no
    // other sign-up waits for it.
    Free_Referrer drawn;
    if (request.Member && completion == Completion::Now && referrer.empty() && !Draw_Free_Referrer(request.Name, drawn))
        Refuse_Request();

    if (!Db_Get_Lock(1, Signup_Lock(request))) Refuse_Request();
    // The gate counted before the lock: sign-ups sent together all passed it.
    Check_Signup_Limit(request);
    Check_Doubled_Fields(request, fields);
    std::string country;
    if (Read_Or_Refuse(1, Country_Of_Ip_Statement("Country_Name", Client_Ip_Number())) > 0) country = Db_Field(1, 0, 0);
    std::string columns = std::string(Name_Column(request)) + ",E_Mail,Password,Password_Stamp,Referrer,";
    if (!request.Member) columns += "Referrer_Type,";
    columns += "Signup_Time,Signup_IP,Signup_Domain,Signup_Country,Signup_Browser";
    std::string values = Sql_Quote(request.Name) + "," + Sql_Quote(request.E_Mail) + "," + Sql_Quote(request.Password) + "," +
                         Sql_Quote(New_Password_Stamp()) + "," + Sql_Quote(referrer) + ",";
    if (!request.Member) values += (referrer.empty() ? std::string("0") : kind) + ",";
    values += "NOW()," + Sql_Quote(Get_Env_Var("REMOTE_ADDR")) + "," + Sql_Quote(Get_Env_Var("REMOTE_HOST")) + "," +
              Sql_Quote(country) + "," + Sql_Quote(Get_Env_Var("HTTP_USER_AGENT"));
    for (const auto& field : fields) {
        columns += ',';
        columns += Sql_Identifier(field.Name);
        values += ',';
        values += Sql_Quote(Cgi_Var(field.Name));
    }

    std::string refusal;  // the form's flag when it must come back
    Completed completed;
    Transaction_End end = Run_Transaction([&] {
        refusal.clear();
        // A solved image code makes one account.
        if (!Db_Query(1, "DELETE FROM KIVO_Turing_Number_Sessions WHERE " + Turing_Number_Condition()))
            return Transaction_End::Failed;
        if (Db_Affected_Rows(1) != 1) {
            refusal = "bad_turing_number=1";
            return Transaction_End::Rollback;
        }
        if (!Db_Query(1, std::string("INSERT INTO ") + Accounts_Table(request) + " (" + columns + ") VALUES (" + values + ")") ||
            (request.Member && !Db_Query(1, "INSERT INTO KIVO_Uplines (Username) VALUES (" + Sql_Quote(request.Name) + ")"))) {
            // A name that another sign-up took meanwhile comes back as doubled.
            if (!Db_Failed_With(1, Server_Error::Duplicate_Key)) return Transaction_End::Failed;
            refusal = std::string("doubled_field=") + Name_Column(request);
            return Transaction_End::Rollback;
        }
        if (request.Member && !referrer.empty() && !Copy_Upline_Chain(request.Name, referrer)) return Transaction_End::Failed;
        if (completion == Completion::Later) return Transaction_End::Commit;
        Transaction_End completed_end = Complete_Account(request, request.Name, settings, drawn, completed);
        return completed_end == Transaction_End::Rollback ? Transaction_End::Failed : completed_end;
    }, 1);
    Db_Release_Lock(1, Signup_Lock(request));
    if (!refusal.empty()) Return_To_Signup_Form(request, refusal);
    if (end != Transaction_End::Commit) Refuse_Request();
    if (completion == Completion::Now) Go_On_After(request, settings, completed);
}

bool Copy_Upline_Chain(const std::string& member, const std::string& referrer) {
    if (!Db_Query(1, "SELECT * FROM KIVO_Uplines WHERE Username=" + Sql_Quote(referrer))) return false;
    if (Db_Row_Count(1) != 1 || Db_Field_Count(1) < 2) return true;
    std::string changes;
    for (long long column = 1; column < Db_Field_Count(1); ++column) {
        std::string name = Sql_Identifier(Db_Field_Name(1, column));
        if (name.empty()) continue;
        changes += (changes.empty() ? "" : ",") + name + "=" + Sql_Quote(Db_Field(1, 0, column - 1));
    }
    if (changes.empty()) return true;
    return Db_Query(1, "UPDATE KIVO_Uplines SET " + changes + " WHERE Username=" + Sql_Quote(member)) &&
           Db_Matched_Rows(1) == 1;
}

void Finish_Signup(const Signup_Request& request, const Waiting_Signup& account) {
    if (account.Name.empty()) Redirect_To_Page("Invalid_EMail_Verification_Code");
    Settings settings = Completion_Settings(request);
    // Drawn before the transaction, which then holds the account's rows no longer than it must.
    Free_Referrer drawn;
    if (request.Member && account.Referrer.empty() && !Draw_Free_Referrer(account.Name, drawn)) Refuse_Request();
    Completed completed;
    // Everything happens once, by the request that really activated the account.
    Transaction_End end =
        Run_Transaction([&] { return Complete_Account(request, account.Name, settings, drawn, completed); }, 1);
    if (end == Transaction_End::Failed) Refuse_Request();
    Go_On_After(request, settings, completed);
}

namespace {

// The members of the type that a draw for the new member may give.
std::string Members_Of_Type(const std::string& type, const std::string& member) {
    return "FROM KIVO_Members WHERE User_Type=" + Sql_Quote(type) + " AND Username<>" + Sql_Quote(member);
}

// One member of the type, ordered by Number*RAND(), which favours members with a small Number;
// empty when the type has none. False when the statement failed.
bool Draw_Member(const std::string& type, const std::string& member, std::string& drawn) {
    if (!Db_Query(1, "SELECT Username " + Members_Of_Type(type, member) + " ORDER BY Number*RAND() LIMIT 1")) return false;
    drawn = Db_Row_Count(1) > 0 ? Db_Field(1, 0, 0) : std::string();
    return true;
}

}  // namespace

bool Draw_Free_Referrer(const std::string& member, Free_Referrer& drawn) {
    drawn = {};
    if (!Db_Query(1, "SELECT Name,Free_Referrals_Priority FROM KIVO_Membership_Types ORDER BY Name")) return false;
    struct Weighted_Type {
        std::string Name;
        long long Priority;
    };
    std::vector<Weighted_Type> types;
    long long sum = 0;
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        long long priority = Read_Whole(Db_Field(1, row, 1), 0, INT_MAX).value_or(0);
        types.push_back({Db_Field(1, row, 0), priority});
        sum += priority;
    }
    // The rate is the share of new members that get one, in percent; 0, empty or no number: none.
    std::string rate_text = Read_Setting(Default_Config, "Free_Referrals_Redistribution"), rate_decimal;
    if (types.empty() || sum <= 0 || !Parse_Decimal(rate_text, rate_decimal)) return true;
    long double rate = std::stold(rate_decimal);
    if (rate <= 0) return true;
    long long none_weight = rate >= 100 ? 0 : static_cast<long long>(((100 - rate) / rate) * static_cast<long double>(sum));
    // One draw in 1..X+S: X of them give no referrer, each type as many as its priority.
    long long number = 1 + static_cast<long long>(Secure_Random_Below(static_cast<std::uint64_t>(none_weight + sum)));
    if (number <= none_weight) return true;
    long long window_end = none_weight;
    for (const auto& candidate : types) {
        window_end += candidate.Priority;
        if (candidate.Priority > 0 && number <= window_end) {
            drawn.Type = candidate.Name;
            break;
        }
    }
    if (drawn.Type.empty()) return true;
    return Draw_Member(drawn.Type, member, drawn.Member);
}

bool Assign_Free_Referrer(const std::string& member, const Free_Referrer& drawn) {
    if (drawn.Member.empty()) return true;
    // The member drawn may have left, or left the type, since the draw: then another member of the
    // type is drawn in his place, and with none left the new member gets no referrer.
    if (!Db_Query(1, "SELECT Username " + Members_Of_Type(drawn.Type, member) + " AND Username=" + Sql_Quote(drawn.Member)))
        return false;
    std::string referrer = Db_Row_Count(1) > 0 ? Db_Field(1, 0, 0) : std::string();
    if (referrer.empty() && !Draw_Member(drawn.Type, member, referrer)) return false;
    if (referrer.empty()) return true;
    return Db_Query(1, "UPDATE KIVO_Members SET Referrer=" + Sql_Quote(referrer) + " WHERE Username=" + Sql_Quote(member)) &&
           Db_Affected_Rows(1) == 1 && Copy_Upline_Chain(member, referrer);
}

}  // namespace kivo
