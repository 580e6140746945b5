#include "kivo/log_totals.h"

namespace kivo {

const std::vector<Kept_Log>& Kept_Logs() {
    static const std::vector<Kept_Log> logs = {
        {"KIVO_Creditings", ""},
        {"KIVO_PTC_Stats", "Time"},
        {"KIVO_PTR_Stats", "Time"},
        {"KIVO_PTS_Stats", "Time"},
        {"KIVO_Users_Login_Sessions", "Login_Time"},
        {"KIVO_Advertisers_Login_Sessions", "Login_Time"},
        {"KIVO_Online_Visitors", "Action_Time"},
    };
    return logs;
}

std::string Totals_Table(std::string_view log) { return std::string(log) + "_Days"; }

const Kept_Log* Counted_Per_Day(std::string_view table, std::string_view column) {
    for (const Kept_Log& log : Kept_Logs())
        if (!log.Column.empty() && log.Log == table && log.Column == column) return &log;
    return nullptr;
}

std::string Totals_Fill_Statement(const Kept_Log& log, const std::string& log_table, const std::string& totals_table) {
    if (log.Column.empty())
        // A debit (odd type) counts negative, as in every earnings figure.
        return "INSERT INTO " + totals_table + " (Credited_User,Amount_Type,Level,Day,Amount,Entries) SELECT "
               "Credited_User,Amount_Type,Level,DATE(Credit_Time),SUM(IF(Credit_Type MOD 2=1,-Amount,Amount)),COUNT(*) "
               "FROM " + log_table + " GROUP BY Credited_User,Amount_Type,Level,DATE(Credit_Time)";
    std::string day = "DATE(" + std::string(log.Column) + ")";
    return "INSERT INTO " + totals_table + " (Day,Slot,Entries) SELECT " + day + ",0,COUNT(*) FROM " + log_table +
           " GROUP BY " + day;
}

}  // namespace kivo
