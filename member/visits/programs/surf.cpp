#include "surf.h"

#include <optional>
#include <string>
#include <vector>

#include "kivo/database.h"
#include "kivo/member/common.h"
#include "kivo/output.h"
#include "kivo/public/ptc_ads.h"
#include "kivo/random.h"
#include "kivo/random_draw.h"
#include "kivo/request.h"
#include "kivo/script_text.h"
#include "kivo/settings.h"
#include "kivo/text.h"
#include "kivo/transaction.h"
#include "kivo/visits/campaign_terms.h"
#include "kivo/visits/crediting.h"
#include "kivo/web_address.h"
#include "kivo/visits/login_block.h"
#include "kivo/visits/visit_request.h"
#include "kivo/visits/visit_session.h"

namespace kivo {

namespace {

// The value the manual bar sends back when it grants the credit; anything else withholds it.
constexpr int Surf_Credit_Marker = 7315;

struct Surf_Site {
    std::string Name, URL;
    long long Timer = 0;
};

struct Surf_State {
    Surf_Mode Mode;
    std::string Prefix;  // of the refusal pages
    Visit_Member Member;
};

// The credit of the redeemed site to its member.
Visit_Credit Surf_Credit(const std::vector<std::string>& session, const Visit_Terms& terms) {
    return {session[1], terms.Commission, terms.Kind, terms.Credit_Upline, Credit_Source::Paid_Surf, &terms.Chain};
}

// Credits the redeemed site: the crediting rule, its statistics row, the member's surf time and
// the site's counters; a site credited to him within its revisit interval meanwhile pays nothing.
bool Credit_Surf_Visit(const std::vector<std::string>& session, const Visit_Terms& terms) {
    const std::string& site = session[0];
    const std::string& member = session[1];
    if (!terms.Read) return false;
    if (terms.Visited_Recently) return true;
    Visit_Credit credit = Surf_Credit(session, terms);
    Visit_Count count{"PTS", site, "Last_Surf", "Visits"};
    credit.Count = &count;
    std::string owed;
    return Credit_Visit(credit, owed) &&
           Db_Query(3, "INSERT INTO KIVO_PTS_Stats (Time,PTS,User,IP,Domain) VALUES (NOW()," + Sql_Quote(site) + "," +
                           Sql_Quote(member) + "," + Sql_Quote(session[3]) + "," + Sql_Quote(session[4]) + ")");
}

// What came of the choice of the member's next site.
enum class Next_Site { Stored, None_Left, Draw_Failed, Store_Failed };

// One site the member may surf now, at random, and its pending session stored: for all members or
// one of his groups, not suspended, inside its validity (the end excluded, a NULL bound no limit),
// under its visit quota (NULL: no limit), not visited within its revisit interval (none: once), of
// a type this surf offers, with a web address.
Next_Site Store_Next_Site(const Surf_State& state, Surf_Site& site, Session_Pair& pair) {
    std::string groups = Sql_Name_List(Read_Member_Groups(state.Member.Name).Groups);
    // The sites he visited within their intervals, found once through his visits' index.
    std::string visited = "(SELECT Stats.PTS FROM KIVO_PTS_Campaigns AS Info,KIVO_PTS_Stats AS Stats WHERE "
                          "Stats.User=" + Sql_Quote(state.Member.Name) + " AND Stats.PTS=Info.Name AND " +
                          Recent_Visit_Term("PTS") + ")";
    std::string excluded_type = state.Mode == Surf_Mode::Manual ? "Auto" : "Manual";
    std::string eligible = "(Target_Group IN " + groups + " OR Target_Group IS NULL OR Target_Group='') AND Suspended=0 AND " +
                           Validity_Term("", false) +
                           " AND (Visits_Until_Expiration IS NULL OR Visits_Until_Expiration>Visits) AND Name NOT IN " +
                           visited + " AND Type<>'" + excluded_type + "' AND " + Web_Address_Term("URL");
    if (!Db_Draw_Row(1, "URL,Timer,Name", "KIVO_PTS_Campaigns", "Site", "", eligible)) return Next_Site::Draw_Failed;
    site = {Db_Field(1, 0, 2), Db_Field(1, 0, 0)};
    if (Db_Row_Count(1) < 1 || !Is_Web_Address(site.URL)) return Next_Site::None_Left;
    if (!Parse_Whole(Db_Field(1, 0, 1), site.Timer) || site.Timer < 0) site.Timer = 0;
    std::string values = Sql_Quote(site.Name) + "," + Sql_Quote(state.Member.Name) + "," +
                         Sql_Quote(state.Member.Type) + "," + Sql_Quote(Cut(Get_Env_Var("REMOTE_ADDR"))) + "," +
                         Sql_Quote(Cut(Get_Env_Var("REMOTE_HOST")));
    if (!Store_Session("KIVO_Surf_Verification", "PTS,User,User_Type,IP,Domain", values, site.Timer, pair))
        return Next_Site::Store_Failed;
    return Next_Site::Stored;
}

// The surf's member: from the pair of the site just shown, redeemed (and credited when the surf
// allows) in the transaction that stores his next site, so that the request commits once; a pair
// that redeems nothing (none, unknown, spent, forged or too early) starts the surf again through
// the login, and his next site is stored then.
Next_Site Surf_On(Surf_State& state, Surf_Site& site, Session_Pair& next) {
    Session_Pair pair;
    if (Parse_Session_Pair(Cgi_Var("sid"), Cgi_Var("vc"), pair)) {
        bool credit = state.Mode == Surf_Mode::Automatic || Cgi_Var("dty") == std::to_string(Surf_Credit_Marker);
        std::vector<std::string> session;
        std::optional<Next_Site> stored;  // once the try came to the next site
        Transaction_End end = Run_Transaction([&] {
            stored.reset();
            // The site's terms, when it is credited, read in the round trip that locks the row.
            std::string terms_read = credit ? Pending_Visit_Terms_Statement("PTS", "KIVO_Surf_Verification", "PTS",
                                                                            Pending_Row_Condition(pair))
                                            : std::string();
            Visit_Terms terms;
            // Once the row is ripe, read in the round trip that removes it: the member's groups, for
            // the choice of the next site, and the uplines' shares of the credit.
            auto read_ahead = [&]() {
                std::vector<std::string> reads;
                if (credit) {  // the terms first: slot 1 holds them until the groups are asked for
                    terms = Visit_Terms_Of(1, Db_Has_Result(1));
                    if (terms.Read && !terms.Visited_Recently) reads.push_back(Shares_Statement(Surf_Credit(session, terms)));
                }
                reads.push_back(Member_Groups_Statement(Cut(session[1])));
                std::erase(reads, std::string());
                return reads;
            };
            Redemption redemption = Redeem_Session("KIVO_Surf_Verification", pair, "PTS,User,User_Type,IP,Domain",
                                                   session, terms_read, read_ahead);
            if (redemption == Redemption::Failed) return Transaction_End::Failed;
            if (redemption != Redemption::Redeemed) return Transaction_End::Rollback;
            if (credit && !Credit_Surf_Visit(session, terms)) return Transaction_End::Failed;
            state.Member = {Cut(session[1]), Cut(session[2])};
            // No site left still keeps the credit; the refusal page follows the commit.
            stored = Store_Next_Site(state, site, next);
            if (stored != Next_Site::Stored && stored != Next_Site::None_Left) return Transaction_End::Failed;
            return Transaction_End::Commit;
        }, 3, {Listed_Groups_Statement()});  // the groups, for the choice of the next site
        // A next site that could not be stored leaves the pair unredeemed and says so.
        if (end == Transaction_End::Commit || (end == Transaction_End::Failed && stored)) return *stored;
    }
    state.Member = Check_Visit_Login(state.Prefix, Read_Setting(Default_Config, "Session_Time_Out"));
    return Store_Next_Site(state, site, next);
}

// A decoy for the reload that withholds the credit: any four-digit number but the marker.
std::string Surf_Decoy() {
    std::uint64_t decoy;
    do decoy = Secure_Random_Below(10000);
    while (decoy == static_cast<std::uint64_t>(Surf_Credit_Marker));
    return std::to_string(decoy);
}

void Send_Surf_Frame(const Surf_State& state, const Surf_Site& site, const Session_Pair& pair) {
    bool manual = state.Mode == Surf_Mode::Manual;
    Html bar = manual ? Html("top.manualsurf_bar") : Html("top.autosurf_bar");
    Html clock = bar + ".document.getElementById(\"clock_display\").innerHTML =";
    Html pair_query = "?sid=" + Escaped(std::to_string(pair.Session_ID)) + "&vc=" + Escaped(std::to_string(pair.Code));
    std::vector<Html> lines = {
        "<html>", " <head>", "  <script language=\"JavaScript\">", "   <!--", "   var cur_Time = 0;",
        "   var timer_ID = 0;", "   var init_time = " + Escaped(std::to_string(site.Timer)) + ";", "   onerror = Handle_Error;",
        "   function Handle_Error()", "    {", "     return true;", "    };", "   function Start_Timer()", "    {",
        "     " + clock + (manual ? Html(" ") : Html("  ")) + "init_time;", "     " + bar + ".Reset_Timer();",
        "     cur_Time = init_time;", "     Update_Timer();", "    };", "   function Update_Timer()", "    {",
        "     if (timer_ID) clearTimeout(timer_ID);", "     " + clock + " cur_Time;", "     cur_Time -= 1;",
        "     if (cur_Time > 0)", "      {", "       timer_ID = setTimeout(\"Update_Timer()\",1000);", "      }",
        "     else", "      {",
        Html("       timer_ID = setTimeout(\"") + (manual ? Html("Timer_Done()") : Html("Refresh_NvCrdt()")) + "\",1000);",
        "      }", "    };", "   function Pause_Timer()", "    {", "     if (timer_ID)", "      {",
        "       clearTimeout(timer_ID);", "       timer_ID = 0;", "      }", "    };", "   function Resume_Timer()",
        "    {", "     if (cur_Time >= 0)", "      {", "       cur_Time += 1;", "       timer_ID = 0;",
        "       Update_Timer();", "      }", "    };", "   function Load_PTS()", "    {",
        "     PTS_URL = \"" + Script_String(site.URL) + "\";", "     top.navigation_window.location.href = PTS_URL;",
        "    };"};
    if (manual) {
        for (const Html& line :
             {Html("   function Timer_Done()"), Html("    {"), "     " + bar + ".Show_Timer_Done();",
              Html("    };"), Html("   function Refresh_NvCrdt(Credit)"), Html("    {"),
              "     " + clock + " \"\";", Html("     if (Credit == 1 )"), Html("      {"),
              "       new_URL = \"kivonvcrdtm.cgi" + pair_query + "&dty=" + Escaped(std::to_string(Surf_Credit_Marker)) + "\";",
              Html("      }"), Html("     else"), Html("      {"),
              "       new_URL = \"kivonvcrdtm.cgi" + pair_query + "&dty=" + Escaped(Surf_Decoy()) + "\";",
              Html("      };"), Html("     cmd = \"top.nvcrdtm.location.href = new_URL;\""),
              Html("     var new_timer = 0;"), Html("     new_timer = setTimeout(cmd,3000);"),
              Html("    };")})
            lines.push_back(line);
    } else {
        for (const Html& line :
             {Html("   function Refresh_NvCrdt()"), Html("    {"), "     " + clock + " \"\";",
              "     " + bar + ".Show_Done_Credit();", "     new_URL = \"kivonvcrdt.cgi" + pair_query + "\";",
              Html("     cmd = \"top.nvcrdt.location.href = new_URL;\";"), Html("     var new_timer = 0;"),
              Html("     new_timer = setTimeout(cmd,3000);"), Html("    };")})
            lines.push_back(line);
    }
    for (const Html& line : {Html("   //-->"), Html("  </script>"), Html(" </head>"), Html(" <body onLoad=\"Load_PTS()\">"), Html(" </body>"), Html("</html>")})
        lines.push_back(line);
    Content_Type("text/html");
    for (const Html& line : lines) Write_Line(line, 0);
}

}  // namespace

void Run_Surf(Surf_Mode mode) {
    Start_Visit_Request();
    Surf_State state{mode, mode == Surf_Mode::Manual ? "ManualSurf" : "AutoSurf", {}};
    Surf_Site site;
    Session_Pair pair;
    switch (Surf_On(state, site, pair)) {
        case Next_Site::Stored: break;
        case Next_Site::None_Left: Redirect_To_Page(state.Prefix + "_No_Campaign");
        case Next_Site::Draw_Failed: Visit_Database_Failed();
        case Next_Site::Store_Failed: Error_Page("Kivoforge&trade; Error", "The surf could not go on now; please try again.");
    }
    Send_Surf_Frame(state, site, pair);
    End_Process(0);
}

}  // namespace kivo
