/*
 * Keeps the site's cash book in the inflow and outflow tables. Typed movements go in after each
 * amount is parsed and the day is checked. A deletion skips a mass paying file's expense and says
 * why. A confirmation turns a row from expected to confirmed once. Every row id is read as a whole
 * number and written back from it, so only digits reach the statements. Each confirmation runs its
 * row update and follow-up updates in one Run_Transaction call, and the follow-ups run only when
 * that update changed exactly one row.
 */
#include "cash_book.h"

#include "kivo/database.h"
#include "kivo/money.h"
#include "kivo/text.h"
#include "kivo/transaction.h"
#include "money_values.h"
#include "sales.h"

namespace kivo {

const char* Cash_Table(Cash_Side side) { return side == Cash_Side::Inflow ? "KIVO_Cash_Inflow" : "KIVO_Cash_Outflow"; }

bool Include_Movement(Cash_Side side, const std::string& amount, const std::string& fixed_fee,
                      const std::string& percent_fee, const std::string& description, const std::string& date) {
    // Each typed value as the book can keep it; a value the rule gives beyond the book's digits
    // fails the statement.
    Amount value = 0, fixed = 0, percent = 0;
    if (!Parse_Amount(amount, value, Cash_Book_Column) || !Parse_Amount(fixed_fee, fixed, Cash_Book_Column) ||
        !Parse_Amount(percent_fee, percent, Percent_Fee_Column) || !Is_Date(date))
        return false;
    // The Value column gets the expression Fee_Rule builds from the parsed amount, percent fee and
    // fixed fee, each written back through Amount_Text; the description and day go in quoted.
    return Db_Query(1, Strict(std::string("INSERT INTO ") + Cash_Table(side) + " (Value,Description,Date) VALUES (" +
                              Fee_Rule(Amount_Text(value), Amount_Text(percent), Amount_Text(fixed)) + "," +
                              Sql_Quote(description) + "," + Sql_Quote(date) + ")"));
}

Html Delete_Movement(Cash_Side side, const std::string& row_id) {
    // A row id that doesn't read as a whole number deletes nothing and yields no message.
    std::optional<long long> id = Read_Whole(row_id, 0);
    if (!id) return {};
    std::string row = std::to_string(*id);
    std::string statement = std::string("DELETE FROM ") + Cash_Table(side) + " WHERE ID=" + row;
    // A file's expense goes only with its file, and a paid one never.
    if (side == Cash_Side::Outflow) statement += " AND Mass_File IS NULL";
    // An affected row means the deletion happened, and an inflow has nothing to explain, so both
    // end here with no message; what remains is an outflow row the Mass_File condition kept, or
    // one that doesn't exist.
    if (!Db_Query(1, statement) || Db_Affected_Rows(1) > 0 || side == Cash_Side::Inflow) return {};
    // The LEFT JOIN keeps the expense even when no file row matches its name; no row at all means
    // the id named no movement, so nothing is said.
    if (!Db_Query(1, "SELECT Expense.Mass_File,File.Processed FROM KIVO_Cash_Outflow AS Expense LEFT JOIN "
                     "KIVO_Payout_Mass_Files AS File ON File.Name=Expense.Mass_File WHERE Expense.ID=" + row) ||
        Db_Row_Count(1) < 1)
        return {};
    Html file = Escaped(Db_Field(1, 0, 0));
    if (Db_Field(1, 0, 1) == "1")
        return "The expense of the processed mass paying file " + file + " stays: the file was paid.";
    return "The expense of the mass paying file " + file +
           " stays: it goes only with its file, deleted under Manage payouts.";
}

namespace {

// The row goes from expected to confirmed; false when it was confirmed before or is missing.
bool Confirm_Row(const char* table, const std::string& id) {
    // The Confirmed=0 condition makes a second confirmation change no row, so the caller's
    // follow-up updates run only the first time.
    return Db_Query(1, std::string("UPDATE ") + table + " SET Confirmed=1,Confirmation_Time=CURDATE() WHERE ID=" + id +
                           " AND Confirmed=0") &&
           Db_Affected_Rows(1) == 1;
}

}  // namespace

bool Confirm_Income(const std::string& row_id) {
    std::optional<long long> number = Read_Whole(row_id, 0);
    if (!number) return false;
    std::string id = std::to_string(*number);
    return Run_Transaction([&]() -> bool {
        if (!Confirm_Row("KIVO_Cash_Inflow", id) ||
            !Db_Query(1, "SELECT Ad_Selling FROM KIVO_Cash_Inflow WHERE ID=" + id) || Db_Row_Count(1) < 1)
            return false;
        std::string sale = Db_Field(1, 0, 0);
        // An income that names no sale succeeds here; otherwise only a failed payment mark makes
        // the result false.
        return sale.empty() || Mark_Sale_Paid(sale) != Sale_Payment::Failed;
    }, 1);
}

bool Confirm_Expense(const std::string& row_id) {
    std::optional<long long> number = Read_Whole(row_id, 0);
    if (!number) return false;
    std::string id = std::to_string(*number);
    return Run_Transaction([&]() -> bool {
        if (!Confirm_Row("KIVO_Cash_Outflow", id) ||
            !Db_Query(1, "SELECT Mass_File,Requested_Payout FROM KIVO_Cash_Outflow WHERE ID=" + id) ||
            Db_Row_Count(1) < 1)
            return false;
        std::string file = Db_Field(1, 0, 0), payout = Db_Field(1, 0, 1);
        // A named file becomes processed along with every payout request filed under it, and both
        // updates must succeed.
        if (!file.empty() &&
            !(Db_Query(2, "UPDATE KIVO_Payout_Mass_Files SET Processed=1 WHERE Name=" + Sql_Quote(file)) &&
              Db_Query(2, "UPDATE KIVO_Requested_Payouts SET Status=1 WHERE Mass_File=" + Sql_Quote(file))))
            return false;
        return payout.empty() || Db_Query(2, "UPDATE KIVO_Requested_Payouts SET Status=1 WHERE ID=" + payout);
    }, 1);
}

}  // namespace kivo
