// Putting back a row that a failed shape change must not lose.
#include "kivo/database.h"
#include "signup_options.h"

namespace kivo {

std::string Restoring_Insert(std::string_view table, std::string_view condition) {
    std::string from = " FROM " + std::string(table) + " WHERE " + std::string(condition);
    if (!Db_Query(3, "SELECT *" + from) || Db_Row_Count(3) != 1) return {};
    std::string columns, quoted;
    for (long long c = 0; c < Db_Field_Count(3); ++c) {
        std::string column = Sql_Identifier(Db_Field_Name(3, c));
        if (column.empty()) return {};
        if (c) columns.append(","), quoted.append(",");
        columns.append(column);
        // QUOTE gives a quoted text for a value and the word NULL for NULL.
        quoted.append("QUOTE(").append(column).append(")");
    }
    if (!Db_Query(3, "SELECT " + quoted + from) || Db_Row_Count(3) != 1) return {};
    std::string values;
    for (long long c = 0; c < Db_Field_Count(3); ++c) values.append(c ? "," : "").append(Db_Field(3, 0, c));
    return "INSERT INTO " + std::string(table) + " (" + columns + ") VALUES (" + values + ")";
}

}  // namespace kivo
