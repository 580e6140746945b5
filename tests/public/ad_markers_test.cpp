// The ad markers as kivo.cgi expands them: a named campaign in each ad kind, the random ad and the
// rotator's ad with their eligibility, exposure counting and the rotator's log.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "harness.h"
#include "kivo/scramble.h"
#include "public_site.h"

using namespace kivo_test;

namespace {

// Mia's login cookie: her name and her password scrambled by kivo::Scramble. The wrong-password
// cases scramble another word the same way, so only the password differs.
const std::string Mia = "KIVO_USERNAME=Mia; KIVO_USER_PASSWORD=" + kivo::Scramble("pw", 0, 1);

// A site with the active member Mia (in the group Gold), the campaign Shop with an ad of every
// kind, valid from yesterday to tomorrow, and the rotator Side (Shop associated).
struct Ad_Site : Public_Site {
    // Group membership is a column named Group_<group>_Belonging on the members table, and a
    // rotator's campaigns are columns named <campaign>_Associated. Side is active and shows Shop.
    // Off is suspended although it shows both campaigns. Elsewhere is active and shows only Other,
    // a campaign the tests add when they need it.
    Ad_Site() {
        Database.Execute(
            "ALTER TABLE KIVO_Members ADD Group_Gold_Belonging TINYINT(1) UNSIGNED NOT NULL DEFAULT 0 AFTER Points,"
            " ADD Group_Iron_Belonging TINYINT(1) UNSIGNED NOT NULL DEFAULT 0 AFTER Points;"
            "INSERT INTO KIVO_Groups_of_Users (Name) VALUES ('Gold'),('Iron');"
            "INSERT INTO KIVO_Members (Username,E_Mail,Password,Status,Group_Gold_Belonging) VALUES "
            "('Mia','mia@example.com','pw',1,1);"
            "ALTER TABLE KIVO_Rotating_Content ADD Shop_Associated TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,"
            " ADD Other_Associated TINYINT(1) UNSIGNED NOT NULL DEFAULT 0;"
            "INSERT INTO KIVO_Rotating_Content (Name,Suspended,Shop_Associated,Other_Associated) VALUES "
            "('Side',0,1,0),('Off',1,1,1),('Elsewhere',0,0,1)");
        Add_Campaign("Shop");
    }

    void Add_Campaign(const std::string& name) const {
        Database.Execute(
            "INSERT INTO KIVO_PTC_Campaigns (Name,URL,Validity_Start,Validity_End,Banner_Image_URL,Banner_Image_Width,"
            "Banner_Image_Height,Banner_Alt_Text,HTML_Ad,PopUp_Image_URL,PopUp_Width,PopUp_Height,"
            "PopUp_Window_Title,IFrame_URL,IFrame_Width,IFrame_Height,IFrame_Alt) VALUES ('" + name +
            "','http://shop.example/" + name + "',NOW()-INTERVAL 1 DAY,NOW()+INTERVAL 1 DAY,'http://ads.example/" + name + ".png',468,60,'Visit " + name +
            "','<b>" + name + " sale</b>','http://ads.example/" + name + "-pop.png',300,200,'" + name +
            " offer','http://ads.example/" + name + ".html',400,100,'Your browser shows no frames.')");
    }

    // The page Ads is the KIVO_HTML marker followed by the text, fetched with the given cookies
    // and a non-MSIE browser name, so pop-ups get the wider window of Popup(…, false). The tests
    // compare the body with the expansion alone. A failing run is reported together with the text
    // that caused it.
    std::string Expand(const std::string& text, const std::string& cookies = Mia) const {
        Page("Ads", "<!--^KIVO_HTML^-->" + text);
        auto response = Get("page=Ads", {{"HTTP_COOKIE", cookies}, {"HTTP_USER_AGENT", "Mozilla/5.0"}});
        EXPECT_EQ(response.Exit_Status, 0) << text;
        return response.Body;
    }

