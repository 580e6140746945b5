// One transaction on the process's connection: the changes of one action stand or fall together.
#pragma once

namespace kivo {

// Begins a transaction on the slot; without Commit, the end of the scope rolls it back.
class Db_Transaction {
public:
    explicit Db_Transaction(int slot);
    ~Db_Transaction();
    Db_Transaction(const Db_Transaction&) = delete;
    Db_Transaction& operator=(const Db_Transaction&) = delete;
    // Whether the transaction began.
    bool Ok() const { return Open; }
    // Commits; false (and rolled back) when the server refused.
    bool Commit();
    void Rollback();

private:
    int Slot;
    bool Open = false;
};

}  // namespace kivo
