/*
 * Builds the " AND ..." clause that a ticked search criterion adds to a statement, quoting the
 * typed value or reading it as a number, depending on the comparison.
 */
#include "search_condition.h"

#include "kivo/database.h"
#include "kivo/text.h"

namespace kivo {

std::optional<std::string> Criterion_Condition(std::string_view column, Value_Match how, std::string_view value) {
    std::string condition = " AND " + std::string(column);
    switch (how) {
        case Value_Match::Contains: return condition + " LIKE " + Sql_Contains(value);
        case Value_Match::Equals: return condition + "=" + Sql_Quote(value);
        case Value_Match::Whole: {
            std::optional<long long> number = Read_Whole(value);
            // A value that does not read as a whole number yields no condition at all, and the
            // caller decides what follows.
            if (!number) return std::nullopt;
            return condition + "=" + std::to_string(*number);
        }
    }
    return std::nullopt;
}

}  // namespace kivo
