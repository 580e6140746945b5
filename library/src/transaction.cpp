#include "kivo/transaction.h"

#include "kivo/database.h"
#include "kivo/remembered.h"

namespace kivo {

namespace {

constexpr int Tries = 8;

// The error of whichever slot's statement ended the try.
bool Any_Lock_Conflict() { return Db_Lock_Conflict(1) || Db_Lock_Conflict(2) || Db_Lock_Conflict(3); }

}  // namespace

bool Db_Lock_Conflict(int slot) {
    return Db_Failed_With(slot, Server_Error::Deadlock) || Db_Failed_With(slot, Server_Error::Lock_Wait_Timeout);
}

Transaction_End Run_Transaction(const std::function<Transaction_End()>& work, int slot,
                                const std::vector<std::string>& remembered) {
    // A long job's transaction waits, its tries included, within a bound of its own.
    Db_Waiting_Step step;
    for (int attempt = 0; attempt < Tries; ++attempt) {
        // The isolation level is the connection's (READ COMMITTED): a try costs its two statements.
        if (!Query_Remembering(slot, "START TRANSACTION", remembered)) return Transaction_End::Failed;
        Transaction_End end = work();
        if (end == Transaction_End::Commit) {
            if (Db_Query(slot, "COMMIT")) return Transaction_End::Commit;
            bool conflict = Db_Lock_Conflict(slot);
            Db_Query(slot, "ROLLBACK");
            if (!conflict) return Transaction_End::Failed;
            continue;
        }
        bool conflict = end == Transaction_End::Failed && Any_Lock_Conflict();
        Db_Query(slot, "ROLLBACK");
        if (!conflict) return end;
    }
    return Transaction_End::Failed;
}

bool Run_Transaction(const std::function<bool()>& work, int slot) {
    return Run_Transaction([&] { return work() ? Transaction_End::Commit : Transaction_End::Failed; }, slot) ==
           Transaction_End::Commit;
}

}  // namespace kivo
