// One transaction around the statements that move money, points or one-shot rows.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace kivo {

// What the work of a transaction asks for: keep its changes, drop them (nothing to do), or a
// statement failed (dropped too).
enum class Transaction_End { Commit, Rollback, Failed };

// Runs the work between START TRANSACTION and COMMIT or ROLLBACK on the slot, each statement
// seeing what others committed before it (READ COMMITTED, the connection's level). A try that the server ended as a
// deadlock victim or a lock-wait time-out (the error of the try's last failed statement, on
// whichever slot) is rolled back and, after a short pause of random length
// (longer at each try), the whole work runs again, for as long as the connection's waiting lasts
// (kivo/waits.h: a request's, or in a long job the transaction's own), past which a row still held
// is not waited for and no try follows. Returns Commit only when the changes were committed. The work must write no response:
// it may run more than once. `remembered` are reads the request will ask Remembered for later:
// sent ahead of START TRANSACTION, in its round trip.
Transaction_End Run_Transaction(const std::function<Transaction_End()>& work, int slot = 3,
                                const std::vector<std::string>& remembered = {});
// The same for work that only says whether it went through: false undoes all it did (and a lock
// conflict runs it again). Returns whether its changes were committed.
bool Run_Transaction(const std::function<bool()>& work, int slot = 3);

// Whether the slot's last statement failed for a deadlock or a lock-wait time-out.
bool Db_Lock_Conflict(int slot);

// Undoes the slot's open transaction, after a statement of it failed or its work asked for it. Its
// own failure is of no consequence (the connection is then gone, and the server undoes the
// transaction of a connection that ends), so it says nothing.
void Db_Rollback(int slot);

}  // namespace kivo
