#include "kivo/progress_page.h"

#include <signal.h>

#include "kivo/output.h"

namespace kivo {

Progress_Page::Progress_Page(int level) : Level_(level) {
    // A reader gone must not end the job midway: its writes fail from now on, and the job does not
    // look at them.
    signal(SIGPIPE, SIG_IGN);
    Gone_ = !Flush_Output();
}

void Progress_Page::Send(const Html& line) {
    Write_Line(line + "<br>", Level_);
    Gone_ = !Flush_Output() || Gone_;
    Written_ = true;
    Last_ = std::chrono::steady_clock::now();
}

void Progress_Page::Step(const Html& line) {
    if (Written_ && std::chrono::steady_clock::now() - Last_ < Progress_Interval) return;
    Send(line);
}

void Progress_Page::Stage(const Html& line) { Send(line); }

void Progress_Page::End(const Html& line) { Send(line); }

}  // namespace kivo
