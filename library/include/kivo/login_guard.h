// Guessing slowed down: tries are counted per door, client address and account. The first few
// failures cost nothing; past them the address is held for that account after each try, 15
// seconds and then twice as long each time up to 15 minutes, and while it is held every try is
// refused, the right password too. Other accounts tried from the address, and other addresses, are
// not held up by it, but many failures from one address across names (Address_Failures within
// Address_Window_Seconds) hold the address at the door whatever the name. At the accounts' doors
// an account's failures across all addresses count too: past Account_Failures within a day, every
// client is refused at it without its password being compared, until the sum falls below. A
// client that shows a device cookie of the account (its browser logged in to it since the password
// was set) is counted on that cookie's row instead, wherever it tries from, and neither the
// address's count nor the account's holds it. The administrator's door is held the same way as a
// whole: past Account_Failures within a day across all addresses, every client is refused at it,
// except a browser of his that logged in to the console since his password was set (his device
// cookie), which is counted on its cookie's row. Clear_Door_Count
// lifts a door's count. A day without a try forgets a count.
//
// Use: Begin_Login_Try before the secret is compared; the try counts as a failure from then on.
// When the secret matches, Login_Succeeded clears the account's count. Parallel tries at one
// account from one address are counted one after the other, so that they cannot all pass as the
// first few. A try waits only for tries at its own accounts: the address's count across names,
// which every try from the address shares, is locked only by a try that adds to it, and only for
// the end of its transaction. The accounts' passwords are tried through Try_Account_Password,
// which does all of this itself.
//
// The same store limits what a door hands out (mails, say): Take_Allowances counts one more
// against limits per window of time, a window that slides over each use.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kivo/login_cookies.h"

