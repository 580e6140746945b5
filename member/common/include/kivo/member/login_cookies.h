// The login cookies of the member and advertiser sides: written by the login, read by every
// program that must know who is logged in, and the same-site checks that guard the requests
// which change an account.
#pragma once
#include <ctime>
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

// "%XX" becomes its byte; everything else, "+" and a "%" without two hexadecimal digits
// included, stays as it is.
std::string Percent_Decode(std::string_view text);

// The password cookie's value for a password as typed, and back: the scrambled form,
// percent-encoded. The login's "crypt" form of a password is this value.
std::string Password_Cookie_Value(std::string_view password);
std::string Password_From_Cookie_Value(std::string_view value);

// The expiry text of a cookie that lasts the given seconds from now (or from `now`):
// "Ddd, DD-Mon-YYYY HH:NN:SS GMT" with English names, whatever the locale.
std::string Cookie_Expiry_Text(long long seconds_from_now);
std::string Cookie_Expiry_Text_At(std::time_t now, long long seconds_from_now);

// The three "Set-Cookie:" header lines of a side, each ending in "\n" as the library's other
// header lines do: values percent-encoded, "path=/", HttpOnly and SameSite=Lax, and
// "expires=" with the expiry text on each when it is not empty (empty: session cookies).
// The empty text, so that no cookie is set, when a value or the expiry holds a control byte.
std::string Login_Cookie_Lines(Account_Side side, const Login_Cookies& values, const std::string& expiry);
// Lines that clear the side's three cookies with a date in the past.
std::string Clear_Login_Cookie_Lines(Account_Side side);
// The same cookies written through the library's header writer, before the redirect or the
// content type; false when none or not all could be written.
bool Set_Login_Cookies(Account_Side side, const Login_Cookies& values, const std::string& expiry);
bool Clear_Login_Cookies(Account_Side side);

// The account recognised from the side's cookies: its stored name (Username or Business_Name),
// empty when nobody is logged in. By name or by e-mail address as the side's
// *_Login_With_EMail setting says ("0": by name); an empty name or address matches nobody.
// Uses result slot 2 only.
std::string Recognised_Account(Account_Side side);

// The address itself when it stays on the site (relative and not "//", or http(s) with the host
// and port of Site_URL or kivo.cgi_Alias), else Site_URL. Uses result slot 3.
std::string Same_Site_Address(const std::string& url);

// False when the request's Origin header, or without one its Referer, names another site than
// Site_URL, kivo.cgi_Alias or the host the request was sent to. Requests that change an account
// are refused when false. Uses result slot 3.
bool Same_Site_Request();

}  // namespace kivo
