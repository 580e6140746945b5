// The sign-up program's shared parts: the request as its steps read it, the account side's
// tables, and the ways back to the site's pages.
#pragma once
#include <string>
#include <vector>

#include "kivo/login_cookies.h"
#include "kivo/settings.h"

namespace kivo {

struct Signup_Request {
    char Op = 0;
    bool Member = true;
    Account_Side Side = Account_Side::Member;
    char Mode = '2';            // e-mail verification: '0' before the form, '1' after it, '2' never
    std::string Front;          // the front controller's address (Front_Address)
    std::string Referrer;       // carried from step to step
    std::string Referrer_Type;  // advertisers: '0' a member referred him, '1' an advertiser
    std::string E_Mail;
    std::string Name;           // Username or Business_Name
    std::string Password;
};

// The side's tables and columns.
const char* Accounts_Table(const Signup_Request& request);
const char* Name_Column(const Signup_Request& request);
const char* Fields_Table(const Signup_Request& request);

// A sign-up field of the side: its name is a column of the accounts table.
struct Signup_Field {
    std::string Name;
    bool Required = false;
    bool Doubles_Allowed = true;
};
std::vector<Signup_Field> Signup_Fields(const Signup_Request& request);
// The widths of the side's account columns, by name in any letter case, in one statement.
Settings Column_Widths(const Signup_Request& request);
// Whether a typed value is stored as it is: no longer than its column (nothing is cut to fit) and
// without a control byte.
bool Fits_Column(const Settings& widths, const std::string& column, const std::string& value);

// Redirects and ends the request.
[[noreturn]] void Go_To(const std::string& address);
// The front controller's page with more variables ("&name=value", values already encoded).
std::string Page_Address(const Signup_Request& request, const std::string& page, const std::string& variables = "");
// The sign-up form again with one flag ("required_field=Name", "bad_turing_number=1", ...), the
// referral and the address kept.
[[noreturn]] void Return_To_Signup_Form(const Signup_Request& request, const std::string& flag);
// The name=value pairs that keep the referral and the address from step to step.
std::string Kept_Values(const Signup_Request& request);

// Sends the visitor to the side's "limit reached" page when its accounts, of every status, are as
// many as its limit (none set: no limit). The gate checks it, and the new account again under the
// sign-up's lock, so that sign-ups sent together never make more.
void Check_Signup_Limit(const Signup_Request& request);

// The steps.
void Check_Signup_Allowed(const Signup_Request& request);
void Ask_E_Mail_To_Verify(const Signup_Request& request);
void Send_Verification_Code(const Signup_Request& request);
void Verify_E_Mail_Code(const Signup_Request& request);
void Redirect_To_Signup_Form(const Signup_Request& request);
// Stores the new account that the site's own sign-up form posted (anything else changes nothing
// and gets Require_Site_Form's answer), after the form checks: inactive, waiting for its code
// (Later), or completed in the same transaction (Now), after which the browser goes on through the
// mails to the finish page. Either all of it is stored or nothing.
enum class Completion { Later, Now };
void Create_Account(const Signup_Request& request, Completion completion);
// The account of the verified address that waits for its code, with the referrer it was stored
// with; an empty name when none.
struct Waiting_Signup {
    std::string Name;
    std::string Referrer;
};
Waiting_Signup Waiting_Account(const Signup_Request& request);
// Activates the account once, pays its bonus and its referrer's commission (or gives a member
// without a referrer his free referrer), and sends the browser through the mails to the finish
// page; all of it in one transaction, or nothing.
void Finish_Signup(const Signup_Request& request, const Waiting_Signup& account);
void Delete_Account(const Signup_Request& request);
void Update_Account_Info(const Signup_Request& request);

// The free referrer of a new member without one: a membership type drawn by the types'
// priorities and the rate of free referrals, and a member of it. Drawn before the sign-up takes
// its lock and opens its transaction (the draw reads a whole type, and nobody waits for it).
struct Free_Referrer {
    std::string Type;    // empty: the draw gives no referrer
    std::string Member;  // empty: the type had no member
};
// False when a statement failed.
bool Draw_Free_Referrer(const std::string& member, Free_Referrer& drawn);
// Gives the new member the referrer drawn and the upline chain that goes with him, when he still
// stands as the draw found him (there and of the type drawn); else another member of the type
// drawn now, or, with none left, no referrer. False when a statement failed. Part of the caller's
// transaction.
bool Assign_Free_Referrer(const std::string& member, const Free_Referrer& drawn);
// Copies the referrer's upline chain, shifted by one level, to the member's own row; false when a
// statement failed.
bool Copy_Upline_Chain(const std::string& member, const std::string& referrer);

}  // namespace kivo
