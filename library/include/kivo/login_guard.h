// Guessing slowed down: tries are counted per door, client address and account name. The first
// few failures cost nothing; past them the address is held for that name after each try, 15
// seconds and then twice as long each time up to 15 minutes, and while it is held every try is
// refused, the right password too. Other names tried from the address, and other addresses, are
// not held up by it, but many failures from one address across names (Address_Failures within
// Address_Window_Seconds) hold the address at the door whatever the name. The administrator's
// door counts per address only. A day without a try forgets a name's count.
//
// Use: Begin_Login_Try before the secret is compared; the try counts as a failure from then on.
// When the secret matches, Login_Succeeded clears the account's count. Parallel tries from one
// address are counted one after the other, so that they cannot all pass as the first few.
//
// The same store limits what a door hands out (mails, say): Take_Allowances counts one more
// against limits per window of time.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

// The doors: the administrator's secrets (console login, recovery, repair, uninstaller) share one;
// the members' passwords (login, paid visits, unsubscribe) another; the e-mail verification codes
// are tried per address being verified.
inline constexpr std::string_view Admin_Door = "admin";
inline constexpr std::string_view Member_Door = "member";
inline constexpr std::string_view Advertiser_Door = "advertiser";
inline constexpr std::string_view Code_Door = "email-code";

inline constexpr long long Free_Login_Failures = 5;
inline constexpr long long First_Hold_Seconds = 15;
inline constexpr long long Longest_Hold_Seconds = 900;
inline constexpr long long Address_Failures = 50;
inline constexpr long long Address_Window_Seconds = 900;

struct Login_Try {
    bool Allowed = false;
    long long Wait_Seconds = 0;  // when refused: how long the address is still held
};

// The client's address as the web server gives it (REMOTE_ADDR).
std::string Client_Address();

// Counts a try at the door from the address for each of the names (the account names and
// addresses the request gives, as typed; they are told apart as the accounts' names are, without
// regard to letter case, and empty ones are left out), or refuses it while the address is held for
// one of them or for the door as a whole. At the administrator's door the names are not used.
// The count lives in KIVO_Login_Failures (result slot 3) while the database is connected and has
// the table, else in a private file of the backup folder beside the cgi-bin folder; when neither
// can be written the try is refused.
Login_Try Begin_Login_Try(std::string_view door, const std::vector<std::string>& names = {},
                          const std::string& address = Client_Address());

// The secret matched for the account known by these names (its stored name and address): they
// start afresh from the address, and the try no longer counts against the address as a whole.
void Login_Succeeded(std::string_view door, const std::vector<std::string>& names = {},
                     const std::string& address = Client_Address());

// A password compared by a statement: `lookup` is a SELECT whose rows are the accounts whose
// stored password equals the one given (its first column never NULL). While the address has no
// live count at the door the statement alone decides, so that a member's cookies cost no more than
// the lookup; a failure is counted then. Once the address has a count, every try is admitted by
// Begin_Login_Try first, and a success clears the names tried and the row's name_fields.
// True when an account matched and the try was allowed: its row is row 0 of the slot's result,
// with one more column at the end. Uses result slot 3 besides the one given.
bool Guarded_Lookup(std::string_view door, const std::vector<std::string>& names, int slot, const std::string& lookup,
                    const std::vector<int>& name_fields = {0});

// The "please wait" text of a refused try, for the page that refuses it.
std::string Login_Held_Message(const Login_Try& refused);

// One limit of what a door hands out: at most Limit within each Window_Seconds, counted per
// address and name (either may be empty).
struct Allowance {
    std::string_view Door;
    std::string Address;
    std::string Name;
    long long Limit = 0;
    long long Window_Seconds = 0;
};

// Counts one more against every allowance, or, when one of them is used up (or the count cannot
// be kept), counts nothing and gives false. The database's store only.
bool Take_Allowances(const std::vector<Allowance>& allowances);

// False when the allowance is used up for the rest of its window; counts nothing. True too when
// the store cannot be read (Take_Allowances then refuses).
bool Allowance_Left(const Allowance& allowance);

// What one visitor can have mailed: a few mails about one address, and a bounded number for one
// requesting address (a shared address's sign-ups), each quarter of an hour.
inline Allowance Mails_About(const std::string& address) { return {"mail-to", "", address, 3, 900}; }
inline Allowance Mails_Requested_From(const std::string& client) { return {"mail-from", client, "", 20, 900}; }

}  // namespace kivo
