// The condition a ticked criterion of an admin search adds to its statement.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kivo {

// How a criterion compares its column with the typed value.
enum class Value_Match {
    Contains,  // LIKE '%value%', the value a pattern (Sql_Contains)
    Equals,    // = 'value'
    Whole,     // = a whole number
};

// " AND <column> LIKE '%value%'", " AND <column>='value'" or " AND <column>=<number>", the value
// escaped or read as a number; none when a whole number is asked for and the value is not one.
std::optional<std::string> Criterion_Condition(std::string_view column, Value_Match how, std::string_view value);

}  // namespace kivo
