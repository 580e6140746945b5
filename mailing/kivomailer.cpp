// kivomailer.cgi: delivers one queued mail message (to the site inbox, by e-mail in batches, or
// both) or one mail written on the spot, in a single run per request, loaded by the mass-mail
// page into its hidden frame. A run of a message answers a page of its own lines as it goes
// (kivo/progress_page.h), so that no web server in front of it cuts a run of minutes for silence,
// and each line shows on the mass-mail page as well (mailer/run_page.h). A web server ends the run
// with a TERM once its page is left, after its current mail; where only the reader goes, the run
// goes on to its end. Anything else answers an empty page.
#include <chrono>

#include "admin_access.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "mailer/mail_run.h"
#include "mailer/run_page.h"

using namespace kivo;

namespace {

// An empty page for the hidden frame: a program that ends without a header is a server error.
[[noreturn]] void Exit_Mailer() {
    if (Headers_Out()) Write_Line("</body></html>", 0);
    Db_Close();
    End_Process(0);
}

void Run_Message(Mail_Run& run) {
    if (!Load_Mail_Message(run.Name, run.Mail)) return;
    if (run.Op == '1' && (!Parse_Whole(Cgi_Var("NUMBER_OF_MAILS"), run.Number_Of_Mails) || run.Number_Of_Mails <= 0))
        return;
    Run_Page page(run);
    run.Progress = [&page](long long sent) { page.Sent(sent); };
    if (run.Mail.Destination == 1 || run.Mail.Destination == 2) Send_To_Inbox(run);
    if (run.Mail.Destination == 0 || run.Mail.Destination == 2) {
        page.Count_From_Now();
        Send_EMails(run);
    }
    page.End();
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
