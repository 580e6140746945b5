/*
 * Keeps each mass paying file and its one expense row in step across three tables: the file row,
 * the cash outflow row that shares its name, and the payouts whose Mass_File points at it.
 * Create_Mass_File inserts the file and its expense in one transaction. Move_Payout locks the
 * files before the payout, moves it, and recomputes both files' expenses through Revalue.
 * Delete_Mass_File removes an unprocessed file and its expense and sets its payouts back to no
 * file. Every call runs its statements in one transaction on slot 1.
 */
#include "mass_files.h"

#include "kivo/database.h"
#include "kivo/money.h"
#include "kivo/text.h"
#include "kivo/transaction.h"
#include "money_values.h"

namespace kivo {

namespace {

// The file's expense: the fee rule over its payouts, each rounded to cents; its fixed fee alone
// when it holds none. A total beyond what the book keeps fails the move.
bool Revalue(const std::string& file) {
    // Each payout is rounded before summing, and IFNULL turns an empty file into 0. With payouts
    // 10.004 and 5.006, 2 percent and a fixed 1: 10.00 + 5.01 = 15.01, then 1.02 x 15.01 + 1 =
    // 16.3102, stored as 16.31.
    std::string name = Sql_Quote(file);
    std::string payouts = "SELECT IFNULL(SUM(ROUND(Amount,2)),0) FROM KIVO_Requested_Payouts WHERE Mass_File=" + name;
    return Db_Query(1, Strict("UPDATE KIVO_Cash_Outflow o JOIN KIVO_Payout_Mass_Files f ON f.Name=o.Mass_File SET "
                              "o.Value=" + Fee_Rule(payouts, "f.Percent_Fee", "f.Fixed_Fee") +
                              " WHERE o.Mass_File=" + name));
}

// Locks the unprocessed file row; false when there is none of that name.
bool Lock_Unprocessed_File(const std::string& file) {
    // FOR UPDATE holds the row until the transaction ends. A processed file matches nothing, so it
    // counts as absent.
    return Db_Query(1, "SELECT Name FROM KIVO_Payout_Mass_Files WHERE Name=" + Sql_Quote(file) +
                           " AND Processed=0 FOR UPDATE") &&
           Db_Row_Count(1) == 1;
}

}  // namespace

bool Create_Mass_File(const std::string& name, const std::string& currency, const std::string& fixed_fee,
                      const std::string& percent_fee) {
    // An empty name or a fee its column can't hold is refused before any statement runs.
    Amount fixed = 0, percent = 0;
    if (name.empty() || !Parse_Amount(fixed_fee, fixed, Fixed_Fee_Column) ||
        !Parse_Amount(percent_fee, percent, Percent_Fee_Column))
        return false;
    // The expense starts at 0, and it gets its value the first time a payout is moved in.
    return Run_Transaction([&]() -> bool {
        return Db_Query(1, Strict("INSERT INTO KIVO_Payout_Mass_Files (Name,Currency,Date,Fixed_Fee,Percent_Fee) "
                                  "VALUES (" + Sql_Quote(name) + "," + Sql_Quote(currency) + ",CURDATE()," +
                                  Amount_Text(fixed) + "," + Amount_Text(percent) + ")")) &&
               Db_Query(1, "INSERT INTO KIVO_Cash_Outflow (Value,Description,Date,Mass_File) VALUES (0,'Mass paying "
                           "file',CURDATE()," + Sql_Quote(name) + ")");
    }, 1);
}

bool Move_Payout(const std::string& payout_id, const std::string& file) {
    // The ID is rewritten from the parsed number, so only digits reach the statement.
    std::optional<long long> number = Read_Whole(payout_id, 0);
    if (!number || file.empty()) return false;
    std::string id = std::to_string(*number);
    return Run_Transaction([&]() -> bool {
        // Files first, then the payout: a move and a confirmation of either file wait for each other.
        if (!Lock_Unprocessed_File(file)) return false;
        // Only pending payouts (Status 0) can move. IFNULL turns "no file" into an empty source.
        if (!Db_Query(1, "SELECT IFNULL(Mass_File,'') FROM KIVO_Requested_Payouts WHERE ID=" + id + " AND Status=0"))
            return false;
        if (Db_Row_Count(1) != 1) return false;
        std::string source = Db_Field(1, 0, 0);
        // A move onto the payout's own file is refused, so nothing is revalued.
        if (source == file) return false;
        // A source file that is already processed refuses the move, so payouts never leave a paid
        // run.
        if (!source.empty() && !Lock_Unprocessed_File(source)) return false;
        // The update repeats the status and source checks, so it changes exactly one row or the
        // move fails.
        if (!Db_Query(1, "UPDATE KIVO_Requested_Payouts SET Mass_File=" + Sql_Quote(file) + " WHERE ID=" + id +
                             " AND Status=0 AND IFNULL(Mass_File,'')=" + Sql_Quote(source)) ||
            Db_Affected_Rows(1) != 1)
            return false;
        // Both expenses are recomputed from the payouts as they are after the move. A payout that
        // came from no file revalues only the target.
        return Revalue(file) && (source.empty() || Revalue(source));
    }, 1);
}

bool Delete_Mass_File(const std::string& name) {
    return Run_Transaction([&]() -> bool {
        // Processed=0 in the delete makes a processed or unknown name affect 0 rows, so the call
        // returns false and nothing else runs.
        if (!Db_Query(1, "DELETE FROM KIVO_Payout_Mass_Files WHERE Name=" + Sql_Quote(name) + " AND Processed=0") ||
            Db_Affected_Rows(1) != 1)
            return false;
        return Db_Query(1, "DELETE FROM KIVO_Cash_Outflow WHERE Mass_File=" + Sql_Quote(name)) &&
               Db_Query(1, "UPDATE KIVO_Requested_Payouts SET Mass_File=NULL WHERE Mass_File=" + Sql_Quote(name));
    }, 1);
}

}  // namespace kivo
