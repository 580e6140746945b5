// kivomailer.cgi: delivers one queued mail message (to the site inbox, by e-mail in batches, or
// both) or one mail written on the spot, in a single run per request, loaded by the mass-mail
// page into its hidden frame. It answers an empty page: the mass-mail page shows the progress.
#include <chrono>

#include "admin_access.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "mailer/mail_run.h"

using namespace kivo;

namespace {

// An empty page for the hidden frame: a program that ends without a header is a server error.
[[noreturn]] void Exit_Mailer() {
    Db_Close();
    Content_Type("text/html");
    End_Process(0);
}

void Run_Message(Mail_Run& run) {
    if (!Load_Mail_Message(run.Name, run.Mail)) return;
    if (run.Op == '1' && (!Parse_Whole(Cgi_Var("NUMBER_OF_MAILS"), run.Number_Of_Mails) || run.Number_Of_Mails <= 0))
        return;
    if (run.Mail.Destination == 1 || run.Mail.Destination == 2) Send_To_Inbox(run);
    if (run.Mail.Destination == 0 || run.Mail.Destination == 2) Send_EMails(run);
}

}  // namespace

int main() {
    Mail_Run run;
    run.Start = std::chrono::steady_clock::now();
    Admin_Access_Check({.Variant = Admin_Variant::Mailer, .Dispatch_Name = "Op"});
    run.Op = Admin_Dispatch.empty() ? 0 : Admin_Dispatch[0];
    run.Name = Cgi_Var("MAIL");
    // A run of minutes: each wait for an account or a table is bounded by itself, however long the
    // run has worked.
    Db_Wait_As_Job();
    if (!Mailer_Slot_Free()) Exit_Mailer();
    run.Config = Read_Mailer_Config();
    if (run.Op == '0' || run.Op == '1') Run_Message(run);
    if (run.Op == '2') Send_Mail_Now(run.Config);
    Exit_Mailer();
}
