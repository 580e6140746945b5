#include "kivo/visits/crediting.h"

#include <map>
#include <vector>

#include "kivo/database.h"
#include "kivo/money.h"
#include "kivo/remembered.h"
#include "kivo/text.h"

namespace kivo {

namespace {

// One balance change of a visit and its log row: the member's own (level 0) or an upline's share.
struct Credit_Line {
    long long Level;
    std::string Account;
    std::string Amount;
};

const std::string Rate_Suffix = "_comission";

// The chain and the percentage columns from a row of the slot whose columns from the given one on
// are a chain's row (Username, Referrer_1 ...) followed by the columns of KIVO_Members_Downline
// (Level first), joined to no row of it. No row, or no chain row: no uplines.
Upline_Chain Chain_Of_Row(int slot, long long first) {
    Upline_Chain chain;
    long long columns = Db_Field_Count(slot), rates_from = first + 1;
    while (rates_from < columns && Lower_Case(Db_Field_Name(slot, rates_from)) != "level") ++rates_from;
    for (long long column = first + 1; column < rates_from && Db_Row_Count(slot) > 0; ++column) {
        std::string name = Db_Field(slot, 0, column);
        if (!name.empty()) chain.Uplines.push_back({column - first, name});
    }
    for (long long column = rates_from + 1; column < columns; ++column) {
        std::string name = Db_Field_Name(slot, column), lower = Lower_Case(name);
        if (lower == "comission") chain.Rates.push_back({"", name});
        else if (lower.size() > Rate_Suffix.size() && lower.ends_with(Rate_Suffix))
            chain.Rates.push_back({lower.substr(0, lower.size() - Rate_Suffix.size()), name});
    }
    return chain;
}

// The columns and joins that read a member's chain with the percentage columns into a statement.
const std::string Chain_Columns = "Chain.*,Rates.*";
std::string Chain_Joins(const std::string& member) {
    return " LEFT JOIN KIVO_Uplines AS Chain ON Chain.Username=" + Sql_Quote(member) +
           " LEFT JOIN KIVO_Members_Downline AS Rates ON FALSE";
}

// The percentage of an upline's level by his own type (the type default exactly, any other by its
// column); NULL when his type has no column.
std::string Rate_Expression(const Upline_Chain& chain) {
    std::string expression = "CASE";
    for (const auto& [type, column] : chain.Rates)
        if (type.empty())
            expression += " WHEN BINARY Upline.User_Type='default' THEN Rates." + Sql_Identifier(column);
    for (const auto& [type, column] : chain.Rates)
        if (!type.empty())
            expression += " WHEN BINARY LOWER(Upline.User_Type)=" + Sql_Quote(type) + " THEN Rates." +
                          Sql_Identifier(column);
    return chain.Rates.empty() ? "NULL" : expression + " END";
}

// The share of a percentage column's value in the commission: the percentage's text read as the
// exact decimal it is (the column is a double, whose arithmetic would lose the last decimal), times
// the commission, over 100, rounded to the balance's decimals as the balance column rounds (halves
// away from zero). NULL stays NULL.
std::string Share_Expression(const std::string& rate, const std::string& commission) {
    return "CAST(CAST(CAST(" + rate + " AS CHAR) AS DECIMAL(65,38))*" + commission + "/100 AS DECIMAL(" +
           std::to_string(Balance_Column.Digits) + "," + std::to_string(Balance_Column.Decimals) + "))";
}

// The statement of each upline's share, computed by the database in exact decimals, for the
// uplines that are members and whose level and type have a percentage; and whether the member
// himself has a row (level 0, no share). One statement, whatever the number of levels.
std::string Shares_Read(const std::string& member, const std::string& commission, const Upline_Chain& chain) {
    std::string levels = "SELECT 0 AS Level," + Sql_Quote(member) + " AS Name";
    for (const auto& [level, name] : chain.Uplines)
        levels += " UNION ALL SELECT " + std::to_string(level) + "," + Sql_Quote(name);
    return "SELECT Chain.Level,Chain.Name," + Share_Expression("(" + Rate_Expression(chain) + ")", commission) +
           " FROM (" + levels + ") AS Chain JOIN KIVO_Members AS Upline ON "
           "Upline.Username=Chain.Name LEFT JOIN KIVO_Members_Downline AS Rates ON Rates.Level=Chain.Level ORDER BY "
           "Chain.Level";
}

// The shares' answer: read ahead by the caller (Shares_Statement) or sent now.
bool Read_Shares(const std::string& member, const std::string& commission, const Upline_Chain& chain,
                 std::vector<Credit_Line>& shares, bool& member_found) {
    const Remembered_Answer& answer = Remembered(Shares_Read(member, commission, chain), 3);
    if (!answer.Succeeded) return false;
    member_found = false;
    for (const std::vector<std::string>& row : answer.Rows) {
        long long level = 0;
        Parse_Whole(row.at(0), level);
        if (level == 0) member_found = true;
        else if (!row.at(2).empty()) shares.push_back({level, row.at(1), row.at(2)});
    }
    return true;
}

// The commission as statements take it; false when it is no amount (nothing is credited).
bool Commission_Text(const Visit_Credit& visit, std::string& commission) {
    Amount units = 0;
    if (!Parse_Amount(visit.Commission, units, Commission_Column)) return false;
    commission = Amount_Text(units);
    return true;
}

// A zero amount leaves the balance as it is: it is not applied (an upline's share of 0 is still
// logged).
bool Is_Zero(const std::string& amount) { return amount.find_first_not_of("0.") == std::string::npos; }

// Logs every line in one statement, checked by its affected rows.
bool Apply_Log(const std::vector<Credit_Line>& lines, const std::string& kind_digit, Credit_Source source) {
    std::string rows;
    for (const Credit_Line& line : lines)
        rows += std::string(rows.empty() ? "" : ",") + "(NOW()," + line.Amount + "," + kind_digit + "," +
                Sql_Quote(line.Account) + "," + std::to_string(static_cast<int>(source)) + "," +
                std::to_string(line.Level) + ")";
    return Db_Query(3, Strict("INSERT INTO KIVO_Creditings (Credit_Time,Amount,Amount_Type,Credited_User,Source,Level) "
                              "VALUES " + rows)) &&
           Db_Affected_Rows(3) == static_cast<long long>(lines.size());
}

// Changes the lines' balances in one strict statement, each account once (a chain that comes back
// to him gives him both amounts); with a count, the visit's count goes in the same statement (the
// member's time of it, the campaign's count and amount to pay). The rows it changed, -1 when it
// failed; accounts receives the number of accounts named.
long long Change_Balances(const std::vector<Credit_Line>& lines, const std::string& kind_digit, const std::string& member,
                          const Visit_Count* count, const std::string& owed, long long& accounts_named) {
    std::map<std::string, std::pair<std::string, std::string>> accounts;  // by lower-cased name: name, sum
    for (const Credit_Line& line : lines) {
        auto& account = accounts[Lower_Case(line.Account)];
        account.first = line.Account;
        account.second += (account.second.empty() ? "" : "+") + line.Amount;
    }
    std::string column = std::string("Member.") + (kind_digit == "1" ? "Points" : "Cash"), amounts, names;
    for (const auto& [key, account] : accounts) {
        amounts += " WHEN " + Sql_Quote(account.first) + " THEN " + account.second;
        names += (names.empty() ? "" : ",") + Sql_Quote(account.first);
    }
    accounts_named = static_cast<long long>(accounts.size());
    std::string tables = "KIVO_Members AS Member", changes = column + "=" + column + "+CASE Member.Username" + amounts +
                                                             " END",
                where = "Member.Username IN (" + names + ")";
    if (count) {
        std::string stamp = std::string("Member.") + count->Stamp, counter = std::string("Campaign.") + count->Counter;
        tables += " JOIN KIVO_" + count->Kind + "_Campaigns AS Campaign";
        changes += "," + stamp + "=IF(Member.Username=" + Sql_Quote(member) + ",NOW()," + stamp + ")," + counter + "=" +
                   counter + "+1,Campaign.Amount_To_Pay=Campaign.Amount_To_Pay+" + owed;
        where += " AND Campaign.Name=" + Sql_Quote(count->Campaign);
    }
    if (!Db_Query(3, Strict("UPDATE " + tables + " SET " + changes + " WHERE " + where))) return -1;
    return Db_Affected_Rows(3);
}

// Counts the visit by a statement of its own, when it has a count: the member's time of it, and
// the campaign's count and amount to pay, also when the member's row is gone. A campaign gone
// meanwhile is not counted.
bool Count_Visit(const Visit_Credit& visit, const std::string& owed) {
    if (!visit.Count) return true;
    const Visit_Count& count = *visit.Count;
    std::string counter = std::string("Campaign.") + count.Counter;
    return Db_Query(3, Strict("UPDATE KIVO_" + count.Kind + "_Campaigns AS Campaign LEFT JOIN KIVO_Members AS Member ON "
                              "Member.Username=" + Sql_Quote(visit.Member) + " SET Member." + count.Stamp + "=NOW()," +
                              counter + "=" + counter + "+1,Campaign.Amount_To_Pay=Campaign.Amount_To_Pay+" + owed +
                              " WHERE Campaign.Name=" + Sql_Quote(count.Campaign)));
}

// Applies every line but those of 0, checked by the rows changed (one per account), and logs every
// line; a member alone (member_known false) may have no row, and then nothing is logged. The visit's
// count, when it has one, goes with the balances when the member's own balance changes, else by a
// statement of its own.
bool Apply_Credits(const std::vector<Credit_Line>& lines, const std::string& kind_digit, const Visit_Credit& visit,
                   const std::string& owed, bool member_known) {
    std::vector<Credit_Line> changes;
    for (const Credit_Line& line : lines)
        if (!Is_Zero(line.Amount)) changes.push_back(line);
    long long accounts = 0, changed = 0;
    if (!changes.empty() && visit.Count && changes.front().Level == 0) {
        changed = Change_Balances(changes, kind_digit, visit.Member, visit.Count, owed, accounts);
        if (changed == accounts + 1) return Apply_Log(lines, kind_digit, visit.Source);
        // None changed: the campaign (or a member alone) is gone, and the balances go as without a count.
        if (changed != 0) return false;
    }
    if (!changes.empty()) {
        changed = Change_Balances(changes, kind_digit, visit.Member, nullptr, owed, accounts);
        // A member alone who has no row: nothing to log.
        if (changed != accounts) return !member_known && changed == 0 && Count_Visit(visit, owed);
    }
    if (!lines.empty() && !Apply_Log(lines, kind_digit, visit.Source)) return false;
    return Count_Visit(visit, owed);
}

}  // namespace

bool Credit_Visit(const Visit_Credit& visit, std::string& owed) {
    owed = "0";
    std::string commission;
    if (!Commission_Text(visit, commission))
        return Count_Visit(visit, owed);
    std::string kind = visit.Kind == "1" ? "1" : "0";
    Upline_Chain chain;
    if (visit.Credit_Upline && visit.Chain) {
        chain = *visit.Chain;
    } else if (visit.Credit_Upline) {
        if (!Db_Query(3, "SELECT " + Chain_Columns + " FROM (SELECT 1) AS Visit" + Chain_Joins(visit.Member)))
            return false;
        chain = Chain_Of_Row(3, 0);
    }

    std::vector<Credit_Line> lines;
    std::string total = commission;
    if (chain.Uplines.empty()) {
        // The member alone: his balance, and its log row only when it changed (he may have no row).
        owed = "(" + total + ")";
        if (!Is_Zero(commission)) lines.push_back({0, visit.Member, commission});
        return Apply_Credits(lines, kind, visit, owed, false);
    }
    std::vector<Credit_Line> shares;
    bool member_found = false;
    if (!Read_Shares(visit.Member, commission, chain, shares, member_found)) return false;
    if (member_found && !Is_Zero(commission)) lines.push_back({0, visit.Member, commission});
    // Every upline's level is logged, a share of 0 too (a level of 0 %, or a share below the last
    // decimal).
    for (const Credit_Line& share : shares) {
        lines.push_back(share);
        if (!Is_Zero(share.Amount)) total += "+" + share.Amount;
    }
    owed = "(" + total + ")";
    return Apply_Credits(lines, kind, visit, owed, true);
}

std::string Pending_Visit_Terms_Statement(const std::string& kind, const std::string& table,
                                          const std::string& campaign_column, const std::string& where) {
    return "SELECT Info.Comission,Info.Comission_Type,Info.Credit_Upline,EXISTS(SELECT 1 FROM KIVO_" + kind +
           "_Stats AS Stats WHERE Stats.User=Visit.User AND Stats." + kind + "=Info.Name AND " + Recent_Visit_Term(kind) +
           ")," + Chain_Columns + " FROM " + table + " AS Visit JOIN KIVO_" + kind + "_Campaigns AS Info ON Info.Name=Visit." +
           campaign_column + " LEFT JOIN KIVO_Uplines AS Chain ON Chain.Username=Visit.User LEFT JOIN "
           "KIVO_Members_Downline AS Rates ON FALSE WHERE " + where;
}

std::string Shares_Statement(const Visit_Credit& visit) {
    std::string commission;
    if (!visit.Credit_Upline || !visit.Chain || visit.Chain->Uplines.empty() || !Commission_Text(visit, commission))
        return {};
    return Shares_Read(visit.Member, commission, *visit.Chain);
}

Visit_Terms Visit_Terms_Of(int slot, bool read) {
    Visit_Terms terms;
    terms.Read = read;
    terms.Commission = Db_Field(slot, 0, 0);
    terms.Kind = Db_Field(slot, 0, 1);
    terms.Credit_Upline = Db_Field(slot, 0, 2) == "1";
    terms.Visited_Recently = Db_Field(slot, 0, 3) == "1";
    terms.Chain = Chain_Of_Row(slot, 4);
    return terms;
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
