#include "transaction.h"

#include "kivo/database.h"

namespace kivo {

namespace {

// A statement of the work lost a lock race: the server rolled it back and it may simply run again.
bool Lost_Lock_Race() {
    for (int slot = 1; slot <= 3; ++slot) {
        std::string error = Db_Error(slot);
        if (error.find("Deadlock") != std::string::npos || error.find("Lock wait timeout") != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace

bool In_Transaction(const std::function<bool()>& work) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!Db_Query(1, "START TRANSACTION")) return false;
        if (work() && Db_Query(1, "COMMIT")) return true;
        bool again = Lost_Lock_Race();
        Db_Query(1, "ROLLBACK");
        if (!again) return false;
    }
    return false;
}

}  // namespace kivo
