// kivo02.cgi: the main configuration page. Stores the one section a form posts (site settings,
// default mails, the administrator's login and the base addresses in the configuration file),
// then draws every section again from what is stored.
#include <string>

#include "admin_access.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "main_config.h"

using namespace kivo;

int main() {
    Admin_Access_Check({.Open_Page = false});
    // The page's fixed texts and the stored values are Windows-1252; naming it makes a browser
    // post every byte back as it was.
    Content_Type("text/html; charset=windows-1252");
    Page_Header("Kivoforge Admin");
    std::string store_op = Cut(Cgi_Var("STORE_OP"));
    Html store_message = Store_Main_Config_Section(store_op);
    Draw_Main_Config_Forms(store_op, store_message);
    Admin_Back_Form();
    Page_Footer();
    End_Process(0);
}
