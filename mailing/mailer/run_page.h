// The page of a message's run, in the mass-mail page's hidden frame: its lines written as the run
// goes (kivo/progress_page.h), each also shown on the visible page through the page's Show_Run:
// the line under the list of messages, and the message's figures and status in its row.
#pragma once
#include <string>

#include "kivo/markup.h"
#include "kivo/progress_page.h"
#include "mail_run.h"
#include "../mass_mail/mail_progress.h"

namespace kivo {

class Run_Page {
   public:
    // Sends the header and the run's first line at once.
    explicit Run_Page(const Mail_Run& run);
    // Reads the message's figures, which each count of the e-mails sent from now on adds to:
    // called right before the e-mails begin.
    void Count_From_Now();
    // The run's count after each mail the server took; written every Progress_Interval.
    void Sent(long long sent);
    // Why the run sent no more, when a cause stopped it, and the end line with the count; the
    // visible page shows both, and the message's figures and status read anew.
    void End();

   private:
    // The script that shows the line, and the figures given (none when all empty) with the
    // status, on the visible page. It stands before the line it shows.
    Html Show_Script(const Html& line, const Mail_Figures& figures, bool held) const;
    const Mail_Run& Run_;
    Mail_List_Row Row_;
    Progress_Page Page_;
    Mail_Figures Base_;
    long long Base_Sent_ = -1;  // the e-mail figure before the run's mails; -1 when not read
};

}  // namespace kivo
