// kivo17.cgi: the about page.
#include "admin_access.h"
#include "kivo/config_file.h"
#include "kivo/output.h"
#include "kivo/text.h"

using namespace kivo;

int main() {
    Admin_Access_Check();
    Write_Line("<p> <img src=\"" + Html_Escape(Config_Pages_Url) + "/pics/kivologo.jpg\"> </p>", 15);
    Admin_Back_Form();
    Page_Footer();
    End_Process(0);
}
