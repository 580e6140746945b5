/*
 * Adapts a bool work function to Run_Transaction's end codes: true commits, false ends failed.
 */
#include "transaction.h"

#include "kivo/transaction.h"

namespace kivo {

bool In_Transaction(const std::function<bool()>& work) {
    return Run_Transaction([&] { return work() ? Transaction_End::Commit : Transaction_End::Failed; }, 1) ==
           Transaction_End::Commit;
}

}  // namespace kivo
