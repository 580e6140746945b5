#include "run_page.h"

#include "kivo/output.h"
#include "kivo/text.h"

namespace kivo {

namespace {

// The header block and the page's opening, sent before the first line.
int Opened(int level) {
    Content_Type("text/html");
    Write_Line("<html><body>", 0);
    return level;
}

// A line of the mails sent.
Html Mails_Sent(long long sent) { return Escaped(std::to_string(sent)) + " e-mails sent."; }

}  // namespace

Run_Page::Run_Page(const Mail_Run& run)
    : Run_(run),
      Row_{.Name = run.Name, .Recipient_Type = std::to_string(run.Mail.Recipient_Kind), .Recipient = run.Mail.Recipient,
           .Destination = std::to_string(run.Mail.Destination)},
      Page_(Opened(1)) {
    const Html began = "The run of the message began.";
    Page_.Stage(Show_Script(began, {}, false) + began);
}

void Run_Page::Count_From_Now() {
    Base_ = Read_Mail_Figures(Row_);
    if (!Parse_Whole(Base_.First, Base_Sent_)) Base_Sent_ = -1;
}

void Run_Page::Sent(long long sent) {
    // The figure the run started from and its own count give the message's figure as it goes,
    // without a read of the whole table; the end reads the figures again.
    Mail_Figures now;
    if (Base_Sent_ >= 0) {
        now = Base_;
        now.First = std::to_string(Base_Sent_ + sent);
    }
    const Html line = Mails_Sent(sent);
    Page_.Step(Show_Script(line, now, Run_.Held) + line);
}

void Run_Page::End() {
    Html cause;
    if (!Run_.Stopped_Because.empty()) {
        cause = Escaped(Run_.Stopped_Because) + " ";
        Page_.Stage(Escaped(Run_.Stopped_Because));
    }
    const Html line = "The run ended: " + Mails_Sent(Run_.Sent);
    Page_.End(Show_Script(cause + line, Read_Mail_Figures(Row_), Run_.Sent_Elsewhere) + line);
}

Html Run_Page::Show_Script(const Html& line, const Mail_Figures& figures, bool held) const {
    Html progress, status;
    if (!figures.First.empty() || !figures.Second.empty()) {
        Mail_List_Row row = Row_;
        row.Held = held;
        Mail_Progress_From_Figures(row, figures, progress, status);
    }
    // The visible page is another frame of the same site; a run requested on its own has none.
    return "<script>try{parent.frames.KIVO10_FRAME.Show_Run('" + Script_String(Run_.Name) + "','" +
           Script_String(line.View()) + "','" + Script_String(progress.View()) + "','" + Script_String(status.View()) +
           "')}catch(e){}</script>";
}

}  // namespace kivo
