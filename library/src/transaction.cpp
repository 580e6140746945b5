#include "kivo/transaction.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "kivo/database.h"
#include "kivo/random.h"
#include "kivo/remembered.h"
#include "kivo/trigger_reload.h"
#include "kivo/waits.h"

namespace kivo {

namespace {

// The longest pause before a try: the first is short, each later one may be twice as long, up to
// the last. Transactions that met each other (a credit and a console job's step over the same
// members) take their rows again at different moments rather than at once, and meet again less.
constexpr std::chrono::milliseconds First_Pause(20);
constexpr std::chrono::milliseconds Last_Pause(320);

// Whether a deadlock or a lock-wait time-out is the server's error number.
bool Is_Lock_Conflict(unsigned error) {
    return error == Server_Error_Number(Server_Error::Deadlock) ||
           error == Server_Error_Number(Server_Error::Lock_Wait_Timeout);
}

// Pauses a random while before the try after `tries` tries, counted in the connection's waiting;
// false, with no pause, when no waiting is left for another try.
bool Pause_Before_Try(int tries) {
    if (Wait_Seconds_Left() == 0) return false;
    const auto longest = std::min<std::chrono::milliseconds>(First_Pause * (1LL << std::min(tries - 1, 4)), Last_Pause);
    const std::chrono::milliseconds pause(1 + Secure_Random_Below(static_cast<std::uint64_t>(longest.count())));
    std::this_thread::sleep_for(pause);
    Db_Waited(pause);
    return true;
}

}  // namespace

bool Db_Lock_Conflict(int slot) { return Is_Lock_Conflict(Db_Error_Number(slot)); }

void Db_Rollback(int slot) {
    // Of no consequence when it fails: the connection is then gone or going, and the server undoes
    // a transaction whose connection ends.
    (void)Db_Query(slot, "ROLLBACK");
}

Transaction_End Run_Transaction(const std::function<Transaction_End()>& work, int slot,
                                const std::vector<std::string>& remembered) {
    // A long job's transaction waits, its tries included, within a bound of its own.
    Db_Waiting_Step step;
    bool loaded_again = false;
    for (int tries = 1;; ++tries) {
        // The isolation level is the connection's (READ COMMITTED): a try costs its two statements.
        if (!Query_Remembering(slot, "START TRANSACTION", remembered)) return Transaction_End::Failed;
        // The try is decided by its own last failed statement, whichever its slot: a lock error
        // left on a slot by an earlier statement is no conflict of this try.
        Db_Forget_Failure();
        Transaction_End end = work();
        bool conflict;
        if (end == Transaction_End::Commit) {
            if (Db_Query(slot, "COMMIT")) return Transaction_End::Commit;
            conflict = Db_Lock_Conflict(slot);
            end = Transaction_End::Failed;
        } else {
            conflict = end == Transaction_End::Failed && Is_Lock_Conflict(Db_Last_Failure());
        }
        const std::string refusal = Db_Last_Failure_Message();
        const bool not_loaded = end == Transaction_End::Failed && Triggers_Not_Loaded(Db_Last_Failure(), refusal);
        Db_Rollback(slot);
        // A table whose triggers did not load refused the try before its statement ran: loaded
        // again once, the try runs again at once.
        if (not_loaded && !loaded_again) {
            loaded_again = true;
            if (Db_Triggers_Loaded_Again(slot, refusal)) continue;
            return end;
        }
        if (!conflict || !Pause_Before_Try(tries)) return end;
    }
}

bool Run_Transaction(const std::function<bool()>& work, int slot) {
    return Run_Transaction([&] { return work() ? Transaction_End::Commit : Transaction_End::Failed; }, slot) ==
           Transaction_End::Commit;
}

}  // namespace kivo