    // Read as text from the campaign row; callers convert it with stoi when they compare before
    // and after.
    std::string Exposures(const std::string& name = "Shop") const {
        return Database.Value("SELECT Exposures FROM KIVO_PTC_Campaigns WHERE Name='" + name + "'");
    }
};

// The ad that SHOW_PTC, the random draw and the rotators write for a banner: the anchor id is
// PTC_<name>, the link goes to the click program with type=ptc, the size is the stored 468x60, and
// alt and title both carry the alt text.
const std::string Banner = "<a id=\"PTC_Shop\" href=\"/cgi-bin/kivoclick.cgi?id=Shop&type=ptc\" target=\"_blank\">"
                           "<img src=\"http://ads.example/Shop.png\" width=468 height=60 alt=\"Visit Shop\" "
                           "title=\"Visit Shop\" style=\"border:0\"></a>";
const std::string Html = "<b>Shop sale</b>";
// The frame's alt text is written on its own line between the tags.
const std::string Iframe = "<iframe id=\"PTC_Shop_IFRAME\" src=\"http://ads.example/Shop.html\" width=400px "
                           "height=100px>\nYour browser shows no frames.\n</iframe>";

// The pop-up script; a browser that is not MSIE gets a window 20 wider and higher, then sized inside.
std::string Popup(bool under, bool msie) {
    // p is the window variable, indented for each statement, and w starts each document.write
    // call.
    std::string p = "    PTC_Shop_PopUp", w = "    PTC_Shop_PopUp.document.write(";
    std::string size = msie ? "width=300,height=200" : "width=320,height=220";
    std::string s = "<script language=\"javascript\" type=\"text/javascript\" defer>\n  <!--\n";
    s += p + " = window.open(\"\",\"PTC_Shop_PopUp\",\"" + size +
         ",resizable=no,scrollbars=no,toolbar=no,location=no,status=no,left=100,top=100\");\n";
    // Every window is blurred first; only the pop-up is focused again at the end.
    s += p + ".blur();\n" + p + ".document.open();\n";
    s += w + "'<html>\\n' );\n";
    s += w + "'  <head><title>Shop offer</title></head>\\n');\n";
    s += w + "'  <body scroll=\"no\" bgcolor=black style=\"margin:0px;padding:0px;overflow:hidden\" "
             "onLoad=\"window.status=\\' \\';return true\">\\n');\n";
    // Inside the written string the link's angle brackets appear as \x3C and \x3E, its quotes are
    // escaped, and the & of the query is &amp;.
    s += w + "'    \\x3Ca href=\\\"/cgi-bin/kivoclick.cgi?id=Shop&amp;type=ptc\\\" target=\\\"_blank\\\" "
             "onclick=\\\"window.close()\\\"\\x3E\\n');\n";
    s += w + "'      <img id=\"PTC_Image\" src=\"http://ads.example/Shop-pop.png\" width=300px height=200px "
             "style=\"border:0px;margin:0px;padding:px;display:block\" onMouseover=\"window.status=\\' \\';"
             "return true\">\\n');\n";
    s += w + "'    </a>\\n');\n" + w + "'  </body>\\n');\n" + w + "'</html>\\n');\n";
    s += p + ".document.close();\n";
    if (!msie) s += p + ".innerWidth = 300;\n" + p + ".innerHeight = 200;\n";
    // A pop-under is never focused, so it stays behind the page; a pop-up takes the focus.
    if (!under) s += p + ".focus();\n";
    s += "    if ( PTC_Shop_PopUp.opener == null) PTC_Shop_PopUp.opener = self;\n  //-->\n</script>";
    return s;
}

}  // namespace

// Each case expands one named-campaign marker for a visitor with no cookies and checks the text
// and the change in exposures. The kind and the marker name match in any letter case. An unknown
// kind, a missing kind, an unknown campaign, and a name carrying quotes with an OR clause all
// write nothing and count nothing.
TEST(Ad_Markers, NamedCampaignInEveryKindCountsItsExposures) {
    Ad_Site site;
    site.Database.Execute("UPDATE KIVO_PTC_Campaigns SET Suspended=1");  // SHOW_PTC asks nothing of the state
    struct Case {
        const char* marker;
        std::string expected;
        int counted;
    } cases[] = {
        {"SHOW_PTC(Shop,banner)", Banner, 1},
        {"SHOW_PTC(Shop,BANNER)", Banner, 1},
        {"show_ptc(Shop,Html)", Html, 1},
        {"SHOW_PTC(Shop,iframe)", Iframe, 1},
        {"SHOW_PTC(Shop,popup)", Popup(false, false), 1},
        {"SHOW_PTC(Shop,popunder)", Popup(true, false), 1},
        {"SHOW_PTC(Shop,flash)", "", 0},
        {"SHOW_PTC(Shop)", "", 0},
        {"SHOW_PTC(Nothing,html)", "", 0},
        {"SHOW_PTC(Shop' OR '1'='1,html)", "", 0},
    };
    // The count is read again before each case because exposures pile up on the one Shop campaign
    // across the cases.
    for (const auto& c : cases) {
        int before = std::stoi(site.Exposures());
        // Shown the same to visitors and members.
        EXPECT_EQ(site.Expand(std::string("<!--^") + c.marker + "^-->", ""), c.expected) << c.marker;
        EXPECT_EQ(std::stoi(site.Exposures()), before + c.counted) << c.marker;
    }

    // MSIE sizes the window itself.
    site.Page("Ads", "<!--^KIVO_HTML^--><!--^SHOW_PTC(Shop,popup)^-->");
    // An MSIE browser name gets the 300x200 window and no inner sizing.
    EXPECT_EQ(site.Get("page=Ads", {{"HTTP_USER_AGENT", "Mozilla/4.0 (compatible; MSIE 6.0)"}}).Body,
              Popup(false, true));

    // Without the click program's name no banner or pop-up is shown; HTML and iframes are.
    site.Database.Execute("DELETE FROM KIVO_Default_Config WHERE Opt='kivoclick.cgi_Alias'");
    // The | separates the two ads that need the click link, which are gone, from the HTML and
    // frame ads, which are not.
    EXPECT_EQ(site.Expand("<!--^SHOW_PTC(Shop,banner)^--><!--^SHOW_PTC(Shop,popup)^-->|"
                          "<!--^SHOW_PTC(Shop,html)^--><!--^SHOW_PTC(Shop,iframe)^-->"),
              "|" + Html + Iframe);
}

