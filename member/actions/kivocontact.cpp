// kivocontact.cgi: anyone leaves a message for the site's administrator; no field is required.
#include "kivo/database.h"
#include "kivo/member/action_frame.h"
#include "kivo/member/common.h"
#include "kivo/request.h"
#include "kivo/unreachable.h"

using namespace kivo;

int main() {
    Start_Action();
    Require_Site_Form("Contact");

    Change_Or_Refuse(1, "INSERT INTO KIVO_Contact (Time,Sender,E_Mail,Subject,Message,Msg_Read) VALUES (NOW()," +
                            Sql_Quote(Cgi_Var("sender")) + "," + Sql_Quote(Cgi_Var("email")) + "," +
                            Sql_Quote(Cgi_Var("subject")) + "," + Sql_Quote(Cgi_Var("message")) + ",0)");
    Return_To_Url();
}
