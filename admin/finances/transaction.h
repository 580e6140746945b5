// A unit of work of the finances pages: all of its statements or none.
#pragma once
#include <functional>

namespace kivo {

// Runs `work` between START TRANSACTION and COMMIT on slot 1; when it returns false or the commit
// fails, everything it did is rolled back. Returns whether the work was committed.
bool In_Transaction(const std::function<bool()>& work);

}  // namespace kivo