// Each case starts from a fresh Shop and an active Mia, applies its change, and expects all four
// ads or none. The reclick interval counts in hours: 2 allows a new click after 120 minutes, so a
// click 119 minutes ago hides the ad and one 121 minutes ago does not. A past click with no
// interval set hides it for good.
TEST(Ad_Markers, RandomAndRotatorAdsOnlyForWhatTheMemberMayClick) {
    Ad_Site site;
    struct Case {
        const char* what;
        std::string change;  // statements run on the fresh campaign and member
        bool shown;
        std::string cookies = Mia;
    } cases[] = {
        {"an active campaign", "", true},
        {"nobody logged in", "", false, ""},
        {"a wrong password", "", false, "KIVO_USERNAME=Mia; KIVO_USER_PASSWORD=" + kivo::Scramble("nope", 0, 1)},
        {"the member suspended", "UPDATE KIVO_Members SET Status=2", false},
        {"the member inactive", "UPDATE KIVO_Members SET Status=0", false},
        {"suspended", "UPDATE KIVO_PTC_Campaigns SET Suspended=1", false},
        {"not yet valid", "UPDATE KIVO_PTC_Campaigns SET Validity_Start=NOW()+INTERVAL 1 HOUR", false},
        {"no longer valid", "UPDATE KIVO_PTC_Campaigns SET Validity_End=NOW()-INTERVAL 1 SECOND", false},
        // The campaign pages store an empty bound as NULL: no bound.
        {"without validity bounds", "UPDATE KIVO_PTC_Campaigns SET Validity_Start=NULL,Validity_End=NULL", true},
        {"clicks quota reached", "UPDATE KIVO_PTC_Campaigns SET Clicks=10,Clicks_Until_Expiration=10", false},
        {"clicks quota not reached", "UPDATE KIVO_PTC_Campaigns SET Clicks=9,Clicks_Until_Expiration=10", true},
        {"exposures quota reached", "UPDATE KIVO_PTC_Campaigns SET Exposures=10,Exposures_Until_Expiration=10", false},
        // Each ad shown counts at once: the fourth ad of the page still finds 12 of 13.
        {"exposures quota not reached", "UPDATE KIVO_PTC_Campaigns SET Exposures=9,Exposures_Until_Expiration=13",
         true},
        {"targeted at his group", "UPDATE KIVO_PTC_Campaigns SET Target_Group='Gold'", true},
        {"targeted at another group", "UPDATE KIVO_PTC_Campaigns SET Target_Group='Iron'", false},
        {"targeted at nobody in particular", "UPDATE KIVO_PTC_Campaigns SET Target_Group=''", true},
        {"no content of the kind", "UPDATE KIVO_PTC_Campaigns SET HTML_Ad='',Banner_Image_URL='',IFrame_URL=''",
         false},
        {"clicked within the reclick interval",
         "UPDATE KIVO_PTC_Campaigns SET Reclicking_Time_Interval=2;"
         "INSERT INTO KIVO_PTC_Stats (Time,PTC,User) VALUES (NOW()-INTERVAL 119 MINUTE,'Shop','Mia')",
         false},
        {"clicked before the reclick interval",
         "UPDATE KIVO_PTC_Campaigns SET Reclicking_Time_Interval=2;"
         "INSERT INTO KIVO_PTC_Stats (Time,PTC,User) VALUES (NOW()-INTERVAL 121 MINUTE,'Shop','Mia')",
         true},
        {"clicked long ago, and no reclicking",
         "INSERT INTO KIVO_PTC_Stats (Time,PTC,User) VALUES (NOW()-INTERVAL 300 DAY,'Shop','Mia')", false},
        {"clicked by somebody else",
         "INSERT INTO KIVO_PTC_Stats (Time,PTC,User) VALUES (NOW(),'Shop','Max')", true},
    };
    // Two random ads and two from the rotator Side. When shown, this gives 4 exposures and 2 log
    // rows, because only the rotator's ads are logged in KIVO_RC_Stats.
    const std::string markers = "<!--^SHOW_RANDOM_PTC(html)^-->|<!--^SHOW_RANDOM_PTC(BANNER)^-->|"
                                "<!--^SHOW_ROTATING_CONTENT(Side,iframe)^-->|<!--^SHOW_ROTATING_CONTENT(Side,html)^-->";
    for (const auto& c : cases) {
        // The reset clears campaigns, click history and the rotator log, and makes Mia active
        // again, so no case sees what an earlier case left.
        site.Database.Execute("DELETE FROM KIVO_PTC_Campaigns; DELETE FROM KIVO_PTC_Stats; DELETE FROM KIVO_RC_Stats;"
                              "UPDATE KIVO_Members SET Status=1");
        site.Add_Campaign("Shop");
        if (!c.change.empty()) site.Database.Execute(c.change);
        int before = std::stoi(site.Exposures());
        std::string body = site.Expand(markers, c.cookies);
        // When nothing is eligible each marker writes nothing, which leaves only the three
        // separators.
        EXPECT_EQ(body, c.shown ? Html + "|" + Banner + "|" + Iframe + "|" + Html : "|||") << c.what;
        EXPECT_EQ(std::stoi(site.Exposures()), before + (c.shown ? 4 : 0)) << c.what;
        EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_RC_Stats"), c.shown ? "2" : "0") << c.what;
    }
}

