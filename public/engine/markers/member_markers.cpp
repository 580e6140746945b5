// The site's head counts and the logged member's data: his row, uplines and referrals, referral
// links, last paid visits, payout requests and earnings. Every marker runs its statements in
// slot 1 with the member's name quoted, and writes its "nothing" form when a statement fails or
// no member is logged in; levels and counts are whole numbers or the statement is not run. What
// a page asks again of the same member (his row, his earnings) is read once.
#include "kivo/database.h"
#include "kivo/log_totals.h"
#include "kivo/public/cookie_login.h"
#include "kivo/public/markers.h"
#include "kivo/public/ptc_ads.h"
#include "kivo/public/template_scanner.h"
#include "kivo/remembered.h"
#include "kivo/schema.h"
#include "kivo/settings.h"
#include "kivo/shown_amount.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"
#include "data_markers.h"

namespace kivo {

namespace {

std::string Member() { return Sql_Quote(Logged_Member_Name); }

// Runs a statement about the logged member in slot 1 and gives its number of rows. With nobody
// logged in nothing is run and no row is found: the empty name would match every member and
// advertiser without a referrer, and a visitor would see them as his referrals.
long long Member_Rows(const std::string& statement) {
    if (!Logged_Member) return 0;
    Read_Shown_Empty_If_Failed(1, statement);
    return Db_Row_Count(1);
}

// Appends field (0, 0) of a statement run in slot 1; false, appending nothing, when it finds no row.
bool First_Field(const std::string& statement, Html& field) {
    Read_Shown_Empty_If_Failed(1, statement);
    if (Db_Row_Count(1) < 1) return false;
    field += Escaped(Db_Field(1, 0, 0));
    return true;
}

// The same for a statement about the logged member.
bool Member_Field(const std::string& statement, Html& field) {
    if (Member_Rows(statement) < 1) return false;
    field += Escaped(Db_Field(1, 0, 0));
    return true;
}

// The same for a value that an account typed: written as text, never as markup.
bool Member_Text(const std::string& statement, Html& field) {
    if (Member_Rows(statement) < 1) return false;
    field += Escaped(Db_Field(1, 0, 0));
    return true;
}

// The site's live counts, read together once for the page: the members and the advertisers
// logged in, and the addresses online. Accounts count as logged while a login without logout
// began less than Session_Time_Out seconds ago (no count without that setting); an address counts
// as online for 900 seconds after its last recorded visit. Each window's start is computed once,
// so that the time indexes find the recent rows instead of every row being converted.
enum Live_Count { Logged_Members_Count, Logged_Advertisers_Count, Online_Count };

std::string Live_Counts_Statement() {
    std::string seconds;
    auto logged = [&](const char* table, const char* column) {
        if (!Parse_Decimal(Read_Setting(Default_Config, "Session_Time_Out"), seconds)) return std::string("NULL");
        return std::string("(SELECT COUNT(DISTINCT ") + column + ") FROM " + table +
               " WHERE Login_Time>=FROM_UNIXTIME(UNIX_TIMESTAMP(NOW())-" + seconds + ") AND Logout_Time IS NULL)";
    };
    return "SELECT " + logged("KIVO_Users_Login_Sessions", "User") + "," +
           logged("KIVO_Advertisers_Login_Sessions", "Advertiser") +
           ",(SELECT COUNT(DISTINCT IP) FROM KIVO_Online_Visitors WHERE "
           "Action_Time>=FROM_UNIXTIME(UNIX_TIMESTAMP(NOW())-900))";
}

void Live_Count_Value(Live_Count count, Html& value) {
    value += Escaped(Remembered(Live_Counts_Statement()).Field(0, count));
}

bool Logged_Users(const Marker_Call&, Html& value) {
    Live_Count_Value(Logged_Members_Count, value);
    return true;
}

bool Logged_Advertisers(const Marker_Call&, Html& value) {
    Live_Count_Value(Logged_Advertisers_Count, value);
    return true;
}

bool Online_Visitors(const Marker_Call&, Html& value) {
    Live_Count_Value(Online_Count, value);
    return true;
}

// The accounts, counted from the rows per status kept beside their tables.
bool Total_Users(const Marker_Call&, Html& value) {
    First_Field(Account_Count_Statement("KIVO_Members"), value);
    return true;
}

bool Total_Advertisers(const Marker_Call&, Html& value) {
    First_Field(Account_Count_Statement("KIVO_Advertisers"), value);
    return true;
}

std::string Member_Info_Statement(const std::string& expression) {
    return "SELECT " + expression + " FROM KIVO_Members WHERE Username=" + Member();
}

// Any column or expression over the member's row, as the page names it; a page that names the
// same one again, or whose values were read ahead, gets the answer without a statement.
bool User_Info(const Marker_Call& call, Html& value) {
    if (!Logged_Member) return true;
    const Remembered_Answer& info = Remembered(Member_Info_Statement(One_Argument(call.Arguments)));
    if (!info.Rows.empty()) value += Escaped(info.Field(0, 0));
    return true;
}

bool User_Upline(const Marker_Call& call, Html& value) {
    std::string level;
    if (!Whole_Argument(One_Argument(call.Arguments), level) ||
        !Member_Text("SELECT " + Sql_Identifier(Upline_Column(level)) + " FROM KIVO_Uplines WHERE Username=" + Member(), value))
        value += "none";
    return true;
}

// A count of one row; "0" when the statement fails (a level that the site does not have).
void Count_Or_Zero(const std::string& statement, Html& value) {
    if (!Member_Field(statement, value)) value += "0";
}

bool User_Referrals(const Marker_Call& call, Html& value) {
    std::string level;
    if (!Whole_Argument(One_Argument(call.Arguments), level)) value += "0";
    else Count_Or_Zero("SELECT COUNT(Username) FROM KIVO_Uplines WHERE " + Sql_Identifier(Upline_Column(level)) + "=" + Member(), value);
    return true;
}

bool User_Show_Referrals(const Marker_Call& call, Html& value) {
    Marker_Arguments args;
    Argument_List(call.Arguments, 3, args);
    std::string level, count;
    if (Whole_Argument(args[0], level) && Whole_Argument(args[1], count)) {
        // A member's direct referrer is kept twice, changed together: in the referral's row and at
        // his chain's first level. Level 1 walks the referrer's index in sign-up order and checks
        // each referral's chain, so that the newest cost the rows listed, not a sort of them all.
        std::string order = "ORDER BY Members.Signup_Time " + Order_Word(args[2]) + " LIMIT " + count;
        long long rows =
            Member_Rows(level == "1"
                            ? "SELECT Members.Username,Members.Signup_Time FROM KIVO_Members AS Members STRAIGHT_JOIN "
                              "KIVO_Uplines AS Uplines WHERE Members.Referrer=" + Member() + " AND Uplines.Username="
                              "Members.Username AND Uplines.Referrer_1=" + Member() + " " + order
                            : "SELECT Uplines.Username,Members.Signup_Time FROM KIVO_Uplines AS Uplines,KIVO_Members AS "
                              "Members WHERE Uplines." + Sql_Identifier(Upline_Column(level)) + "=" + Member() +
                                  " AND Members.Username=Uplines.Username " + order);
        for (long long row = 0; row < rows; ++row) value += Escaped(Db_Field(1, row, 0)) + "<br>";
    }
    if (value.Empty()) value += "There is no referral at this level.";
    return true;
}

bool User_Requested_Payouts(const Marker_Call& call, Html& value) {
    Marker_Arguments args;
    Argument_List(call.Arguments, 2, args);
    Listing_Rows rows;
    std::string count;
    if (Whole_Argument(args[0], count)) {
        long long payouts = Member_Rows("SELECT Date,Amount,Payout_Type,Status FROM KIVO_Requested_Payouts WHERE User=" +
                                        Member() + " ORDER BY Date DESC LIMIT " + count);
        for (long long row = 0; row < payouts; ++row)
            rows.push_back({Escaped(Db_Field(1, row, 0)), Escaped(Shown_Amount(Db_Field(1, row, 1))),
                            Escaped(Db_Field(1, row, 2)),
                            Db_Field(1, row, 3) == "1" ? Html("Processed") : Html("Unprocessed")});
    }
    value += rows.empty() ? Html("There is no requested payouts yet.")
                         : Indented_Table(args[1], {"Date", "<nobr>Amount ($)</nobr>", "Type", "Status"}, rows);
    return true;
}

bool User_To_User_Referral_Link(const Marker_Call&, Html& value) {
    Referral_Link("/cgi-bin/kivosignup.cgi?op=0&ut=0&Referrer=", Logged_Member_Name, "", value);
    return true;
}

bool User_To_Advertiser_Referral_Link(const Marker_Call&, Html& value) {
    Referral_Link("/cgi-bin/kivosignup.cgi?op=0&ut=1&Referrer=", Logged_Member_Name, "&Referrer_Type=0", value);
    return true;
}

// The member's last credited visits of one kind, joined to their campaigns (a deleted
// campaign's visits are not listed), with the campaign's present commission. The visits are
// read first, newest first through their member-and-time index, so that a member with many
// visits costs no more than the rows listed.
struct Visit_Kind {
    const char* Stats;
    const char* Campaigns;
    const char* Column;
    Html Empty;
    bool Dollar_Inside;  // surf visits write "$ " inside the <nobr>
};

// The statement of a listing of count visits.
std::string Last_Visits_Statement(const Visit_Kind& kind, const std::string& count) {
    return std::string("SELECT Stats.Time,Stats.") + kind.Column + ",Info.Comission,Info.Comission_Type FROM " + kind.Stats +
           " AS Stats STRAIGHT_JOIN " + kind.Campaigns + " AS Info WHERE Stats.User=" + Member() + " AND Info.Name=Stats." +
           kind.Column + " ORDER BY Stats.Time DESC LIMIT " + count;
}

void Last_Visits(const Visit_Kind& kind, const Marker_Call& call, Html& value) {
    Marker_Arguments args;
    Argument_List(call.Arguments, 2, args);
    Listing_Rows rows;
    std::string count;
    if (Logged_Member && Whole_Argument(args[0], count)) {
        // Read ahead with the page's other answers, or sent now.
        for (const auto& visit : Remembered(Last_Visits_Statement(kind, count)).Rows) {
            if (visit.size() < 4) continue;
            std::string type = visit[3];
            Html dollar = type == "0" ? Html("$ ") : Html();
            Html points = type == "1" ? Html(" points") : Html();
            Html amount = Escaped(Shown_Amount(visit[2]));
            Html commission = kind.Dollar_Inside ? "   <nobr>" + dollar + amount + points + "</nobr>"
                                                 : dollar + "   <nobr>" + amount + points + "</nobr>";
            rows.push_back({"   " + Escaped(visit[0]), "   " + Escaped(visit[1]), commission});
        }
    }
    value += rows.empty() ? kind.Empty : Indented_Table(args[1], {"Time", "Campaign", "Comission"}, rows);
}

const Visit_Kind Last_Clicks{"KIVO_PTC_Stats", "KIVO_PTC_Campaigns", "PTC", "You have not clicked on any PTC yet.", false};
const Visit_Kind Last_Reads{"KIVO_PTR_Stats", "KIVO_PTR_Campaigns", "PTR", "You have not clicked on any PTR yet.", false};
const Visit_Kind Last_Surfs{"KIVO_PTS_Stats", "KIVO_PTS_Campaigns", "PTS", "You have not visited any PTS yet.", true};

template <const Visit_Kind& Kind>
bool User_Last_Visits(const Marker_Call& call, Html& value) {
    Last_Visits(Kind, call, value);
    return true;
}

// The member's credits minus debits by amount kind ("0" cash, "1" points) and level, in all and
// since the day of his last processed payout (credits of that day itself not counted), and by
// kind alone (level "all"): one statement for every earnings marker of the page. It reads the
// totals per kind, level and day that the database keeps beside his credits (signed, debits
// negative), never the credits themselves: a member credited a million times costs what one
// credited a few times costs. A day whose credits were all deleted again counts as none.
enum Earnings_Column { Kind_Column, Level_Column, In_All, Since_Payout };

std::string Earnings_Statement() {
    std::string payout_day = "(SELECT IFNULL(MAX(Date),'0000-00-00') FROM KIVO_Requested_Payouts WHERE User=" +
                             Member() + " AND Status=1)";
    // The roll-up adds each kind's row over all levels (its level NULL, read as "all") in the same
    // pass, and one over both kinds that no marker asks for.
    return "SELECT Amount_Type,IFNULL(Level,'all'),IFNULL(SUM(Amount),0),IFNULL(SUM(IF(Day>" + payout_day +
           ",Amount,NULL)),0) FROM KIVO_Creditings_Days WHERE Credited_User=" + Member() +
           " AND Entries>0 GROUP BY Amount_Type,Level WITH ROLLUP";
}

const Remembered_Answer& Earnings_Table() {
    static const Remembered_Answer none;
    if (!Logged_Member) return none;
    return Remembered(Earnings_Statement());
}

// One sum of the table; "0" when the member has no credit of that kind and level.
void Earnings(const char* amount_type, const std::string& level, Earnings_Column column, Html& value) {
    for (const auto& row : Earnings_Table().Rows)
        if (row.size() > Since_Payout && row[Kind_Column] == amount_type && row[Level_Column] == level) {
            value += Escaped(Shown_Amount(row[column]));
            return;
        }
    value += "0";
}

void Downline_Since_Payout(const char* amount_type, const Marker_Call& call, Html& value) {
    std::string level;
    if (Whole_Argument(One_Argument(call.Arguments), level)) Earnings(amount_type, level, Since_Payout, value);
    else value += "0";
}

void Downline_Total(const char* amount_type, const Marker_Call& call, Html& value) {
    std::string level;
    if (Whole_Argument(One_Argument(call.Arguments), level)) Earnings(amount_type, level, In_All, value);
    else value += "0";
}

bool User_Downline_Cash(const Marker_Call& call, Html& value) {
    Downline_Since_Payout("0", call, value);
    return true;
}

bool User_Downline_Points(const Marker_Call& call, Html& value) {
    Downline_Since_Payout("1", call, value);
    return true;
}

bool User_Total_Cash(const Marker_Call&, Html& value) {
    Earnings("0", "all", In_All, value);
    return true;
}

bool User_Total_Points(const Marker_Call&, Html& value) {
    Earnings("1", "all", In_All, value);
    return true;
}

bool User_Downline_Total_Cash(const Marker_Call& call, Html& value) {
    Downline_Total("0", call, value);
    return true;
}

bool User_Downline_Total_Points(const Marker_Call& call, Html& value) {
    Downline_Total("1", call, value);
    return true;
}

bool User_Referred_Advertisers(const Marker_Call&, Html& value) {
    Count_Or_Zero("SELECT COUNT(Referrer) FROM KIVO_Advertisers WHERE Referrer=" + Member() + " AND Referrer_Type=0",
                  value);
    return true;
}

bool User_Show_Referred_Advertisers(const Marker_Call& call, Html& value) {
    Marker_Arguments args;
    Argument_List(call.Arguments, 3, args);
    std::string count;
    Html names;
    if (Whole_Argument(args[0], count)) {
        long long advertisers = Member_Rows("SELECT Business_Name FROM KIVO_Advertisers WHERE Referrer=" + Member() +
                                            " AND Referrer_Type=0 ORDER BY Signup_Time " + Order_Word(args[1]) +
                                            " LIMIT " + count);
        for (long long row = 0; row < advertisers; ++row) names += Escaped(Db_Field(1, row, 0)) + "<br>";
    }
    // The division's attributes are the marker's argument: the page file's own markup.
    value += names.Empty() ? Html("There is no referred advertiser yet.")
                           : "<div " + Raw_Markup(args[2]) + ">\n" + names + "</div>";
    return true;
}

const Marker_Entry Site_Count_Entries[] = {
    {"LOGGED_USERS", false, Logged_Users},
    {"LOGGED_ADVERTISERS", false, Logged_Advertisers},
    {"ONLINE_VISITORS", false, Online_Visitors},
    {"TOTAL_USERS", false, Total_Users},
    {"TOTAL_ADVERTISERS", false, Total_Advertisers},
};

const Marker_Entry User_Info_Entries[] = {
    {"USER_INFO", true, User_Info},
};

const Marker_Entry Member_Entries[] = {
    {"USER_UPLINE", true, User_Upline},
    {"USER_REFERRALS", true, User_Referrals},
    {"USER_SHOW_REFERRALS", true, User_Show_Referrals},
    {"USER_REQUESTED_PAYOUTS", true, User_Requested_Payouts},
    {"USER_TO_USER_REFERRAL_LINK", false, User_To_User_Referral_Link},
    {"USER_TO_ADVERTISER_REFERRAL_LINK", false, User_To_Advertiser_Referral_Link},
};

const Marker_Entry Member_Earning_Entries[] = {
    {"USER_LAST_PTCS", true, User_Last_Visits<Last_Clicks>},
    {"USER_LAST_PTRS", true, User_Last_Visits<Last_Reads>},
    {"USER_LAST_PTSS", true, User_Last_Visits<Last_Surfs>},
    {"USER_DOWNLINE_CASH", true, User_Downline_Cash},
    {"USER_DOWNLINE_POINTS", true, User_Downline_Points},
    {"USER_TOTAL_CASH", false, User_Total_Cash},
    {"USER_TOTAL_POINTS", false, User_Total_Points},
    {"USER_DOWNLINE_TOTAL_CASH", true, User_Downline_Total_Cash},
    {"USER_DOWNLINE_TOTAL_POINTS", true, User_Downline_Total_Points},
};

const Marker_Entry Referred_Advertiser_Entries[] = {
    {"USER_REFERRED_ADVERTISERS", false, User_Referred_Advertisers},
    {"USER_SHOW_REFERRED_ADVERTISERS", true, User_Show_Referred_Advertisers},
};

// The expressions of the USER_INFO markers met by a read-ahead, each once, in page order.
std::vector<std::string> Named_Info;

bool Collect_User_Info(const Marker_Call& call, Html&) {
    std::string expression = One_Argument(call.Arguments);
    for (const std::string& named : Named_Info)
        if (named == expression) return true;
    Named_Info.push_back(expression);
    return true;
}

// The site's statements met by a read-ahead, each once.
std::vector<std::string> Site_Statements;

void Collect_Statement(const std::string& statement) {
    for (const std::string& met : Site_Statements)
        if (met == statement) return;
    Site_Statements.push_back(statement);
}

template <std::string (*Statement)()>
bool Collect_Site_Statement(const Marker_Call&, Html&) {
    Collect_Statement(Statement());
    return true;
}

// The same for the logged member's statements: with nobody logged in they are not read.
template <std::string (*Statement)()>
bool Collect_Member_Statement(const Marker_Call& call, Html& value) {
    return !Logged_Member || Collect_Site_Statement<Statement>(call, value);
}

template <const Visit_Kind& Kind>
bool Collect_Last_Visits(const Marker_Call& call, Html&) {
    Marker_Arguments args;
    Argument_List(call.Arguments, 2, args);
    std::string count;
    if (Logged_Member && Whole_Argument(args[0], count)) Collect_Statement(Last_Visits_Statement(Kind, count));
    return true;
}

// What the member's ads are chosen by: the groups of the site and his recent clicks.
bool Collect_Ad_Filter(const Marker_Call&, Html&) {
    if (!Logged_Member) return true;
    Collect_Statement(Listed_Groups_Statement());
    Collect_Statement(Clicked_Ptcs_Statement(Logged_Member_Name));
    return true;
}

const Marker_Entry Read_Ahead_Entries[] = {
    {"USER_INFO", true, Collect_User_Info},
    {"LOGGED_USERS", false, Collect_Site_Statement<Live_Counts_Statement>},
    {"LOGGED_ADVERTISERS", false, Collect_Site_Statement<Live_Counts_Statement>},
    {"ONLINE_VISITORS", false, Collect_Site_Statement<Live_Counts_Statement>},
    {"SYSTEM_TIME", false, Collect_Site_Statement<Clock_Statement>},
    {"SYSTEM_DATE", false, Collect_Site_Statement<Clock_Statement>},
    {"SYSTEM_DATETIME", false, Collect_Site_Statement<Clock_Statement>},
    {"SYSTEM_DAY_OF_WEEK", false, Collect_Site_Statement<Clock_Statement>},
    {"SYSTEM_DAY_OF_MONTH", false, Collect_Site_Statement<Clock_Statement>},
    {"SYSTEM_MONTH", false, Collect_Site_Statement<Clock_Statement>},
    {"SYSTEM_MONTH_NAME", false, Collect_Site_Statement<Clock_Statement>},
    {"SYSTEM_YEAR", false, Collect_Site_Statement<Clock_Statement>},
    {"COUNTRY_NAME", false, Collect_Site_Statement<Country_Statement>},
    {"COUNTRY_TWO_DIGIT_CODE", false, Collect_Site_Statement<Country_Statement>},
    {"COUNTRY_THREE_DIGIT_CODE", false, Collect_Site_Statement<Country_Statement>},
    {"COUNTRY_FLAG", false, Collect_Site_Statement<Country_Statement>},
    {"USER_DOWNLINE_CASH", true, Collect_Member_Statement<Earnings_Statement>},
    {"USER_DOWNLINE_POINTS", true, Collect_Member_Statement<Earnings_Statement>},
    {"USER_TOTAL_CASH", false, Collect_Member_Statement<Earnings_Statement>},
    {"USER_TOTAL_POINTS", false, Collect_Member_Statement<Earnings_Statement>},
    {"USER_DOWNLINE_TOTAL_CASH", true, Collect_Member_Statement<Earnings_Statement>},
    {"USER_DOWNLINE_TOTAL_POINTS", true, Collect_Member_Statement<Earnings_Statement>},
    {"SHOW_RANDOM_PTC", true, Collect_Ad_Filter},
    {"SHOW_ROTATING_CONTENT", true, Collect_Ad_Filter},
    {"USER_AVAILABLE_PTCS", true, Collect_Ad_Filter},
    {"USER_LAST_PTCS", true, Collect_Last_Visits<Last_Clicks>},
    {"USER_LAST_PTRS", true, Collect_Last_Visits<Last_Reads>},
    {"USER_LAST_PTSS", true, Collect_Last_Visits<Last_Surfs>},
};
const Marker_Family Read_Ahead_Family[] = {Read_Ahead_Entries};

bool Collect_Marker(const std::string& marker_text) { return Expand_Marker_With(Read_Ahead_Family, marker_text); }

}  // namespace

void Read_Ahead_Page_Answers(std::FILE* page) {
    long start = std::ftell(page);
    std::FILE* nowhere = std::fopen("/dev/null", "w");
    if (start < 0 || !nowhere) {
        if (nowhere) std::fclose(nowhere);
        return;
    }
    // The rest of the page through the scanner, its text going nowhere, its markers only listed.
    Named_Info.clear();
    Site_Statements.clear();
    Page_Output_Open(nowhere, Page_Kind::HTML);
    Copy_Page(page, Collect_Marker);
    std::fclose(nowhere);
    std::fseek(page, start, SEEK_SET);
    std::vector<std::string> statements = Site_Statements;
    std::string columns;
    if (Logged_Member && Named_Info.size() >= 2) {
        for (const std::string& expression : Named_Info) columns += (columns.empty() ? "(" : ",(") + expression + ")";
        statements.push_back(Member_Info_Statement(columns));
    }
    Remember_Together(statements);
    // An expression that cannot stand among others (a list, a comment) fails the statement, which
    // is not kept: each marker then reads its own.
    const Remembered_Answer* info = columns.empty() ? nullptr : Kept_Answer(statements.back());
    if (!info) return;
    for (std::size_t i = 0; i < Named_Info.size(); ++i) {
        Remembered_Answer answer{true, {}};
        if (!info->Rows.empty()) answer.Rows.push_back({info->Field(0, i)});
        Remember(Member_Info_Statement(Named_Info[i]), std::move(answer));
    }
}

extern const Marker_Family Site_Count_Markers = Site_Count_Entries;
extern const Marker_Family User_Info_Markers = User_Info_Entries;
extern const Marker_Family Member_Markers = Member_Entries;
extern const Marker_Family Member_Earning_Markers = Member_Earning_Entries;
extern const Marker_Family Referred_Advertiser_Markers = Referred_Advertiser_Entries;

}  // namespace kivo
