// The crediting of a paid visit: the member earns the campaign's commission, and when the
// campaign says so each upline of his stored chain earns his level's percentage of it, by the
// upline's own membership type. Every balance changed gets its KIVO_Creditings row, and so does
// every upline's level whose share is 0.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace kivo {

// KIVO_Creditings.Source of a visit.
enum class Credit_Source { Paid_Click = 0, Paid_Read = 1, Paid_Surf = 2 };

// The member's stored chain, the upline at each level (empty levels skipped), and the percentage
// column of each membership type: "Comission" for the type default (its type empty), else
// "<type>_Comission" (the type lower-cased, as column names compare without regard to case).
struct Upline_Chain {
    std::vector<std::pair<long long, std::string>> Uplines;  // level, name
    std::vector<std::pair<std::string, std::string>> Rates;  // type, column
};

// The count of a credited visit (kind "PTC", "PTR" or "PTS"): the member's time of it (his column
// Stamp, such as Last_Click) and the campaign's count (Counter) and amount to pay.
struct Visit_Count {
    std::string Kind, Campaign;
    const char* Stamp = "";
    const char* Counter = "";
};

struct Visit_Credit {
    std::string Member;      // the user name credited
    std::string Commission;  // the amount as stored by the campaign
    std::string Kind;        // the campaign's Comission_Type: "1" points, else cash
    bool Credit_Upline = false;
    Credit_Source Source = Credit_Source::Paid_Click;
    const Upline_Chain* Chain = nullptr;  // read with the campaign's terms; none: read by the credit
    const Visit_Count* Count = nullptr;   // counted by the credit, in its change of the balances when it can
};

// Applies the rule inside the caller's transaction, on result slot 3, in a fixed number of
// statements whatever the number of levels: the chain with the percentage columns, the shares
// (each computed once by the database from the percentage's decimal text in exact decimals, rounded
// to the balance's decimals), one change of every balance but those of 0, checked by its affected
// rows, and one log row for the member's balance changed and for each upline's level, 0 included.
// The same share text goes to the balance, its log row and the owed total. owed receives what the visit cost the campaign
// as an exact expression for a statement, "(C+share+...)"; "0" when the commission is not a number
// (nothing is credited). With a Count, the visit is counted too (owed added to the campaign's
// amount to pay), in the statement that changes the balances when the member's own changes. False
// when a statement failed or a balance did not change: the caller rolls back.
bool Credit_Visit(const Visit_Credit& visit, std::string& owed);
// The read of the uplines' shares that Credit_Visit will send for the visit, to be sent ahead of
// it in an earlier round trip of the transaction (kept as Remembered keeps it); empty when the
// visit needs none or its chain is read by the credit itself.
std::string Shares_Statement(const Visit_Credit& visit);

// What the credit of a visit takes from its campaign, whether the member already has a credited
// visit of it within the campaign's interval, and his chain. An unknown campaign gives empty values
// (nothing is credited).
struct Visit_Terms {
    bool Read = false;  // false when the statement failed
    std::string Commission, Kind;
    bool Credit_Upline = false;
    bool Visited_Recently = false;
    Upline_Chain Chain;
};
// The one statement that reads them for a pending visit through its row: the row of `table` (as
// Visit) that `where` names, its campaign of KIVO_<kind>_Campaigns in `campaign_column`, its member in
// User. Read after the row and its member are locked, it sees every visit committed before.
std::string Pending_Visit_Terms_Statement(const std::string& kind, const std::string& table,
                                          const std::string& campaign_column, const std::string& where);
// The terms from that statement's answer in the slot; read: whether the statement succeeded.
Visit_Terms Visit_Terms_Of(int slot, bool read);

// Whether the member already has a credited visit of the campaign within the campaign's interval,
// read from its statistics (kind "PTC", "PTR" or "PTS"); a NULL interval means ever. Clicks and
// readings count their interval in hours, surf visits in minutes. Uses result slot 2.
bool Visited_Recently(const std::string& kind, const std::string& campaign, const std::string& member);

// The condition on KIVO_<kind>_Stats AS Stats joined to KIVO_<kind>_Campaigns AS Info that makes
// a stats row a visit within the interval (no leading AND).
std::string Recent_Visit_Term(const std::string& kind);

}  // namespace kivo
