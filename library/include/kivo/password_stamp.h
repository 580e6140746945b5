// Password stamps: a value drawn anew at every setting of a password, the same password set again
// included, and signed into each device cookie given under it (see login_cookies.h), so that every
// setting ends the cookies given before it. A stamp is 32 small hexadecimal digits (128 bits) from
// the secure generator, so that no value ever comes back. An account whose password was last set
// before stamps were kept has the empty stamp: its cookies stay as they were signed until its next
// setting. The administrator's stamp is a file: while it is lost no cookie of his counts, and his
// next login draws a new one.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kivo {

inline constexpr std::size_t Password_Stamp_Digits = 32;

// A new stamp.
std::string New_Password_Stamp();

// The assignments of a statement that sets an account's password (KIVO_Members or
// KIVO_Advertisers): "Password=<the password quoted>,Password_Stamp=<a new stamp quoted>".
std::string Password_Assignments(std::string_view password);

// The administrator's stamp, kept in a private file of the site's backup folder (see Site_Path);
// nothing when the file is missing or cannot be read, so that no device cookie of his counts. A lost
// file ends his cookies (never read as the empty stamp, under which a cookie given while it was
// missing would count whenever it went missing again); his next login writes a new one.
std::optional<std::string> Administrator_Stamp();

// The stamp that his login signs his new device cookie with: the one there is, or, when the file
// is missing, a new one written in its place (of two logins at once, the first writes it for
// both). Nothing when the file cannot be read, or is missing and cannot be written: no cookie is
// given then, and a file that cannot be read is not written over.
std::optional<std::string> Administrator_Stamp_For_Login();

// Draws the administrator's next stamp and writes it over the one there is, whole. Called before
// his password is written, so that a setting cut short between the two ends his cookies all the
// same; false when it could not be written, and the password is then left as it is. A site without
// its backup folder has no secret, so no cookie to end: nothing is written there.
bool Renew_Administrator_Stamp();

}  // namespace kivo
