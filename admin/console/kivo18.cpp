// kivo18.cgi: the logout. A new code voids every link and form of the session.
#include "admin_access.h"
#include "admin_forms.h"
#include "kivo/database.h"
#include "kivo/output.h"

using namespace kivo;

int main() {
    Admin_Access_Check({.Open_Page = false});
    // A logout that could not void the links must not say it did.
    if (!Renew_Login_Code(1))
        Error_Page("Logout failed", "The session's code could not be renewed, so its links still work. Please try again.");
    // The session ended with its code above; this only dates the next menu's "Last login", and a
    // logout is never refused for it.
    (void)Db_Query(1, "UPDATE KIVO_Login_Stats SET Last_Login=Current_Login");
    Admin_Open_Page();
    Write_Line("<h3> You have logged out </h3>", 15);
    Write_Line("<p> Thank you for using Kivoforge&trade;. </p>", 15);
    Write_Step_Form("1", "LOGIN_BACK", "Login back", false);
    Page_Footer();
    End_Process(0);
}
