#include "mass_files.h"

#include "kivo/database.h"
#include "kivo/text.h"
#include "money_values.h"
#include "transaction.h"

namespace kivo {

namespace {

// The file's expense: the fee rule over its payouts, each rounded to cents; its fixed fee alone
// when it holds none.
bool Revalue(const std::string& file) {
    std::string name = Sql_Quote(file);
    return Db_Query(1, "UPDATE KIVO_Cash_Outflow o JOIN KIVO_Payout_Mass_Files f ON f.Name=o.Mass_File SET "
                       "o.Value=(1+f.Percent_Fee/100)*(SELECT IFNULL(SUM(ROUND(Amount,2)),0) FROM "
                       "KIVO_Requested_Payouts WHERE Mass_File=" + name + ")+f.Fixed_Fee WHERE o.Mass_File=" + name);
}

// Locks the unprocessed file row; false when there is none of that name.
bool Lock_Unprocessed_File(const std::string& file) {
    return Db_Query(1, "SELECT Name FROM KIVO_Payout_Mass_Files WHERE Name=" + Sql_Quote(file) +
                           " AND Processed=0 FOR UPDATE") &&
           Db_Row_Count(1) == 1;
}

}  // namespace

bool Create_Mass_File(const std::string& name, const std::string& currency, const std::string& fixed_fee,
                      const std::string& percent_fee) {
    std::string fixed, percent;
    if (name.empty() || !Parse_Decimal(fixed_fee, fixed) || !Parse_Decimal(percent_fee, percent)) return false;
    return In_Transaction([&]() -> bool {
        return Db_Query(1, "INSERT INTO KIVO_Payout_Mass_Files (Name,Currency,Date,Fixed_Fee,Percent_Fee) VALUES (" +
                               Sql_Quote(name) + "," + Sql_Quote(currency) + ",CURDATE()," + fixed + "," + percent +
                               ")") &&
               Db_Query(1, "INSERT INTO KIVO_Cash_Outflow (Value,Description,Date,Mass_File) VALUES (0,'Mass paying "
                           "file',CURDATE()," + Sql_Quote(name) + ")");
    });
}

bool Move_Payout(const std::string& payout_id, const std::string& file) {
    std::string id;
    if (!Parse_Row_Id(payout_id, id) || file.empty()) return false;
    return In_Transaction([&]() -> bool {
        // Files first, then the payout: a move and a confirmation of either file wait for each other.
        if (!Lock_Unprocessed_File(file)) return false;
        if (!Db_Query(1, "SELECT IFNULL(Mass_File,'') FROM KIVO_Requested_Payouts WHERE ID=" + id + " AND Status=0"))
            return false;
        if (Db_Row_Count(1) != 1) return false;
        std::string source = Db_Field(1, 0, 0);
        if (source == file) return false;
        if (!source.empty() && !Lock_Unprocessed_File(source)) return false;
        if (!Db_Query(1, "UPDATE KIVO_Requested_Payouts SET Mass_File=" + Sql_Quote(file) + " WHERE ID=" + id +
                             " AND Status=0 AND IFNULL(Mass_File,'')=" + Sql_Quote(source)) ||
            Db_Affected_Rows(1) != 1)
            return false;
        return Revalue(file) && (source.empty() || Revalue(source));
    });
}

bool Delete_Mass_File(const std::string& name) {
    return In_Transaction([&]() -> bool {
        if (!Db_Query(1, "DELETE FROM KIVO_Payout_Mass_Files WHERE Name=" + Sql_Quote(name) + " AND Processed=0") ||
            Db_Affected_Rows(1) != 1)
            return false;
        return Db_Query(1, "DELETE FROM KIVO_Cash_Outflow WHERE Mass_File=" + Sql_Quote(name)) &&
               Db_Query(1, "UPDATE KIVO_Requested_Payouts SET Mass_File=NULL WHERE Mass_File=" + Sql_Quote(name));
    });
}

}  // namespace kivo
