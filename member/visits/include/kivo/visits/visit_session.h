// One-shot visit sessions (KIVO_Timer_Verification, KIVO_Surf_Verification): a row per pending
// visit, keyed by a random pair, made with the timer the visit must run before it is redeemed.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

inline constexpr long long Pair_Bound = 10000000;  // Session_ID and Code lie in 0 .. 9,999,999

struct Session_Pair {
    long long Session_ID = -1;
    long long Code = -1;
};

// Both values as whole numbers 0 .. 9,999,999; anything else matches no row.
bool Parse_Session_Pair(const std::string& sid, const std::string& vc, Session_Pair& pair);

enum class Redemption { Redeemed, Unknown, Too_Early, Failed };

// Inside the caller's transaction: the pending row of the pair and its member's row (when he has
// one), locked, the pending row read into row (the columns asked for); it is removed only when
// the time since it was made, to the microsecond, reaches the timer it was given, and counts as
// redeemed only when that removed exactly one row. Too_Early and Unknown leave the table as it
// was. Uses result slot 2. read_with, when given, is a read sent right behind the locking one, in
// its round trip, its answer left in slot 1: it runs once the rows are locked (never a write: it
// runs even when the locking read failed). reads_with_removal, when given, is asked once the row
// is read and ripe for the reads to send ahead of its removal, in its round trip (kept as
// Remembered keeps them).
Redemption Redeem_Session(std::string_view table, const Session_Pair& pair, std::string_view columns,
                          std::vector<std::string>& row, const std::string& read_with = {},
                          const std::function<std::vector<std::string>()>& reads_with_removal = {});
// The condition on the table aliased Visit that names the pair's pending row.
std::string Pending_Row_Condition(const Session_Pair& pair);

// Stores a pending row: the columns and their values (already quoted) after the pair, made now
// (to the microsecond) with the timer in seconds. The pair comes from the secure generator; one that clashes with a
// pending row is drawn again. False when no row could be stored. Uses result slot 2.
bool Store_Session(std::string_view table, std::string_view columns, std::string_view values, long long timer,
                   Session_Pair& pair);

}  // namespace kivo
