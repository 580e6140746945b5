// What the sign-up and the account update both ask of a typed value: the side's sign-up fields,
// and the one check that a value fits the column that stores it.
#include "kivo/database.h"
#include "kivo/settings.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"
#include "signup.h"

namespace kivo {

std::vector<Signup_Field> Signup_Fields(const Signup_Request& request) {
    Read_Or_Refuse(1, std::string("SELECT Name,Requirement,Allow_Doubled FROM ") + Fields_Table(request));
    std::vector<Signup_Field> fields;
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        // A field whose name could not be a column is no field of the table.
        if (!Is_Valid_Identifier(Db_Field(1, row, 0))) continue;
        fields.push_back({Db_Field(1, row, 0), Db_Field(1, row, 1) == "1", Db_Field(1, row, 2) != "0"});
    }
    return fields;
}

Settings Column_Widths(const Signup_Request& request) {
    Read_Or_Refuse(1, std::string("SELECT COLUMN_NAME,CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS WHERE "
                          "TABLE_SCHEMA=DATABASE() AND TABLE_NAME='") + Accounts_Table(request) + "'");
    Settings widths;
    for (long long row = 0; row < Db_Row_Count(1); ++row) widths[Db_Field(1, row, 0)] = Db_Field(1, row, 1);
    return widths;
}

bool Fits_Column(const Settings& widths, const std::string& column, const std::string& value) {
    if (Has_Control_Byte(value)) return false;
    std::optional<long long> width = Read_Whole(Settings_Value(widths, column), 0);
    return !width || static_cast<long long>(value.size()) <= *width;
}

}  // namespace kivo
