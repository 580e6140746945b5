// The page of a long console job (a refresh of the groups, a counter's reset, a backup, a restore,
// a mailer run), written as the job goes rather than when it ends.
#pragma once
#include <chrono>

#include "kivo/markup.h"

namespace kivo {

// The least time between two lines of how far a job got: often enough that no browser or web
// server in front of the program cuts the request for silence, seldom enough to keep the page short.
inline constexpr std::chrono::seconds Progress_Interval{2};

// A job's page from its start: made after the header block and the page's head are written, it
// sends them at once; then lines as the job goes (Stage, Step), each sent at once, and an end line
// (End) that says the job is done or what failed. A reader that leaves midway (the browser closed, the
// web server gone) ends the page, never the job: from this page's start on, a write that finds no
// reader fails (EPIPE) instead of ending the process by its signal, and the job goes on to its
// end, its transactions whole, as if it were read.
class Progress_Page {
   public:
    // The lines' level in the page writer.
    explicit Progress_Page(int level);
    // A line of what the job begins now, always written.
    void Stage(const Html& line);
    // A line of how far the job got: written when it is the first, or once Progress_Interval has
    // passed since the last one written; a job may call it at every step.
    void Step(const Html& line);
    // The end line, always written.
    void End(const Html& line);
    // Whether the reader has gone: a write found none.
    bool Reader_Gone() const { return Gone_; }

   private:
    void Send(const Html& line);
    int Level_;
    bool Gone_ = false;
    bool Written_ = false;
    std::chrono::steady_clock::time_point Last_;
};

}  // namespace kivo
