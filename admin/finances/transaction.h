// A unit of work of the finances pages: all of its statements or none.
#pragma once
#include <functional>

namespace kivo {

// Runs `work` in one transaction on slot 1 (run again when it loses a lock race); when it
// returns false, everything it did is rolled back. Returns whether the work was committed.
bool In_Transaction(const std::function<bool()>& work);

}  // namespace kivo
