// The administrator's door, shared by every admin page: the access check that opens a page's
// main body, the session pair that every admin link and form carries, the title bar and the
// way back to the menu.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "admin_html.h"
#include "kivo/login_code.h"

namespace kivo {

// How a page's check differs from the standard one.
enum class Admin_Variant {
    Standard,   // referrer, configuration and connection, pair, clock, then the page frame
    Mass_Mail,  // the page frame is left out for Op "DRAW_FRAMESET": the page writes a frameset
    Mailer,     // a bad referrer or no database ends without any output; no header, no frame
    Finances,   // no referrer test for Op "SHOW_CASH_REPORT"; no header or frame for the cash
                // report and the mass paying file download, which write their own
    Sale_Info,  // the title names the sale (request variable ID)
};

struct Admin_Check_Options {
    Admin_Variant Variant = Admin_Variant::Standard;
    Html Title = "Kivoforge Admin";  // the page's title, markup
    // The page's dispatch variable ("Op", "MYSQL_TASK"), copied into Admin_Dispatch.
    std::string Dispatch_Name;
    // False: the check stops after the clock and the page opens itself (Admin_Open_Page).
    bool Open_Page = true;
};

// The session pair as the request carried it, each cut to 255 bytes, and the dispatch value.
extern std::string Admin_CP;
extern std::string Admin_VC;
extern std::string Admin_Dispatch;

// Reads the request, tests the referrer, reads the configuration, connects, checks CP against
// the token of the stored code and VC against that code, and the session clock; every failure
// ends the process with its redirect or page. The connection stays open for the page.
void Admin_Access_Check(const Admin_Check_Options& options = {});

// The Content-Type header and the admin page frame with the title; nothing once the headers are out.
void Admin_Open_Page(const Html& title = "Kivoforge Admin");

// The CP of a session: an HMAC-SHA256 keyed by the stored administrator password over the code,
// in lower-case hexadecimal. It reveals nothing of the password and changes with either.
std::string Admin_Token(std::string_view stored_password, std::string_view code);

// Whether CP and VC belong to the stored password and the code read from the database.
bool Admin_Pair_Valid(std::string_view cp, std::string_view vc, std::string_view stored_code);

// The current code, as the database gives it (empty when the row is missing); nothing when the
// read failed. Uses the slot.
std::optional<std::string> Read_Login_Code(int slot);
// The same for a session that goes on (a page's check, the menu after a login): a read that fails
// ends the request with Refuse_Request (kivo/unreachable.h), never taken as a session without its
// code; the session stays.
std::string Session_Login_Code(int slot);

// Connects with a new database login (an empty host is the local server) and, when it works,
// stores it in the configuration file beside the other values as read. Returns whether it connected.
bool Store_Database_Login(const std::string& host, const std::string& user, const std::string& password,
                          const std::string& database);

// Starts the session clock of a login (the login before it becomes the last login); returns
// whether the login time was really stored.
bool Start_Session_Clock(int slot);

// The pair as two hidden fields of a form, for the current session (Url::With_Pair puts it in a link).
void Write_Admin_Pair_Fields(int level);

// The title bar between the two gear pictures; closing is "</table>" or "</table><br>".
void Admin_Title_Bar(const Html& title, const Html& closing = "</table>");

// A rule and the "<< Back <<" form that posts the pair and STEP 2 to the menu, in the target
// window or frame when one is given (written as given, quotes and all).
void Admin_Back_Form(const Html& target = {});

}  // namespace kivo
