// The login cookies of the member and advertiser sides: written by the login and the account
// update, read by the public pages and every member-side program that must know who is logged in.
#pragma once
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace kivo {

enum class Account_Side { Member, Advertiser };

// The login cookies of one side as the browser sent them, each percent-decoded ("+" stays "+");
// Password is the password as typed (the scrambled transport form is undone here).
// Member side: KIVO_USERNAME, KIVO_USER_EMAIL, KIVO_USER_PASSWORD;
// advertiser side: KIVO_BUSINESS_NAME, KIVO_ADVERTISER_EMAIL, KIVO_ADVERTISER_PASSWORD.
struct Login_Cookies {
    std::string Name;
    std::string Email;
    std::string Password;
};
// Each cookie is found by its whole name anywhere in HTTP_COOKIE; the first one named so wins.
Login_Cookies Read_Login_Cookies(Account_Side side);

// The password cookie's value for a password as typed, and back: the scrambled form,
// percent-encoded. The login's "crypt" form of a password is this value.
std::string Password_Cookie_Value(std::string_view password);
std::string Password_From_Cookie_Value(std::string_view value);

// The expiry text of a cookie that lasts the given seconds from now (or from `now`):
// "Ddd, DD-Mon-YYYY HH:NN:SS GMT" with English names, whatever the locale.
std::string Cookie_Expiry_Text(long long seconds_from_now);
std::string Cookie_Expiry_Text_At(std::time_t now, long long seconds_from_now);

// The side's three "Set-Cookie:" header lines, written through the library's header writer
// before the redirect or the content type: values percent-encoded, "path=/", HttpOnly and
// SameSite=Lax (and Secure when the request came over https), and "expires=" with the expiry
// text on each when it is not empty (empty: session cookies). No cookie is set when a value or
// the expiry holds a control byte. False when none or not all could be written.
bool Set_Login_Cookies(Account_Side side, const Login_Cookies& values, const std::string& expiry);
// Clears the side's three cookies with a date in the past, the same way.
bool Clear_Login_Cookies(Account_Side side);

// A device cookie names one browser: set at each login and kept a year, logouts included, it
// holds the account (its stored name), an identifier of its own drawn from the secure generator at
// that login, and the site's signature over the kind, the identifier, the name and the account's
// device key (its stored password and its password stamp, see password_stamp.h). The browser is
// known by it at the password doors, its failures are counted on its identifier wherever it tries
// from, and every setting of the password, the same one again included, ends every cookie given
// before it. Each kind of login has its own cookie and signs as its own: a member's
// (KIVO_USER_DEVICE), an advertiser's (KIVO_ADVERTISER_DEVICE) and the administrator's
// (KIVO_ADMIN_DEVICE, naming his login name, SameSite=Strict: no page elsewhere sends it along).
struct Device_Kind {
    const char* Cookie;
    const char* Signed_As;
    const char* Same_Site = "Lax";
};
inline constexpr Device_Kind Administrator_Device{"KIVO_ADMIN_DEVICE", "administrator", "Strict"};
Device_Kind Device_Of(Account_Side side);
// What an account's device cookies are signed with as its password stands now.
struct Device_Key {
    std::string Password;  // as stored
    std::string Stamp;     // the password stamp
};
// The administrator's key: the password of the configuration read and his stamp; nothing when his
// stamp file is missing or cannot be read (no cookie of his is then taken). At his login, the key
// his new cookie is signed with: a missing stamp file gets a new stamp first (see password_stamp.h).
std::optional<Device_Key> Administrator_Device_Key();
std::optional<Device_Key> Administrator_Login_Device_Key();
// A new device cookie for the account of this stored name and key: HttpOnly, the kind's SameSite,
// path "/", Secure over https. False when it could not be set (no site secret, an unsafe name).
bool Set_Device_Cookie(Device_Kind kind, const std::string& name, const Device_Key& key);
// The kind's device cookie as the browser shows it, not yet checked: all empty for no cookie or
// one of another form.
struct Shown_Device {
    std::string Name;
    std::string Id;
    std::string Signature;
};
Shown_Device Shown_Device_Cookie(Device_Kind kind);
// Whether the shown cookie is the site's for the account of this stored name (compared without
// regard to letter case) and its key as it stands now (the signature compared in constant time).
bool Device_Of_Account(Device_Kind kind, const Shown_Device& shown, std::string_view name, const Device_Key& key);

// A cookie's value from HTTP_COOKIE: the first occurrence of the name in the header's first 255
// characters, the value after the one character that follows the name, up to the next ";",
// at most 255 characters; empty when absent, set empty, or nothing follows the name.
std::string Get_Cookie_Value(const std::string& name);

// The account recognised from the side's cookies: its stored name (Username or Business_Name),
// empty when nobody is logged in. By name or by e-mail address as the side's
// *_Login_With_EMail setting says ("0": by name); an empty name or address matches nobody.
// Its tries count at the side's login door; Failed when the accounts could not be read (see
// login_guard.h). Uses result slots 2 and 3.
struct Account_Found;
Account_Found Recognised_Account(Account_Side side);

}  // namespace kivo
