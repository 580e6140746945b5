// Comparing what a visitor typed with a stored secret, and the site's own secret for signing.
#pragma once
#include <string>
#include <string_view>

#include "kivo/markup.h"

namespace kivo {

// Whether the two texts are equal, in a time that depends on their lengths only, never on
// where they first differ: a guesser learns nothing from how long a refusal took.
bool Same_Secret(std::string_view typed, std::string_view stored);

// Whether an administrator is set: his stored password is not empty. The six-argument form of
// kivoconfig stores an empty one when the installer leaves it out.
bool Administrator_Set();

// Whether a password typed for the administrator is none: empty, or blanks alone (spaces, tabs, a
// carriage return), a slip that no one makes on purpose. Every setting of his password refuses it.
bool Blank_Password(std::string_view password);

// What the console's login, the setup page and the uninstaller say instead of taking a login
// while no administrator is set: a heading and a paragraph.
inline const Html No_Administrator_Heading = "<h4>No administrator is set</h4>";
inline const Html No_Administrator_Text =
    "<p>No administrator is set, so no login is taken. To set one, run <code>kivoconfig --administrator "
    "&lt;name&gt;</code> in the folder of the programs and give his password on standard input.</p>";

// The administrator's login as typed (name and password in clear) against the configuration;
// never while no administrator is set, whatever was typed.
bool Admin_Login_Matches(std::string_view user, std::string_view password);

// The HMAC-SHA256 of the text under the key, in small hexadecimal digits; empty on failure.
std::string Hmac_Sha256_Hex(std::string_view key, std::string_view text);

// The site's own secret: 64 hexadecimal digits drawn once from the secure generator and kept in a
// file of the site's backup folder (see Site_Path) that only the programs' user can read. The
// first program that needs it makes it. Empty when it can be neither read nor made: nothing
// signed with it is then valid.
std::string Site_Secret();

}  // namespace kivo
