#include "transaction.h"

#include "kivo/database.h"

namespace kivo {

bool In_Transaction(const std::function<bool()>& work) {
    if (!Db_Query(1, "START TRANSACTION")) return false;
    if (work() && Db_Query(1, "COMMIT")) return true;
    Db_Query(1, "ROLLBACK");
    return false;
}

}  // namespace kivo
