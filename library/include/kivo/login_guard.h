// Login guessing slowed down: tries are counted per login door and client address. The first
// few failures cost nothing; past them the address is held after each try, 15 seconds and then
// twice as long each time up to 15 minutes, and while it is held every try is refused, the right
// password too. Other addresses are never held up. A day without a try forgets the count.
//
// Use: Begin_Login_Try before the secret is compared; the try counts as a failure from then on.
// When the secret matches, Login_Succeeded clears the count. Parallel tries from one address
// are counted one after the other, so that they cannot all pass as the first few.
#pragma once
#include <string>
#include <string_view>

namespace kivo {

// The doors: the administrator's secrets (console login, recovery, repair, uninstaller) share one.
inline constexpr std::string_view Admin_Door = "admin";
inline constexpr std::string_view Member_Door = "member";
inline constexpr std::string_view Advertiser_Door = "advertiser";

inline constexpr long long Free_Login_Failures = 5;
inline constexpr long long First_Hold_Seconds = 15;
inline constexpr long long Longest_Hold_Seconds = 900;

struct Login_Try {
    bool Allowed = false;
    long long Wait_Seconds = 0;  // when refused: how long the address is still held
};

// The client's address as the web server gives it (REMOTE_ADDR).
std::string Client_Address();

// Counts a try at the door from the address, or refuses it while the address is held. The count
// lives in KIVO_Login_Failures (result slot 3) while the database is connected and has the table,
// else in a private file of the backup folder beside the cgi-bin folder; when neither can be
// written the try is refused.
Login_Try Begin_Login_Try(std::string_view door, const std::string& address = Client_Address());

// The secret matched: the address starts afresh at this door.
void Login_Succeeded(std::string_view door, const std::string& address = Client_Address());

// The "please wait" text of a refused try, for the page that refuses it.
std::string Login_Held_Message(const Login_Try& refused);

}  // namespace kivo
