// The walk of a table's rows in the order of their counter `Number`, in steps of a few hundred
// rows: the long jobs that change every row (a refresh of the groups, a reset of a counter) change
// a step's rows in a short transaction of their own, so that the site's requests changing the same
// rows meanwhile wait a moment at most.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace kivo {

// A step's rows: those numbered above After, through Through; the last step has no upper end, so
// that it takes the rows added meanwhile too.
struct Key_Step {
    long long After = 0, Through = 0;
    bool Last = false;
    // The condition on `Number` that holds the step's rows.
    std::string Range() const;
};

// Told after each step: the rows walked so far.
using Walk_Progress = std::function<void(long long done)>;

// Walks the table's rows by `Number` in steps of `step_rows` rows, each step's range read on the
// slot just before `step` runs it; a step that returns false ends the walk. The next step starts
// above the last one's range.
// Returns false when a read of the walk failed (the slot's error tells why) or a step ended it.
bool Walk_By_Number(int slot, std::string_view table, long long step_rows,
                    const std::function<bool(const Key_Step&)>& step, const Walk_Progress& progress = {});

}  // namespace kivo
