#include "kivo/member_housekeeping.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "kivo/database.h"
#include "kivo/text.h"
#include "kivo/waits.h"

namespace kivo {

namespace {

// The keys one statement names: its text stays far below the smallest packet a server allows.
constexpr std::size_t Keys_Per_Statement = 5000;

// A change of some of the members found.
struct Keyed_Change {
    const Member_Change* Change;
    std::vector<std::string> Keys;
};

// Its keys as the list of an IN ( ).
std::string Key_List(const Keyed_Change& keyed) {
    std::string keys;
    for (const std::string& key : keyed.Keys) keys += (keys.empty() ? "" : ",") + key;
    return keys;
}

// The members of its keys that no other connection holds, locked for the change (in a transaction,
// to its end): the held ones are passed over at once, so that no statement fails on them. The
// key's index is named: left to itself the server may take a range of another index that the
// condition allows, and lock the entry past its end again.
std::string Lock_Statement(const Keyed_Change& keyed) {
    std::string keys = Key_List(keyed);
    // It never waits for a row; the server fails it at a row's wait of none (the session's, once
    // its waiting is spent), so it is given one.
    return "SET STATEMENT innodb_lock_wait_timeout=1 FOR SELECT Number FROM KIVO_Members FORCE INDEX (Number) WHERE "
           "Number IN (" + keys + ") AND (" + keyed.Change->Condition + ") FOR UPDATE SKIP LOCKED";
}

// The change of its keys, the condition checked again. Outside a transaction the members locked
// above are free again, and one taken meanwhile is waited for a second at most.
std::string Change_Statement(const Keyed_Change& keyed) {
    const Member_Change& change = *keyed.Change;
    std::string keys = Key_List(keyed);
    std::string head = change.Set.empty() ? "DELETE KIVO_Members FROM KIVO_Members FORCE INDEX (Number)"
                                          : "UPDATE KIVO_Members FORCE INDEX (Number) SET " + change.Set;
    return With_Own_Waits(head + " WHERE Number IN (" + keys + ") AND (" + change.Condition + ")", 1);
}

void Add_Keyed(const Member_Change& change, const std::vector<std::string>& found, std::vector<Keyed_Change>& changes) {
    for (std::size_t first = 0; first < found.size(); first += Keys_Per_Statement)
        changes.push_back({&change, {found.begin() + static_cast<std::ptrdiff_t>(first),
                                     found.begin() + static_cast<std::ptrdiff_t>(std::min(found.size(), first + Keys_Per_Statement))}});
}

// Runs the changes one after the other, each on the members found that no other connection holds.
// A held member fails no statement: had one failed on him, a server that undoes a whole
// transaction at a wait's time-out (innodb_rollback_on_timeout) would have undone the transaction
// it stands in, and the statements after it would run on their own. Whether each went through; a
// failure ends the run at once, its error kept in the slot (a deadlock ended the transaction:
// nothing more is sent in it).
bool Run_Changes(const std::vector<Keyed_Change>& changes, int slot) {
    Db_Upkeep upkeep;
    for (const Keyed_Change& keyed : changes) {
        if (!Db_Query(slot, Lock_Statement(keyed))) return false;
        std::vector<std::string> free = Members_Found(slot);
        if (!free.empty() && !Db_Query(slot, Change_Statement({keyed.Change, std::move(free)}))) return false;
    }
    return true;
}

}  // namespace

Member_Change Vacation_End() { return {"Status=1,Vacation_End=NULL", "Status=3 AND Vacation_End<NOW()"}; }

std::string Find_Members(const Member_Change& change) {
    return "SELECT Number FROM KIVO_Members WHERE " + change.Condition;
}

std::vector<std::string> Members_Found(int slot) {
    std::vector<std::string> found;
    for (long long row = 0; row < Db_Row_Count(slot); ++row) {
        std::string key = Db_Field(slot, row, 0);
        if (Is_Whole(key)) found.push_back(key);
    }
    return found;
}

bool Change_Found(const Member_Change& change, const std::vector<std::string>& found, int slot) {
    std::vector<Keyed_Change> changes;
    Add_Keyed(change, found, changes);
    return Run_Changes(changes, slot);
}

bool Change_Members(const std::vector<Member_Change>& changes, int slot) {
    std::vector<std::string> finds;
    for (const Member_Change& change : changes) finds.push_back(Find_Members(change));
    bool read = true;
    std::vector<Keyed_Change> keyed;
    Db_Query_Together(slot, finds, [&](std::size_t n, bool succeeded) {
        read = read && succeeded;
        if (succeeded) Add_Keyed(changes[n], Members_Found(slot), keyed);
    });
    return Run_Changes(keyed, slot) && read;
}

}  // namespace kivo
