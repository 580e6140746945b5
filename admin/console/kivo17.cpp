// kivo17.cgi: the about page.
#include "admin_access.h"
#include "kivo/output.h"

using namespace kivo;

int main() {
    Admin_Access_Check();
    // The logo picture is the only content between the access check and the back form.
    Write_Line("<p> " + Picture_Tag("kivologo.jpg") + " </p>", 15);
    Admin_Back_Form();
    Page_Footer();
    End_Process(0);
}
