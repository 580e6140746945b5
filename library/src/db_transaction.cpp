/*
 * Scopes a transaction on a connection slot: construction starts it, Commit ends it, and
 * destruction rolls back whatever was not committed.
 */
#include "kivo/db_transaction.h"

#include "kivo/database.h"

namespace kivo {

Db_Transaction::Db_Transaction(int slot) : Slot(slot) { Open = Db_Query(Slot, "START TRANSACTION"); }

Db_Transaction::~Db_Transaction() { Rollback(); }

bool Db_Transaction::Commit() {
    if (!Open) return false;
    Open = false;
    // A failed COMMIT is rolled back.
    if (Db_Query(Slot, "COMMIT")) return true;
    Db_Query(Slot, "ROLLBACK");
    return false;
}

void Db_Transaction::Rollback() {
    if (!Open) return;
    Open = false;
    Db_Query(Slot, "ROLLBACK");
}

}  // namespace kivo
