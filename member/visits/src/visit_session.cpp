/*
 * Hands out and redeems timed visit sessions, each a row keyed by two random numbers below
 * Pair_Bound. Store_Session writes the row with its creation time in microseconds and its timer.
 * Redeem_Session later locks that row together with the member's row, tests that the timer has run
 * out, returns the requested columns and deletes the row, so a pair is redeemed at most once.
 */
#include "kivo/visits/visit_session.h"

#include <algorithm>
#include <optional>

#include "kivo/database.h"
#include "kivo/random.h"
#include "kivo/remembered.h"
#include "kivo/text.h"

namespace kivo {

namespace {

bool Parse_Pair_Value(const std::string& text, long long& value) {
    // Accepts only whole numbers from 0 to Pair_Bound - 1, the range Store_Session draws from;
    // value is written only on success.
    std::optional<long long> read = Read_Whole(text, 0, Pair_Bound - 1);
    if (read) value = *read;
    return read.has_value();
}

std::string Pair_Condition(const Session_Pair& pair) {
    return " WHERE Session_ID=" + std::to_string(pair.Session_ID) + " AND Code=" + std::to_string(pair.Code);
}

}  // namespace

bool Parse_Session_Pair(const std::string& sid, const std::string& vc, Session_Pair& pair) {
    Session_Pair parsed;
    if (!Parse_Pair_Value(sid, parsed.Session_ID) || !Parse_Pair_Value(vc, parsed.Code)) return false;
    pair = parsed;
    return true;
}

std::string Pending_Row_Condition(const Session_Pair& pair) {
    return "Visit.Session_ID=" + std::to_string(pair.Session_ID) + " AND Visit.Code=" + std::to_string(pair.Code);
}

Redemption Redeem_Session(std::string_view table, const Session_Pair& pair, std::string_view columns,
                          std::vector<std::string>& row, const std::string& read_with,
                          const std::function<std::vector<std::string>()>& reads_with_removal) {
    row.clear();
    std::string where = Pair_Condition(pair), visit_columns;
    // Prefixes each comma-separated column with the alias and leaves a trailing comma: "A,B" gives
    // "Visit.A,Visit.B,", ready for the ripeness test that follows it in the statement.
    for (std::size_t start = 0; start <= columns.size();) {
        std::size_t end = std::min(columns.find(',', start), columns.size());
        visit_columns += "Visit." + std::string(columns.substr(start, end - start)) + ",";
        start = end + 1;
    }
    // The member's row is locked with the visit's, so that his visits are tested and credited one
    // after the other. A column of his is read: a join that gives nothing would be left out by the
    // server, and his row with it.
    std::string lock = "SELECT " + visit_columns + "TIMESTAMPDIFF(MICROSECOND,Visit.Created,NOW(6))>=Visit.Timer*1000000,"
                       "Member.Username FROM " + std::string(table) + " AS Visit LEFT JOIN KIVO_Members AS Member ON "
                       "Member.Username=Visit.User WHERE " + Pending_Row_Condition(pair) + " FOR UPDATE";
    bool locked = false;
    // With a companion statement, the lock on slot 2 is sent together with it on slot 1, and only
    // the lock's own result (entry 0) decides.
    if (read_with.empty()) locked = Db_Query(2, lock);
    else
        Db_Query_Together({{2, lock}, {1, read_with}}, [&](std::size_t n, bool succeeded) {
            if (n == 0) locked = succeeded;
        });
    if (!locked) return Redemption::Failed;
    if (Db_Row_Count(2) != 1) return Redemption::Unknown;
    // The last two columns are the ripeness flag and the member's name; the caller's columns come
    // before them, in order. A timer of 10 needs 10,000,000 microseconds since Created.
    long long ripe_column = Db_Field_Count(2) - 2;
    // Too early leaves the row in place, so the same pair can still be redeemed once its timer has
    // run out.
    if (Db_Field(2, 0, ripe_column) != "1") return Redemption::Too_Early;
    for (long long column = 0; column < ripe_column; ++column) row.push_back(Db_Field(2, 0, column));
    std::vector<std::string> reads = reads_with_removal ? reads_with_removal() : std::vector<std::string>{};
    if (!Query_Remembering(2, "DELETE FROM " + std::string(table) + where, reads)) return Redemption::Failed;
    // A delete that removed nothing returns no columns, so the caller never gets the values of a
    // session it did not remove.
    if (Db_Affected_Rows(2) != 1) {
        row.clear();
        return Redemption::Unknown;
    }
    return Redemption::Redeemed;
}

bool Store_Session(std::string_view table, std::string_view columns, std::string_view values, long long timer,
                   Session_Pair& pair) {
    // Up to 20 fresh draws: a duplicate key means the pair is taken and another is drawn, and any
    // other failure ends at once. pair changes only on success.
    for (int attempt = 0; attempt < 20; ++attempt) {
        Session_Pair drawn{static_cast<long long>(Secure_Random_Below(Pair_Bound)),
                           static_cast<long long>(Secure_Random_Below(Pair_Bound))};
        std::string statement = "INSERT INTO " + std::string(table) + " (Session_ID,Code," + std::string(columns) +
                                ",Created,Timer) VALUES (" + std::to_string(drawn.Session_ID) + "," +
                                std::to_string(drawn.Code) + "," + std::string(values) + ",NOW(6)," +
                                std::to_string(timer < 0 ? 0 : timer) + ")";
        if (Db_Query(2, statement)) {
            pair = drawn;
            return true;
        }
        if (!Db_Failed_With(2, Server_Error::Duplicate_Key)) return false;
    }
    return false;
}

}  // namespace kivo
