#include "kivo/visits/crediting.h"

#include <map>
#include <vector>

#include "kivo/database.h"
#include "kivo/money.h"
#include "kivo/text.h"

namespace kivo {

namespace {

struct Upline {
    long long Level;
    std::string Name;
};

// The uplines of the member's stored chain, level by level; empty levels are skipped.
bool Read_Uplines(const std::string& member, std::vector<Upline>& uplines) {
    if (!Db_Query(3, "SELECT * FROM KIVO_Uplines WHERE Username=" + Sql_Quote(member))) return false;
    if (Db_Row_Count(3) < 1) return true;
    for (long long column = 1; column < Db_Field_Count(3); ++column) {
        std::string name = Db_Field(3, 0, column);
        if (!name.empty()) uplines.push_back({column, name});
    }
    return true;
}

// The percentage column of a membership type in KIVO_Members_Downline, as the table names it;
// empty when the type has none.
std::string Percentage_Column(const std::string& type) {
    std::string wanted = Lower_Case(type == "default" ? "Comission" : type + "_Comission");
    for (long long column = 0; column < Db_Field_Count(2); ++column)
        if (Lower_Case(Db_Field_Name(2, column)) == wanted) return Db_Field_Name(2, column);
    return {};
}

// Adds the amount to the account's balance of the kind and logs it; logged only when the balance
// changed. changed tells whether it did.
bool Credit_Account(const std::string& account, const std::string& amount, const std::string& kind_digit,
                    Credit_Source source, long long level, bool& changed) {
    std::string column = kind_digit == "1" ? "Points" : "Cash";
    changed = false;
    if (!Db_Query(3, Strict("UPDATE KIVO_Members SET " + column + "=" + column + "+" + amount +
                            " WHERE Username=" + Sql_Quote(account))))
        return false;
    if (Db_Affected_Rows(3) != 1) return true;
    changed = true;
    return Db_Query(3, Strict("INSERT INTO KIVO_Creditings (Credit_Time,Amount,Amount_Type,Credited_User,Source,Level) "
                              "VALUES (NOW()," + amount + "," + kind_digit + "," + Sql_Quote(account) + "," +
                              std::to_string(static_cast<int>(source)) + "," + std::to_string(level) + ")"));
}

}  // namespace

bool Credit_Visit(const Visit_Credit& visit, std::string& owed) {
    owed = "0";
    Amount units = 0;
    if (!Parse_Amount(visit.Commission, units, Commission_Column)) return true;
    std::string commission = Amount_Text(units);
    std::string kind = visit.Kind == "1" ? "1" : "0";
    bool changed = false;
    if (!Credit_Account(visit.Member, commission, kind, visit.Source, 0, changed)) return false;
    std::string total = commission;
    if (visit.Credit_Upline) {
        std::vector<Upline> uplines;
        if (!Read_Uplines(visit.Member, uplines)) return false;
        // The percentage columns by name: a statement that reads the table's columns and no row.
        if (!uplines.empty() && !Db_Query(2, "SELECT * FROM KIVO_Members_Downline LIMIT 0")) return false;
        for (const Upline& upline : uplines) {
            // The upline's own type picks his percentage column; an upline gone gets nothing.
            if (!Db_Query(3, "SELECT User_Type FROM KIVO_Members WHERE Username=" + Sql_Quote(upline.Name)))
                return false;
            if (Db_Row_Count(3) < 1) continue;
            std::string column = Percentage_Column(Db_Field(3, 0, 0));
            if (column.empty()) continue;
            // The share in the balance's precision, computed once and used alike everywhere.
            if (!Db_Query(3, "SELECT CAST(" + Sql_Identifier(column) + "*" + commission +
                                 "/100 AS DECIMAL(20,8)) FROM KIVO_Members_Downline WHERE Level=" +
                                 std::to_string(upline.Level)))
                return false;
            std::string share = Db_Field(3, 0, 0);
            if (Db_Row_Count(3) < 1 || share.empty()) continue;
            if (!Credit_Account(upline.Name, share, kind, visit.Source, upline.Level, changed)) return false;
            if (changed) total += "+" + share;
        }
    }
    owed = "(" + total + ")";
    return true;
}

bool Lock_Member(const std::string& member) {
    return Db_Query(2, "SELECT Username FROM KIVO_Members WHERE Username=" + Sql_Quote(member) + " FOR UPDATE") &&
           Db_Row_Count(2) == 1;
}

std::string Recent_Visit_Term(const std::string& kind) {
    if (kind == "PTS")
        return "(Info.Revisiting_Time_Interval IS NULL OR "
               "Stats.Time>NOW()-INTERVAL Info.Revisiting_Time_Interval MINUTE)";
    return "(Info.Reclicking_Time_Interval IS NULL OR Stats.Time>NOW()-INTERVAL Info.Reclicking_Time_Interval HOUR)";
}

bool Visited_Recently(const std::string& kind, const std::string& campaign, const std::string& member) {
    // A test that cannot be made counts as a recent visit: nothing is paid twice on a failure.
    return !Db_Query(2, "SELECT 1 FROM KIVO_" + kind + "_Stats AS Stats,KIVO_" + kind + "_Campaigns AS Info WHERE Info.Name=" +
                    Sql_Quote(campaign) + " AND Stats.User=" + Sql_Quote(member) + " AND Stats." + kind + "=Info.Name AND " +
                    Recent_Visit_Term(kind) + " LIMIT 1") ||
           Db_Row_Count(2) > 0;
}

}  // namespace kivo
