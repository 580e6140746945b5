// The logged advertiser's data: his row, his referral link and referrals, his purchases and what
// he spent, and the state and counters of his campaigns. Every marker runs its statement in
// slot 1 with the advertiser's business name quoted; with no advertiser logged in, it writes its
// "nothing" form (the referral link excepted, which is written all the same).
#include "data_markers.h"
#include "kivo/database.h"
#include "kivo/public/cookie_login.h"
#include "kivo/public/markers.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"

namespace kivo {

namespace {

std::string Advertiser() { return Sql_Quote(Logged_Advertiser_Name); }

// Runs a statement about the logged advertiser in slot 1 and gives its number of rows. With
// nobody logged in nothing is run and no row is found, so that the empty name does not match
// the advertisers without a referrer or the campaigns without an advertiser.
long long Advertiser_Rows(const std::string& statement) {
    if (!Logged_Advertiser) return 0;
    Read_Shown_Empty_If_Failed(1, statement);
    return Db_Row_Count(1);
}

// Any column or expression over the advertiser's row, as the page names it.
bool Advertiser_Info(const Marker_Call& call, Html& value) {
    if (Advertiser_Rows("SELECT " + One_Argument(call.Arguments) + " FROM KIVO_Advertisers WHERE Business_Name=" +
                        Advertiser()) > 0)
        value += Escaped(Db_Field(1, 0, 0));
    return true;
}

bool Advertiser_Referral_Link(const Marker_Call&, Html& value) {
    Referral_Link("/cgi-bin/kivosignup.cgi?op=0&ut=1&Referrer=", Logged_Advertiser_Name, "&Referrer_Type=1", value);
    return true;
}

Html Done(const std::string& status) { return status == "1" ? Html("done") : Html("processing"); }

bool Advertiser_Purchased_Products(const Marker_Call& call, Html& value) {
    long long purchases = Advertiser_Rows("SELECT Name,TRUNCATE(Price,2),Quantity,Payment_Status,Service_Status FROM "
                                          "KIVO_Shopping_Box WHERE Advertiser=" + Advertiser() + " ORDER BY Time DESC");
    Listing_Rows rows;
    for (long long row = 0; row < purchases; ++row)
        rows.push_back({Escaped(Db_Field(1, row, 0)), Escaped(Db_Field(1, row, 1)), Escaped(Db_Field(1, row, 2)),
                        Done(Db_Field(1, row, 3)), Done(Db_Field(1, row, 4))});
    value += rows.empty() ? Html("There is no purchase yet.")
                         : Flat_Table(One_Argument(call.Arguments),
                                      {"Product Name", "Price ($)", "Quantity", "Payment status", "Service status"},
                                      rows);
    return true;
}

// The advertiser's view of a campaign: suspended, else active within its dates (a missing date
// counts as the zero date) and below every quota, else "incative", the state's fixed text.
struct Campaign_Kind {
    const char* Table;
    const char* Counters;  // the selected counters, after the in-force column
    const char* Quotas;    // the counters' quota tests
    std::vector<Html> Headings;
    Html Empty;
};

void Campaigns(const Campaign_Kind& kind, const Marker_Call& call, Html& value) {
    long long campaigns = Advertiser_Rows(
        std::string("SELECT Name,URL,Suspended,(IFNULL(Validity_Start,'0000-00-00 00:00:00')<=NOW())*"
                    "(IFNULL(Validity_End,'0000-00-00 00:00:00')>=NOW())*") +
        kind.Quotas + "," + kind.Counters + " FROM " + kind.Table + " WHERE Advertiser=" + Advertiser() +
        " ORDER BY Number");
    Listing_Rows rows;
    for (long long row = 0; row < campaigns; ++row) {
        Html state = Db_Field(1, row, 2) == "1"   ? Html("suspended")
                     : Db_Field(1, row, 3) == "1" ? Html("active")
                                                  : Html("incative");
        std::vector<Html> cells = {Escaped(Db_Field(1, row, 0)), Escaped(Db_Field(1, row, 1)), state};
        for (long long column = 4; column < Db_Field_Count(1); ++column) cells.push_back(Escaped(Db_Field(1, row, column)));
        rows.push_back(cells);
    }
    value += rows.empty() ? kind.Empty : Flat_Table(One_Argument(call.Arguments), kind.Headings, rows);
}

bool Advertiser_Ptcs(const Marker_Call& call, Html& value) {
    Campaigns({"KIVO_PTC_Campaigns", "Exposures,Clicks",
               "(Exposures<IFNULL(Exposures_Until_Expiration,1000000000))*"
               "(Clicks<IFNULL(Clicks_Until_Expiration,1000000000))",
               {"Name", "URL", "Status", "Exposures", "Clicks"}, "There is no PTC yet."},
              call, value);
    return true;
}

bool Advertiser_Ptrs(const Marker_Call& call, Html& value) {
    Campaigns({"KIVO_PTR_Campaigns", "Mails,Clicks",
               "(Mails<IFNULL(Mails_Until_Expiration,1000000000))*(Clicks<IFNULL(Clicks_Until_Expiration,1000000000))",
               {"Name", "URL", "Status", "E-mails sent", "Clicked e-mails"}, "There is no PTR yet."},
              call, value);
    return true;
}

bool Advertiser_Ptss(const Marker_Call& call, Html& value) {
    Campaigns({"KIVO_PTS_Campaigns", "Visits", "(Visits<IFNULL(Visits_Until_Expiration,1000000000))",
               {"Name", "URL", "Status", "Visits"}, "There is no PTS yet."},
              call, value);
    return true;
}

bool Advertiser_Referrals(const Marker_Call&, Html& value) {
    long long referrals = Advertiser_Rows("SELECT Business_Name FROM KIVO_Advertisers WHERE Referrer=" + Advertiser() +
                                          " AND Referrer_Type=1");
    for (long long row = 0; row < referrals; ++row) value += Escaped(Db_Field(1, row, 0)) + "<br>\n";
    if (value.Empty()) value += "There is no referral yet.\n";
    return true;
}

// The sum of his paid purchases, with two decimals; nothing spent when nobody is logged in.
bool Advertiser_Total_Spend(const Marker_Call&, Html& value) {
    if (!Logged_Advertiser) value += "0.00";
    else if (Advertiser_Rows("SELECT TRUNCATE(IFNULL(SUM(Quantity*Price),0),2) FROM KIVO_Shopping_Box WHERE "
                             "Advertiser=" + Advertiser() + " AND Payment_Status=1") > 0)
        value += Escaped(Db_Field(1, 0, 0));
    return true;
}

const Marker_Entry Advertiser_Info_Entries[] = {
    {"ADVERTISER_INFO", true, Advertiser_Info},
};

const Marker_Entry Advertiser_Link_Entries[] = {
    {"ADVERTISER_REFERRAL_LINK", false, Advertiser_Referral_Link},
};

const Marker_Entry Advertiser_Entries[] = {
    {"ADVERTISER_PURCHASED_PRODUCTS", true, Advertiser_Purchased_Products},
    {"ADVERTISER_PTCS", true, Advertiser_Ptcs},
    {"ADVERTISER_PTRS", true, Advertiser_Ptrs},
    {"ADVERTISER_PTSS", true, Advertiser_Ptss},
    {"ADVERTISER_REFERRALS", false, Advertiser_Referrals},
};

const Marker_Entry Advertiser_Spend_Entries[] = {
    {"ADVERTISER_TOTAL_SPEND", false, Advertiser_Total_Spend},
};

}  // namespace

extern const Marker_Family Advertiser_Info_Markers = Advertiser_Info_Entries;
extern const Marker_Family Advertiser_Link_Markers = Advertiser_Link_Entries;
extern const Marker_Family Advertiser_Markers = Advertiser_Entries;
extern const Marker_Family Advertiser_Spend_Markers = Advertiser_Spend_Entries;

}  // namespace kivo