namespace kivo {

// The doors: the administrator's secrets (console login, recovery, repair, setup, uninstaller) share one;
// the members' passwords (login, logout, paid visits, login cookies, unsubscribe) another, the
// advertisers' theirs; the e-mail verification codes are tried per address being verified.
inline constexpr std::string_view Admin_Door = "admin";
inline constexpr std::string_view Member_Door = "member";
inline constexpr std::string_view Advertiser_Door = "advertiser";
inline constexpr std::string_view Code_Door = "email-code";

inline constexpr long long Free_Login_Failures = 5;
inline constexpr long long First_Hold_Seconds = 15;
inline constexpr long long Longest_Hold_Seconds = 900;
inline constexpr long long Address_Failures = 50;
inline constexpr long long Address_Window_Seconds = 900;
inline constexpr long long Account_Failures = 100;

struct Login_Try {
    bool Allowed = false;
    long long Wait_Seconds = 0;  // when refused: how long the address is still held
    // Refused because the count could not be kept (the table failed or was in use past its wait, or
    // without it the file): nothing has failed, so nothing is held either.
    bool Not_Counted = false;
    // Refused for the failures across addresses, not for the client's own.
    bool Across_Addresses = false;
};

// The client's address as the web server gives it (REMOTE_ADDR).
std::string Client_Address();

// Counts a try at the door from the address for each of the names (as typed; they are told
// apart as the accounts' names are, without regard to letter case, and empty ones are left out),
// or refuses it while the address is held for one of them or for the door as a whole, or while
// one of them is held by its failures across addresses. At the administrator's door the names are
// not used, and a client showing his device cookie (for the administrator of the configuration
// read) is counted apart.
// The count lives in KIVO_Login_Failures (result slot 3) while the database is connected and has
// the table, else in a private file of the site's backup folder (see Site_Path); when neither
// can be written the try is refused.
Login_Try Begin_Login_Try(std::string_view door, const std::vector<std::string>& names = {},
                          const std::string& address = Client_Address());

// The secret matched for the account known by these names (its stored name and address): they
// start afresh from the address, and the try no longer counts against the address as a whole.
void Login_Succeeded(std::string_view door, const std::vector<std::string>& names = {},
                     const std::string& address = Client_Address());

// Forgets every count of the door (its clients', its devices', its addresses' across names), in
// the database while connected and in the file. False when a count could not be cleared (the
// table there but failing); a database without the table has no count to clear.
bool Clear_Door_Count(std::string_view door);

// A try of passwords at the accounts of one side that the request names: by their stored name
// (Username or Business_Name) or by their e-mail address. Empty names and addresses name nobody.
// Each password is tried on each account named, and the empty text is a password like any other.
struct Account_Password_Try {
    Account_Side Side = Account_Side::Member;
    std::vector<std::string> Names;
    std::vector<std::string> Addresses;
    std::vector<std::string> Passwords;
    std::string Columns;    // columns of the account wanted after its name, e.g. "User_Type,Status"
    std::string Condition;  // what the account must meet besides the password, e.g. "Status=1"
};

// The account let in: its stored name and the columns asked for, in their order.
struct Account_Found {
    bool Found = false;
    // The accounts could not be read (no database, or the statement failed), or the door could not
    // count the try (its rows or table in use past the wait): no password was compared or told, so
    // this tells nothing of the account, and the request is refused.
    bool Failed = false;
    // The door holds the client at these accounts (past its free failures, or the account's across
    // addresses): how long yet. The same whatever the password; Found is false.
    std::optional<Login_Try> Held;
    std::string Name;
    std::vector<std::string> Values;
    // The request's writes given to Try_Account_Password were committed.
    bool Stored = false;
};

// Writes of the request that tries the passwords, made once the door has decided, given what it
// found (the account let in, or nobody). They say whether they went through: false undoes them.
// They run inside a transaction, perhaps more than once, and write no response.
using Try_Writes = std::function<bool(const Account_Found&)>;

// Tries the passwords at the side's door from the client's address: one statement reads the
// accounts named with the guard's live counts for them and for the address. While nothing holds
// them, that statement alone decides (a member's cookies cost no more than it) and each wrong
// password is counted afterwards on each account it was tried at (a name that names no account
// as typed). Once there is a live count, the guard admits the try first, counting the wrong
// passwords, and the right one clears the account's count from the address. Several accounts
// that would let the try in: the first named of them, names before addresses. Nobody named:
// nothing is tried. Uses result slot 3 besides the one given.
// The writes, when given, run once the door has decided, whatever it decided (but not when the
// accounts could not be read), and share one commit with what the try stores besides failures: a
// right password that the guard admits clears the account's count at the address in the
// request's own commit. A try that counts a failure commits that count first, on its own, so that
// it stands whatever follows.
Account_Found Try_Account_Password(const Account_Password_Try& request, int slot, const Try_Writes& writes = {});

// The "please wait" text of a refused try, for the page that refuses it: how long yet, in
// seconds, minutes and seconds, or hours and minutes.
std::string Login_Held_Message(const Login_Try& refused);

// One limit of what a door hands out: at most Limit within any Window_Seconds (the window slides:
// a use is allowed while fewer than Limit were counted in the Window_Seconds before it), counted
// per address and name (either may be empty).
struct Allowance {
    std::string_view Door;
    std::string Address;
    std::string Name;
    long long Limit = 0;
    long long Window_Seconds = 0;
};

// Counts one more against every allowance, or, when one of them is used up (or the count cannot
// be kept), counts nothing and refuses; a used-up allowance tells how long it still holds, until
// the oldest use that fills it leaves the window (0 when the count could not be kept). Parallel
// takes of one allowance are counted one after the other. The database's store only.
Login_Try Take_Allowances(const std::vector<Allowance>& allowances);

// False when the allowance is used up for now; counts nothing. True too when the store cannot be
// read (Take_Allowances then refuses).
bool Allowance_Left(const Allowance& allowance);

// What one visitor can have mailed: a few mails about one address, and a bounded number for one
// requesting address (a shared address's sign-ups), in any quarter of an hour.
// The first counts only the mails sent to that address.
inline Allowance Mails_About(const std::string& address) { return {"mail-to", "", address, 3, 900}; }
// The administrator's notices about one new account keep a count of their own: they never take
// a mail of the member's, and a flood of sign-ups still cannot flood the administrator.
inline Allowance Notices_About(const std::string& address) { return {"mail-notice", "", address, 3, 900}; }
inline Allowance Mails_Requested_From(const std::string& client) { return {"mail-from", client, "", 20, 900}; }

}  // namespace kivo
