// kivoclick.cgi: the first half of a timed paid visit. A paid ad or a paid mail's link brings the
// member here; once he, the campaign and its reclick interval allow the visit, a one-shot session
// is stored and the timer frameset answers: the advertised page below a timer frame that loads
// the credit program with the session's pair when the campaign's timer has run.
#include <string>

#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/member/common.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/settings.h"
#include "kivo/text.h"
#include "kivo/visits/campaign_terms.h"
#include "kivo/visits/crediting.h"
#include "kivo/visits/login_block.h"
#include "kivo/visits/visit_request.h"
#include "kivo/visits/visit_session.h"
#include "kivo/web_address.h"

using namespace kivo;

namespace {

struct Click_Config {
    std::string Session_Time_Out, Site_Name;
    long long Timer_Frame_Size = 15;
};

struct Click_Campaign {
    std::string Name, Kind;  // Kind: "PTC" or "PTR"
    std::string URL;
    long long Timer = 0;
};

Click_Config Read_Click_Config() {
    Settings settings = Read_Settings(Default_Config, {"Session_Time_Out", "Site_Name", "Timer_Frame_Size"});
    return {Settings_Value(settings, "Session_Time_Out"), Settings_Value(settings, "Site_Name"),
            Percent_Setting(Settings_Value(settings, "Timer_Frame_Size"), 15)};
}

// The campaign of the request, open to the member now: it exists with a web address, is not
// suspended, lies inside its validity (the end counted in, a NULL bound no limit), is below its
// quotas (a NULL quota no limit, however many clicks), is meant for one of his groups or for all, and was not credited to him within its
// reclick interval (none: ever). Each failing test refuses with its page.
Click_Campaign Check_Click_Campaign(const Visit_Member& member) {
    Click_Campaign campaign{Cut(Cgi_Var("id")), Cut(Cgi_Var("type"))};
    std::string counted;
    if (campaign.Kind == "ptc") {
        campaign.Kind = "PTC";
        counted = "(Exposures_Until_Expiration IS NULL OR Exposures_Until_Expiration>Exposures)";
    } else if (campaign.Kind == "ptr") {
        campaign.Kind = "PTR";
        counted = "(Mails_Until_Expiration IS NULL OR Mails_Until_Expiration>Mails)";
    } else {
        Redirect_To_Page("Timer_No_Such_Campaign");
    }
    if (!Db_Query(1, "SELECT (Suspended=0 AND " + Validity_Term("", true) +
                         " AND (Clicks_Until_Expiration IS NULL OR Clicks_Until_Expiration>Clicks) AND " + counted +
                         "),Target_Group,URL,Timer FROM KIVO_" + campaign.Kind + "_Campaigns WHERE Name=" +
                         Sql_Quote(campaign.Name)))
        Visit_Database_Failed();
    if (Db_Row_Count(1) < 1) Redirect_To_Page("Timer_No_Such_Campaign");
    std::string active = Db_Field(1, 0, 0), group = Db_Field(1, 0, 1), timer = Db_Field(1, 0, 3);
    campaign.URL = Db_Field(1, 0, 2);
    if (!Is_Web_Address(campaign.URL)) Redirect_To_Page("Timer_No_Such_Campaign");
    if (active != "1") Redirect_To_Page("Timer_Campaign_Not_Active");
    // A group without its flag column has no member.
    if (!group.empty() && (!Db_Query(1, "SELECT " + Sql_Identifier("Group_" + group + "_Belonging") +
                                            " FROM KIVO_Members WHERE Username=" + Sql_Quote(member.Name)) ||
                           Db_Field(1, 0, 0) != "1"))
        Redirect_To_Page("Timer_User_Not_Targeted");
    if (Visited_Recently(campaign.Kind, campaign.Name, member.Name)) Redirect_To_Page("Timer_Already_Clicked");
    if (!Parse_Whole(timer, campaign.Timer) || campaign.Timer < 0) campaign.Timer = 0;
    return campaign;
}

Session_Pair Create_Timer_Session(const Visit_Member& member, const Click_Campaign& campaign) {
    std::string values = Sql_Quote(campaign.Name) + "," + (campaign.Kind == "PTC" ? "0" : "1") + "," +
                         Sql_Quote(member.Name) + "," + Sql_Quote(member.Type) + "," +
                         Sql_Quote(Visitor_Value("REMOTE_ADDR")) + "," + Sql_Quote(Visitor_Value("REMOTE_HOST")) +
                         "," + Sql_Quote(Visitor_Value("HTTP_REFERER"));
    Session_Pair pair;
    if (!Store_Session("KIVO_Timer_Verification", "Campaign,Campaign_Type,User,User_Type,IP,Domain,Redirected_From",
                       values, campaign.Timer, pair))
        Error_Page("Kivoforge&trade; Error", "The visit could not be started now; please try again.");
    return pair;
}

void Send_Timer_Frameset(const Click_Config& config, const Click_Campaign& campaign, const Session_Pair& pair) {
    Html timer = Escaped(std::to_string(campaign.Timer));
    Html size = Escaped(std::to_string(config.Timer_Frame_Size));
    Content_Type("text/html");
    for (const Html& line :
         {Html("<html>"), Html(" <head>"), "  <title>" + Escaped(config.Site_Name) + "</title>",
          Html("  <script language=\"javascript\" type=\"text/javascript\">"), Html("    <!--"),
          // The timer page reads the seconds to count down from here.
          "    var Timer_Seconds = " + timer + ";", Html("    function Refresh_Frame()"),
          Html("    {"),
          "     self.setTimeout(\"timer.location='kivocrdt.cgi?sid=" + Escaped(std::to_string(pair.Session_ID)) + "&vc=" +
              Escaped(std::to_string(pair.Code)) + "'\",1000*" + timer + ");",
          Html("    }"), Html("    //-->"), Html("  </script>"), Html(" </head>"),
          " <frameset id=\"timer_frameset\" name=\"timer_frameset\" rows=\"" + size + "%," +
              Escaped(std::to_string(100 - config.Timer_Frame_Size)) +
              "%\" frameborder=no framespacing=0 border=0 onLoad=\"Refresh_Frame();return true\">",
          "  <frame id=\"timer\" name=\"timer\" src=\"" + Escaped(Config_Pages_Url) + "/timerpre.html\" scrolling=no>",
          "  <frame id=\"ad_page\" name=\"ad_page\" src=\"" + Escaped(campaign.URL) + "\">",
          Html(" </frameset>"), Html(" <noframe id=\"time_noframes\" name=\"timer_noframes\">"),
          Html("  In order to view this page you need a frame capable browser."), Html(" </noframe>"),
          Html("</html>")})
        Write_Line(line, 0);
}

}  // namespace

int main() {
    Start_Visit_Request();
    Click_Config config = Read_Click_Config();
    Visit_Member member = Check_Visit_Login("Timer", config.Session_Time_Out);
    Click_Campaign campaign = Check_Click_Campaign(member);
    Session_Pair pair = Create_Timer_Session(member, campaign);
    Send_Timer_Frameset(config, campaign, pair);
    End_Process(0);
}
