// kivo10.cgi: the mass-mail page: the messages and their sending, the contact messages, and
// the controls that load the mailer into the hidden frame.
#include <string>
#include <vector>

#include "admin_access.h"
#include "admin_forms.h"
#include "kivo/database.h"
#include "kivo/name_changes.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"
#include "mass_mail/mail_messages.h"
#include "mass_mail/mass_mail_views.h"

using namespace kivo;

namespace {

// The flagged actions of a form, in a fixed order, before the main view shows their effect; what
// the page says of those refused.
std::string Run_Flagged_Actions() {
    std::vector<std::string> refusals;
    if (Ticked("STORE_NEW_MAIL_IN_DB"))
        refusals.push_back(Store_Mail_Message(Cgi_Var("NAME"), Cgi_Var("STORE_OP"), Cgi_Var("MAIL"),
                           {Cgi_Var("SUBJECT"), Cgi_Var("FROM"), Cgi_Var("REPLY_TO"), Cgi_Var("RECIPIENT_TYPE"),
                            Cgi_Var("RECIPIENT"), Cgi_Var("TEXT_TYPE"), Cgi_Var("PRIORITY"), Cgi_Var("DESTINATION"),
                            Cgi_Var("BODY")}));
    if (Ticked("DELETE_MAIL_FROM_DB")) refusals.push_back(Delete_Mail_Message(Cgi_Var("MAIL")));
    if (Ticked("DELETE_CONTACT_FROM_DB")) {
        long long id = 0;
        if (Parse_Whole(Cgi_Var("ID"), id)) Change_Or_Refuse(1, "DELETE FROM KIVO_Contact WHERE ID=" + std::to_string(id));
    }
    if (Ticked("RESET_MAILS_COUNTER")) refusals.push_back(Renumber_Mail_Messages());
    if (Ticked("STOP_MAILER")) Pause_Mail_Message(Cgi_Var("MAIL"));
    std::string said;
    for (const std::string& refusal : refusals)
        if (!refusal.empty()) said += (said.empty() ? "" : " ") + refusal;
    return said;
}

}  // namespace

int main() {
    Admin_Access_Check({.Variant = Admin_Variant::Mass_Mail, .Dispatch_Name = "Op"});
    const std::string& op = Admin_Dispatch;
    if (op == "DRAW_FRAMESET") {
        Write_Mass_Mail_Frameset();
        Db_Close();
        End_Process(0);
    }
    Settle_Cut_Short_Renames();
    if (op == "VIEW_CONTACT") Write_Contact(Cgi_Var("ID"));
    if (op == "DELETE_CONTACT") Write_Mass_Mail_Confirmation(op, Cgi_Var("ID"));
    if (op == "ADD_A_MAIL") Write_Message_Form(false, "");
    if (op == "EDIT_MAIL_DETAILS") Write_Message_Form(true, Cgi_Var("MAIL"));
    if (op == "RESET_MAILS_COUNTER" || op == "DELETE_MAIL") Write_Mass_Mail_Confirmation(op, Cgi_Var("MAIL"));
    if (op.empty()) {
        Write_Mass_Mail_View(Run_Flagged_Actions());
    }
    Page_Footer();
    Db_Close();
    End_Process(0);
}
