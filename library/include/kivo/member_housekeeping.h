// Housekeeping of the members' rows that many requests run (every try at the login door, every
// view of the console's menu). A change of it waits for no member it does not change: an index
// range read that locks (an UPDATE ... WHERE over a range) also locks the entry just past its
// end, so whoever held that one member would hold every such request. Instead the members are
// found by a read that takes no lock (through the same indexes), then changed by their key, the
// condition checked again in the same statement. A member it would change that another
// connection holds is passed over without a wait (a locking read that skips held rows): he is left
// for the next request that runs the change, without a word, and the others found change all the
// same. No statement fails on him, so a transaction it stands in never relies on the server undoing
// only a statement that timed out (innodb_rollback_on_timeout off).
#pragma once
#include <string>
#include <vector>

namespace kivo {

struct Member_Change {
    std::string Set;        // the members' new values ("Status=2"); empty: the members are deleted
    std::string Condition;  // which members change
};

// The members whose vacation has ended are active again.
Member_Change Vacation_End();

// The read that finds the members a change applies to (their keys), locking nothing.
std::string Find_Members(const Member_Change& change);

// The keys in the slot's answer to that read.
std::vector<std::string> Members_Found(int slot);

// Changes the members found, on the slot, a few thousand at a time: those not held are locked,
// then changed; nothing is sent for none. A held member is passed over. False at once when a
// statement failed, its error left in the slot (a deadlock, for one, so that Run_Transaction tries
// again; a table in use).
bool Change_Found(const Member_Change& change, const std::vector<std::string>& found, int slot);

// The changes in their order, on the slot: their reads in one round trip, then the changes of
// the members found (none found, nothing more is sent). Whether every change went through or was
// left for later.
bool Change_Members(const std::vector<Member_Change>& changes, int slot);

}  // namespace kivo
