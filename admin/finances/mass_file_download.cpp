#include "finances_views.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/settings.h"
#include "kivo/text.h"

namespace kivo {

namespace {

constexpr std::size_t Account_Width = 68;
constexpr std::size_t Amount_Width = 11;

// The file name of the download: every byte but letters, digits, ".", "-" and "_" becomes "_".
std::string Download_Name(const std::string& name) {
    std::string safe = name;
    for (char& c : safe) {
        bool kept = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
                    c == '-' || c == '_';
        if (!kept) c = '_';
    }
    return safe;
}

// An account that fits its column and cannot break or shift a line of the payment run, for any
// reader of the file.
bool Fits_A_Line(const std::string& account) {
    return account.size() <= Account_Width && !Has_Control_Byte(account, true);
}

std::string Padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// The members' column that holds the payout account, as the table names it; empty when the
// setting names none.
std::string Account_Column() {
    std::string setting = Read_Setting(Default_Config, "Payout_ID_Info", 2);
    if (!Db_Query(2, "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND "
                     "TABLE_NAME='KIVO_Members' AND COLUMN_NAME=" + Sql_Quote(setting)) ||
        Db_Row_Count(2) != 1)
        return "";
    return Db_Field(2, 0, 0);
}

}  // namespace

bool Download_Mass_File(const std::string& name) {
    if (!Db_Query(1, "SELECT Name,Currency FROM KIVO_Payout_Mass_Files WHERE Name=" + Sql_Quote(name)) ||
        Db_Row_Count(1) != 1)
        return false;
    std::string stored_name = Db_Field(1, 0, 0), currency = Db_Field(1, 0, 1);
    if (Has_Control_Byte(currency, true)) {
        Finances_Message = "Can't download the mass paying file: its currency holds a control character.";
        return false;
    }
    std::string column = Account_Column();
    if (column.empty()) {
        Finances_Message = "Can't download the mass paying file: the payout account setting names no column of the "
                           "members.";
        return false;
    }
    // Every payout of the file, its member's row or none: a payout whose member is gone would be
    // paid by no line while its file's expense still counts it.
    if (!Db_Query(2, "SELECT p.ID,m.Username IS NULL,m." + Sql_Identifier(column) +
                         ",ROUND(p.Amount,2) FROM KIVO_Requested_Payouts AS p LEFT JOIN KIVO_Members AS m ON "
                         "m.Username=p.User WHERE p.Mass_File=" + Sql_Quote(stored_name) + " ORDER BY p.ID")) {
        Finances_Message = "Can't download the mass paying file.";
        return false;
    }
    Html refused;
    for (long long row = 0; row < Db_Row_Count(2); ++row)
        if (Db_Field(2, row, 1) == "1" || !Fits_A_Line(Db_Field(2, row, 2)))
            refused += (refused.Empty() ? Html() : Html(", ")) + Escaped(Db_Field(2, row, 0));
    if (Db_Row_Count(2) == 0) {
        Finances_Message = "The mass paying file " + Escaped(stored_name) + " holds no payouts.";
        return false;
    }
    if (!refused.Empty()) {
        Finances_Message = "Can't download the mass paying file: the payouts " + refused +
                           " have no member or no account that fits a line.";
        return false;
    }
    Header_Line("Content-Disposition", "attachment;filename=" + Download_Name(stored_name) + ".txt");
    Content_Type("application/x-download");
    // The payment run's lines, plain text: a download, not a page.
    for (long long row = 0; row < Db_Row_Count(2); ++row)
        Write_Download(Padded(Db_Field(2, row, 2), Account_Width) + Padded(Db_Field(2, row, 3), Amount_Width) +
                       currency + "\n");
    return true;
}

}  // namespace kivo
