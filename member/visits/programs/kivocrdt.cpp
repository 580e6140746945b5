// kivocrdt.cgi: the second half of a timed paid visit. The timer frame loads it with the session
// pair once the campaign's timer has run; the pending visit is redeemed and credited once, in one
// transaction with every row it writes, and the confirmation page goes back into the frame.
#include <string>
#include <vector>

#include "kivo/database.h"
#include "kivo/member/common.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/transaction.h"
#include "kivo/visits/crediting.h"
#include "kivo/visits/visit_request.h"
#include "kivo/visits/visit_session.h"

using namespace kivo;

namespace {

enum class Timer_Outcome { Credited, Already_Clicked, Not_Redeemed, Failed };

// The redeemed Timer_Session, in the order it is read.
struct Timer_Session {
    std::string Campaign, Kind, Member, IP, Host, Referrer;
};

[[noreturn]] void Send_Cheat_Page() {
    Content_Type("text/html");
    Write_Line("<html><body><p style=\"text-align:center;font-family:verdana;font-size:14px;color:red\">"
               "Are you trying to cheat?\?\?</p></body></html>",
               0);
    End_Process(0);
}

// The visit's own statistics row.
bool Record_Timer_Visit(const Timer_Session& visit) {
    std::string campaign = Sql_Quote(visit.Campaign), member = Sql_Quote(visit.Member);
    return Db_Query(3, visit.Kind == "PTC"
                           ? "INSERT INTO KIVO_PTC_Stats (Time,PTC,User,IP,Domain,Redirected_From) VALUES (NOW()," +
                                 campaign + "," + member + "," + Sql_Quote(visit.IP) + "," + Sql_Quote(visit.Host) +
                                 "," + Sql_Quote(visit.Referrer) + ")"
                           : "INSERT INTO KIVO_PTR_Stats (Time,PTR,User,IP,Domain) VALUES (NOW()," + campaign + "," +
                                 member + "," + Sql_Quote(visit.IP) + "," + Sql_Quote(visit.Host) + ")");
}

// Redeems the pair and credits its visit; a session whose member was credited for the campaign
// within its reclick interval meanwhile is spent without credit.
Timer_Outcome Redeem_And_Credit(const Session_Pair& pair) {
    Timer_Outcome outcome = Timer_Outcome::Failed;
    Transaction_End end = Run_Transaction([&] {
        std::vector<std::string> row;
        // The campaign's terms for either kind of visit, read in the round trip that locks the row.
        std::string where = Pending_Row_Condition(pair);
        std::string terms_read =
            Pending_Visit_Terms_Statement("PTC", "KIVO_Timer_Verification", "Campaign", where + " AND Visit.Campaign_Type=0") +
            " UNION ALL " +
            Pending_Visit_Terms_Statement("PTR", "KIVO_Timer_Verification", "Campaign", where + " AND Visit.Campaign_Type<>0");
        Timer_Session visit;
        Visit_Terms terms;
        Visit_Credit credit;
        Visit_Count count;
        // Once the row is ripe: its credit, with its uplines' shares read in the round trip that removes it.
        auto read_credit = [&]() -> std::vector<std::string> {
            visit = {row[0], row[1] == "0" ? "PTC" : "PTR", row[2], row[3], row[4], row[5]};
            terms = Visit_Terms_Of(1, Db_Has_Result(1));
            credit = {visit.Member, terms.Commission, terms.Kind, terms.Credit_Upline,
                      visit.Kind == "PTC" ? Credit_Source::Paid_Click : Credit_Source::Paid_Read, &terms.Chain};
            // The member's time of it, the campaign's clicks and amount to pay.
            count = {visit.Kind, visit.Campaign, visit.Kind == "PTC" ? "Last_Click" : "Last_Read", "Clicks"};
            credit.Count = &count;
            std::string shares = terms.Read && !terms.Visited_Recently ? Shares_Statement(credit) : std::string();
            return shares.empty() ? std::vector<std::string>{} : std::vector{shares};
        };
        Redemption redemption = Redeem_Session("KIVO_Timer_Verification", pair,
                                               "Campaign,Campaign_Type,User,IP,Domain,Redirected_From", row, terms_read,
                                               read_credit);
        if (redemption == Redemption::Failed) return Transaction_End::Failed;
        if (redemption != Redemption::Redeemed) {
            outcome = Timer_Outcome::Not_Redeemed;
            return Transaction_End::Rollback;
        }
        if (!terms.Read) return Transaction_End::Failed;
        if (terms.Visited_Recently) {
            outcome = Timer_Outcome::Already_Clicked;
            return Transaction_End::Commit;
        }
        std::string owed;
        if (!Credit_Visit(credit, owed) || !Record_Timer_Visit(visit)) return Transaction_End::Failed;
        outcome = Timer_Outcome::Credited;
        return Transaction_End::Commit;
    }, 3, {Page_File_Statement("Timer_Pos_Confirm")});  // the page of a credit, read ahead
    if (end == Transaction_End::Failed) return Timer_Outcome::Failed;
    return outcome;
}

// The timer frame's own line for a database that cannot be reached.
void Send_Cant_Connect_Line() {
    Content_Type("text/html");
    Write_Line("<html><head><body><p style=\"text-align:center;font-size:14px;font-color:red\">"
               "Can't to connect to database!</p></body></html>",
               0);
    End_Process(0);
}

}  // namespace

int main() {
    Start_Visit_Request(Send_Cant_Connect_Line);
    Session_Pair pair;
    if (!Parse_Session_Pair(Cgi_Var("sid"), Cgi_Var("vc"), pair)) Send_Cheat_Page();
    switch (Redeem_And_Credit(pair)) {
        case Timer_Outcome::Credited: Send_Page_File("Timer_Pos_Confirm");
        case Timer_Outcome::Already_Clicked: Redirect_To_Page("Timer_Already_Clicked");
        case Timer_Outcome::Not_Redeemed: Send_Cheat_Page();
        case Timer_Outcome::Failed:
            Error_Page("Kivoforge&trade; Error", "The visit could not be credited now; please try again.");
    }
}