// Side shows only Shop, its one associated campaign. A suspended rotator, an unknown rotator, an
// unknown kind, a quoted OR clause in the name and a missing kind all write nothing.
TEST(Ad_Markers, RotatorShowsItsOwnCampaignsAndLogsEachAd) {
    Ad_Site site;
    site.Add_Campaign("Other");
    struct Case {
        const char* marker;
        std::string expected;
    } cases[] = {
        {"SHOW_ROTATING_CONTENT(Side,html)", Html},
        {"show_rotating_content(Side,Banner)", Banner},
        {"SHOW_ROTATING_CONTENT(Side,popunder)", Popup(true, false)},
        {"SHOW_ROTATING_CONTENT(Off,html)", ""},
        {"SHOW_ROTATING_CONTENT(Nowhere,html)", ""},
        {"SHOW_ROTATING_CONTENT(Side,text)", ""},
        {"SHOW_ROTATING_CONTENT(Side' OR '1'='1,html)", ""},
        {"SHOW_ROTATING_CONTENT(Side)", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(site.Expand(std::string("<!--^") + c.marker + "^-->"), c.expected) << c.marker;
    // Elsewhere is associated only with Other, so it shows Other's ad even though Shop is eligible
    // too.
    EXPECT_EQ(site.Expand("<!--^SHOW_ROTATING_CONTENT(Elsewhere,html)^-->"), "<b>Other sale</b>");
    // One log row per rotator ad shown, none for the empty cases. The ad kinds are stored as
    // numbers: banner 0, html 1, popunder 3. Sorting by kind, then rotator name descending, puts
    // Side before Elsewhere among the HTML rows. The last column checks that each time is within a
    // minute of now.
    EXPECT_EQ(site.Database.Query("SELECT RC, Target_User, PTC_Name, Ad_Type, TIMESTAMPDIFF(SECOND,Time,NOW()) < 60 "
                         "FROM KIVO_RC_Stats ORDER BY Ad_Type, RC DESC"),
              (Rows{{"Side", "Mia", "Shop", "0", "1"},
                    {"Side", "Mia", "Shop", "1", "1"},
                    {"Elsewhere", "Mia", "Other", "1", "1"},
                    {"Side", "Mia", "Shop", "3", "1"}}));
    // Shop was shown three times, by Side's html, banner and popunder; the failing cases added
    // nothing.
    EXPECT_EQ(site.Exposures("Shop"), "3");
    EXPECT_EQ(site.Exposures("Other"), "1");
}

// Forty random HTML draws among Shop and Other, with Gone suspended. The set of lines must hold
// exactly the two eligible ads, so each was drawn at least once and Gone never was. The two
// exposure counts must add up to 40, one per draw.
TEST(Ad_Markers, RandomDrawGivesEveryEligibleCampaignItsChance) {
    Ad_Site site;
    site.Add_Campaign("Other");
    site.Add_Campaign("Gone");
    site.Database.Execute("UPDATE KIVO_PTC_Campaigns SET Suspended=1 WHERE Name='Gone'");
    std::string page;
    for (int i = 0; i < 40; ++i) page += "<!--^SHOW_RANDOM_PTC(html)^-->\n";
    std::string body = site.Expand(page);
    std::set<std::string> shown;
    // Each marker sits on its own line of the page, so splitting the body at newlines gives one
    // drawn ad per element.
    for (std::size_t start = 0, end; (end = body.find('\n', start)) != std::string::npos; start = end + 1)
        shown.insert(body.substr(start, end - start));
    EXPECT_EQ(shown, (std::set<std::string>{"<b>Shop sale</b>", "<b>Other sale</b>"}));
    EXPECT_EQ(std::stoi(site.Exposures("Shop")) + std::stoi(site.Exposures("Other")), 40);
    EXPECT_EQ(site.Exposures("Gone"), "0");
}

namespace {

// The list's ads: a banner's anchor id ends in _BANNER.
std::string Listed_Banner(const std::string& name) {
    // A listed banner differs from the one SHOW_PTC writes only in its anchor id, which gets
    // _BANNER appended.
    return "<a id=\"PTC_" + name + "_BANNER\" href=\"/cgi-bin/kivoclick.cgi?id=" + name +
           "&type=ptc\" target=\"_blank\"><img src=\"http://ads.example/" + name + ".png\" width=468 height=60 "
           "alt=\"Visit " + name + "\" title=\"Visit " + name + "\" style=\"border:0\"></a>";
}
std::string Listed_Html(const std::string& name) { return "<b>" + name + " sale</b>"; }
std::string Listed_Iframe(const std::string& name) {
    return "<iframe id=\"PTC_" + name + "_IFRAME\" src=\"http://ads.example/" + name +
           ".html\" width=400px height=100px>\nYour browser shows no frames.\n</iframe>";
}

// Written by the list when the member is not logged in, not active, or has no eligible campaign of
// that kind.
const std::string No_Ad = "There is no available ad.";

}  // namespace

// The list writes each ad followed by a newline, with the separator on its own line between
// entries: Shop, newline, separator, newline, Other, newline. The separator is everything after
// the first comma up to the closing parenthesis, so its commas are kept and empty is allowed, and
// text after the parenthesis is dropped. Pop-up kinds and unknown kinds give an empty result, not
// No_Ad. Each listed campaign gets exactly one exposure.
TEST(Ad_Markers, AvailableAdsListEveryCampaignTheMemberMayClick) {
    Ad_Site site;
    const std::string both_banners = (Listed_Banner("Shop") + "\n<br>\n" + Listed_Banner("Other") + "\n");
    struct Case {
        const char* what;
        std::string marker;
        std::string change;  // statements run on the fresh campaigns Shop and Other, then Mia active
        std::string expected;
        int shop_counted, other_counted;
        std::string cookies = Mia;
    } cases[] = {
        {"banners", "USER_AVAILABLE_PTCS(banner,<br>)", "", both_banners, 1, 1},
        {"HTML ads", "user_available_ptcs(Html,<hr>)", "", (Listed_Html("Shop") + "\n<hr>\n" + Listed_Html("Other") + "\n"),
         1, 1},
        {"iframes", "USER_AVAILABLE_PTCS(IFRAME,<br>)", "",
         (Listed_Iframe("Shop") + "\n<br>\n" + Listed_Iframe("Other") + "\n"), 1, 1},
        {"an empty separator", "USER_AVAILABLE_PTCS(html,)", "", "<b>Shop sale</b>\n\n<b>Other sale</b>\n", 1, 1},
        {"a separator with a comma", "USER_AVAILABLE_PTCS(html,<hr>, <hr>)", "",
         (Listed_Html("Shop") + "\n<hr>, <hr>\n" + Listed_Html("Other") + "\n"), 1, 1},
        {"text after the closing parenthesis", "USER_AVAILABLE_PTCS(html,<hr>)x", "",
         (Listed_Html("Shop") + "\n<hr>\n" + Listed_Html("Other") + "\n"), 1, 1},
        {"pop-ups are not offered", "USER_AVAILABLE_PTCS(popup,<br>)", "", "", 0, 0},
        {"pop-unders are not offered", "USER_AVAILABLE_PTCS(popunder,<br>)", "", "", 0, 0},
        {"an unknown kind", "USER_AVAILABLE_PTCS(flash,<br>)", "", "", 0, 0},
        {"nobody logged in", "USER_AVAILABLE_PTCS(banner,<br>)", "", No_Ad, 0, 0, ""},
        {"a wrong password", "USER_AVAILABLE_PTCS(banner,<br>)", "", No_Ad, 0, 0,
         "KIVO_USERNAME=Mia; KIVO_USER_PASSWORD=" + kivo::Scramble("nope", 0, 1)},
        {"the member inactive", "USER_AVAILABLE_PTCS(html,<hr>)", "UPDATE KIVO_Members SET Status=0", No_Ad, 0, 0},
        {"the member suspended", "USER_AVAILABLE_PTCS(html,<hr>)", "UPDATE KIVO_Members SET Status=2", No_Ad, 0, 0},
        {"the member on vacation", "USER_AVAILABLE_PTCS(html,<hr>)", "UPDATE KIVO_Members SET Status=3", No_Ad, 0, 0},
        {"one left: no separator", "USER_AVAILABLE_PTCS(banner,<br>)",
         "UPDATE KIVO_PTC_Campaigns SET Suspended=1 WHERE Name='Other'", Listed_Banner("Shop") + "\n", 1, 0},
        {"none left", "USER_AVAILABLE_PTCS(banner,<br>)", "UPDATE KIVO_PTC_Campaigns SET Suspended=1", No_Ad, 0, 0},
        {"out of dates", "USER_AVAILABLE_PTCS(iframe,<br>)",
         "UPDATE KIVO_PTC_Campaigns SET Validity_End=NOW()-INTERVAL 1 SECOND WHERE Name='Shop';"
         "UPDATE KIVO_PTC_Campaigns SET Validity_Start=NOW()+INTERVAL 1 HOUR WHERE Name='Other'",
         No_Ad, 0, 0},
        {"exposure quota reached", "USER_AVAILABLE_PTCS(banner,<br>)",
         "UPDATE KIVO_PTC_Campaigns SET Exposures=10,Exposures_Until_Expiration=10 WHERE Name='Shop'",
         Listed_Banner("Other") + "\n", 0, 1},
        {"click quota reached", "USER_AVAILABLE_PTCS(banner,<br>)",
         "UPDATE KIVO_PTC_Campaigns SET Clicks=3,Clicks_Until_Expiration=3 WHERE Name='Other'",
         Listed_Banner("Shop") + "\n", 1, 0},
        {"targeted at his group", "USER_AVAILABLE_PTCS(banner,<br>)",
         "UPDATE KIVO_PTC_Campaigns SET Target_Group='Gold'", both_banners, 1, 1},
        {"targeted at his group, another listed without its column", "USER_AVAILABLE_PTCS(banner,<br>)",
         "UPDATE KIVO_PTC_Campaigns SET Target_Group='Gold'; INSERT INTO KIVO_Groups_of_Users (Name) VALUES ('Ghost')",
         both_banners, 1, 1},
        {"targeted at another group", "USER_AVAILABLE_PTCS(banner,<br>)",
         "UPDATE KIVO_PTC_Campaigns SET Target_Group='Iron' WHERE Name='Shop'", Listed_Banner("Other") + "\n", 0, 1},
        {"clicked within the reclick interval", "USER_AVAILABLE_PTCS(banner,<br>)",
         "UPDATE KIVO_PTC_Campaigns SET Reclicking_Time_Interval=2;"
         "INSERT INTO KIVO_PTC_Stats (Time,PTC,User) VALUES (NOW()-INTERVAL 119 MINUTE,'Shop','Mia')",
         Listed_Banner("Other") + "\n", 0, 1},
        {"clicked before the reclick interval", "USER_AVAILABLE_PTCS(banner,<br>)",
         "UPDATE KIVO_PTC_Campaigns SET Reclicking_Time_Interval=2;"
         "INSERT INTO KIVO_PTC_Stats (Time,PTC,User) VALUES (NOW()-INTERVAL 121 MINUTE,'Shop','Mia')",
         both_banners, 1, 1},
        {"no banner of its own", "USER_AVAILABLE_PTCS(banner,<br>)",
         "UPDATE KIVO_PTC_Campaigns SET Banner_Image_URL='' WHERE Name='Shop'", Listed_Banner("Other") + "\n", 0, 1},
        {"no click program: no banner", "USER_AVAILABLE_PTCS(banner,<br>)",
         "DELETE FROM KIVO_Default_Config WHERE Opt='kivoclick.cgi_Alias'", No_Ad, 0, 0},
        {"no click program: HTML ads all the same", "USER_AVAILABLE_PTCS(html,<hr>)",
         "DELETE FROM KIVO_Default_Config WHERE Opt='kivoclick.cgi_Alias'",
         (Listed_Html("Shop") + "\n<hr>\n" + Listed_Html("Other") + "\n"), 1, 1},
        // Without its comma or its closing parenthesis the marker stays as written, for its author to see.
        {"no separator argument", "USER_AVAILABLE_PTCS(banner)", "", "<!--^USER_AVAILABLE_PTCS(banner)^-->", 0, 0},
        {"no closing parenthesis", "USER_AVAILABLE_PTCS(banner,<br>", "", "<!--^USER_AVAILABLE_PTCS(banner,<br>^-->",
         0, 0},
        {"no arguments", "USER_AVAILABLE_PTCS(", "", "<!--^USER_AVAILABLE_PTCS(^-->", 0, 0, ""},
        {"no parenthesis: an unknown name", "USER_AVAILABLE_PTCS", "", "<!--^USER_AVAILABLE_PTCS^-->", 0, 0},
    };
    for (const auto& c : cases) {
        // The click program's alias is restored with REPLACE because two cases delete it. The
        // Ghost group, which has no membership column, is removed again so only its own case sees
        // it.
        site.Database.Execute("DELETE FROM KIVO_PTC_Campaigns; DELETE FROM KIVO_PTC_Stats; UPDATE KIVO_Members SET "
                              "Status=1; REPLACE INTO KIVO_Default_Config (Opt,Val) VALUES "
                              "('kivoclick.cgi_Alias','kivoclick.cgi'); DELETE FROM KIVO_Groups_of_Users WHERE "
                              "Name='Ghost'");
        site.Add_Campaign("Shop");
        site.Add_Campaign("Other");
        if (!c.change.empty()) site.Database.Execute(c.change);
        // The starting counts for both campaigns, since each case expects them to move
        // independently.
        int shop = std::stoi(site.Exposures("Shop")), other = std::stoi(site.Exposures("Other"));
        EXPECT_EQ(site.Expand("<!--^" + c.marker + "^-->", c.cookies), c.expected) << c.what;
        EXPECT_EQ(std::stoi(site.Exposures("Shop")), shop + c.shop_counted) << c.what;
        EXPECT_EQ(std::stoi(site.Exposures("Other")), other + c.other_counted) << c.what;
    }
}

// The trigger logs NOW(6) for every changed campaign row, and NOW(6) stays the same for the whole
// of one statement. So three rows sharing one time show that the list counted all three exposures
// with a single UPDATE.
TEST(Ad_Markers, AvailableAdsCountTheirExposuresInOneStatement) {
    Ad_Site site;
    site.Add_Campaign("Other");
    site.Add_Campaign("Third");
    // A statement's NOW() is its start: rows changed by one statement log one time.
    site.Database.Execute("CREATE TABLE Exposure_Log (At DATETIME(6), Name VARCHAR(32));"
                          "CREATE TRIGGER Log_Exposure AFTER UPDATE ON KIVO_PTC_Campaigns FOR EACH ROW "
                          "INSERT INTO Exposure_Log VALUES (NOW(6), NEW.Name)");
    EXPECT_EQ(site.Expand("<!--^USER_AVAILABLE_PTCS(html,<hr>)^-->"),
              (Listed_Html("Shop") + "\n<hr>\n" + Listed_Html("Other") + "\n<hr>\n" + Listed_Html("Third") + "\n"));
    EXPECT_EQ(site.Database.Query("SELECT COUNT(*), COUNT(DISTINCT At), GROUP_CONCAT(Name ORDER BY Name) "
                                  "FROM Exposure_Log"),
              (Rows{{"3", "1", "Other,Shop,Third"}}));
}

// The built Member_Ads template is installed as that page, with a rotator of the same name that
// shows Other. The page must hold the rotator's ad and three lists: banners and frames separated
// by <br>, HTML ads by <hr>. No marker may be left unexpanded. Shop gets 3 exposures, one per
// list, and Other gets 4, one per list plus the rotator's ad. The log has only the rotator's one
// row.
TEST(Ad_Markers, MemberAdsPageListsEveryKindUnderItsRotatorsAd) {
    Ad_Site site;
    site.Add_Campaign("Other");
    // Write_Page_File gives the written file's path, which becomes the page's location.
    site.Database.Execute("UPDATE KIVO_Pages_Locations SET Location='" +
                          Write_Page_File(site.Folder.Path, "Member_Ads.html",
                                          Read_File(Build_Dir() + "/templates/Member_Ads.html")) +
                          "' WHERE Name='Member_Ads';"
                          "INSERT INTO KIVO_Rotating_Content (Name,Other_Associated) VALUES ('Member_Ads',1)");
    auto page = site.Get("page=Member_Ads", {{"HTTP_COOKIE", Mia}});
    EXPECT_TRUE(Contains(page.Body, "<div class=\"ad\"><b>Other sale</b></div>")) << page.Body;
    EXPECT_TRUE(Contains(page.Body, "<div class=\"ads\">" +
                                        (Listed_Banner("Shop") + "\n<br>\n" + Listed_Banner("Other") + "\n") + "</div>"))
        << page.Body;
    EXPECT_TRUE(Contains(page.Body, "<div class=\"ads\">" +
                                        (Listed_Html("Shop") + "\n<hr>\n" + Listed_Html("Other") + "\n") + "</div>"))
        << page.Body;
    EXPECT_TRUE(Contains(page.Body, "<div class=\"ads\">" +
                                        (Listed_Iframe("Shop") + "\n<br>\n" + Listed_Iframe("Other") + "\n") + "</div>"))
        << page.Body;
    EXPECT_FALSE(Contains(page.Body, "<!--^")) << page.Body;
    EXPECT_EQ(site.Exposures("Shop"), "3");
    EXPECT_EQ(site.Exposures("Other"), "4");
    EXPECT_EQ(site.Database.Value("SELECT CONCAT(RC,' ',Target_User,' ',PTC_Name) FROM KIVO_RC_Stats"),
              "Member_Ads Mia Other");
}

// The built Member_Area template shows Shop's banner in an ad block, counting one exposure.
// Without a login cookie the page answers only with the special User_Not_Logged body.
TEST(Ad_Markers, MemberAreaShowsTheMembersAd) {
    Ad_Site site;
    site.Database.Execute("UPDATE KIVO_Pages_Locations SET Location='" +
                          Write_Page_File(site.Folder.Path, "Member_Area.html",
                                          Read_File(Build_Dir() + "/templates/Member_Area.html")) +
                          "' WHERE Name='Member_Area'");
    auto page = site.Get("page=Member_Area", {{"HTTP_COOKIE", Mia}});
    EXPECT_TRUE(Contains(page.Body, "<div class=\"ad\">" + Banner + "</div>")) << page.Body;
    EXPECT_EQ(site.Exposures(), "1");
    EXPECT_EQ(site.Get("page=Member_Area").Body, "special:User_Not_Logged");
}

// A picture's or frame's address that is not a web address, however disguised, is never written:
// every marker leaves that ad out and counts no exposure, while the campaign's other ads still show.
TEST(Ad_Markers, AnAdWhoseAddressIsNoWebAddressIsLeftOut) {
    // Script schemes disguised by letter case, entities, leading space, a tab or a control byte,
    // plus data and vbscript addresses, a relative path and an empty address: each must be
    // dropped.
    Ad_Site site;
    const std::string addresses[] = {"javascript:alert(1)",       "jAvAsCrIpT&#58;alert(1)",
                                     " javascript:alert(1)",      "java\tscript:alert(1)",
                                     "\x01javascript:alert(1)",   "&#106;avascript:alert(1)",
                                     "data:text/html,<script>alert(1)</script>", "vbscript:msgbox(1)",
                                     "/pics/Shop.png",            ""};
    // Listed is what the list of available ads writes once the ad is dropped: No_Ad for banners
    // and frames, and nothing for the pop-up kinds, which the list never offers.
    const struct {
        const char* Type;
        const char* Column;
        std::string Listed;  // what the list of available ads writes without the ad
    } kinds[] = {{"banner", "Banner_Image_URL", No_Ad},
                 {"popup", "PopUp_Image_URL", ""},
                 {"popunder", "PopUp_Image_URL", ""},
                 {"iframe", "IFrame_URL", No_Ad}};
    for (const auto& kind : kinds) {
        const std::string type = kind.Type;
        // All four marker forms for the kind, then Shop's HTML ad. Only that last ad must survive,
        // giving "|||" + Listed + "|" + Html.
        const std::string markers = "<!--^SHOW_PTC(Shop," + type + ")^-->|<!--^SHOW_RANDOM_PTC(" + type + ")^-->|" +
                                    "<!--^SHOW_ROTATING_CONTENT(Side," + type + ")^-->|<!--^USER_AVAILABLE_PTCS(" +
                                    type + ",<br>)^-->|<!--^SHOW_PTC(Shop,html)^-->";
        for (const std::string& address : addresses) {
            SCOPED_TRACE(type + " " + address);
            site.Database.Execute("DELETE FROM KIVO_PTC_Campaigns; DELETE FROM KIVO_RC_Stats");
            site.Add_Campaign("Shop");
            // Single quotes are doubled to make an SQL literal; the closing quote is added in the
            // UPDATE below.
            std::string quoted = "'";
            for (char c : address) quoted += c == '\'' ? std::string("''") : std::string(1, c);
            site.Database.Execute("UPDATE KIVO_PTC_Campaigns SET " + std::string(kind.Column) + "=" + quoted + "'");
            EXPECT_EQ(site.Expand(markers), "|||" + kind.Listed + "|" + Html);
            // One exposure, the HTML ad's; the dropped ads count none, and the rotator logs no row
            // for them.
            EXPECT_EQ(site.Exposures(), "1");
            EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_RC_Stats"), "0");
        }
    }
}
