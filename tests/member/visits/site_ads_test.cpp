// kivoshowad.cgi: ads on members' own sites, shown by a script and clicked through the program;
// the site's owner and his uplines are credited once per visitor address and interval.
#include <gtest/gtest.h>

#include "visit_site.h"

using namespace kivo_test;

namespace {

// The whole script body a request that shows no ad must answer with; the refusal cases compare the
// full body with it.
const std::string No_Ad =
    "document.writeln('<span style=\"border:1px solid black\">There is no ad to show here.</span>');\n";

// Owen shows the ads on his site; Ann is his referrer. Shop is a 468x60 banner and an HTML ad,
// 0.02 a show and 0.1 a click, with a reclick interval of 2 hours.
struct Ads_Site : Visit_Site {
    Ads_Site() {
        Member("Ann");
        // Owen is made with Ann in his upline list, so each credit he earns below also pays her a
        // tenth of it.
        Member("Owen", "default", "1", {"Ann"});
        Ad("Shop");
    }
    void Ad(const std::string& name, const std::map<std::string, std::string>& more = {}) const {
        std::map<std::string, std::string> columns = {
            {"Aff_Site_Click_Comission", "0.1"}, {"Aff_Site_Expo_Comission", "0.02"},
            {"Clicks_Until_Expiration", "100"}, {"Exposures_Until_Expiration", "100"},
            {"Reclicking_Time_Interval", "2"}, {"Banner_Image_URL", Sql_Text("http://ads.test/" + name + ".png")},
            {"Banner_Image_Width", "468"}, {"Banner_Image_Height", "60"}, {"Banner_Alt_Text", "'Visit us'"},
            {"HTML_Ad", "'<b>Sale</b>'"}};
        for (const auto& [column, value] : more) columns[column] = value;
        Ptc_Campaign(name, "1", "0", "1", columns);
    }
    Cgi_Response Show(const std::string& query, const std::string& address = "10.1.1.1") const {
        return Run("kivoshowad.cgi", "op=0&" + query,
                   {{"REMOTE_ADDR", address}, {"HTTP_REFERER", "http://owen.test/page"}});
    }
    // The same request with op=1, answered by a redirect to the campaign rather than a script.
    Cgi_Response Click(const std::string& query, const std::string& address = "10.1.1.1") const {
        return Run("kivoshowad.cgi", "op=1&" + query,
                   {{"REMOTE_ADDR", address}, {"HTTP_REFERER", "http://owen.test/page"}});
    }
    // Multiplying by 1e0 makes the amount print as a plain number, so one show of Shop reads "1 0
    // 0.022": one exposure, no click, 0.02 to Owen plus 0.002 to Ann.
    std::string Counters() const {
        return Value("SELECT CONCAT(Exposures,' ',Clicks,' ',Amount_To_Pay*1e0) FROM KIVO_PTC_Campaigns WHERE Name='Shop'");
    }
};

// These bounds, 400 to 500 wide and 50 to 70 high, hold Shop's 468 by 60 banner.
const std::string Banner_Query = "ptc=Shop&type=banner&aff=Owen&min_width=400&max_width=500&min_height=50&max_height=70";

TEST(Site_Ads, A_Banner_Show_Writes_The_Ad_And_Credits_The_Owner_And_His_Upline) {
    Ads_Site site;
    auto response = site.Show(Banner_Query);
    EXPECT_EQ(response.Header("Content-Type"), "text/javascript");
    // Run_Script runs the returned script and gives back what it writes; the link leads back to
    // kivoshowad.cgi with op=1, so a click on it is counted by the same program.
    EXPECT_EQ(Run_Script(site, response.Body),
              "<a id=\"Shop_banner_ad\" href=\"http://kivo.test/cgi-bin/kivoshowad.cgi?ptc=Shop&amp;type=banner&amp;"
              "aff=Owen&amp;op=1\"><img src=\"http://ads.test/Shop.png\" width=468px height=60px alt=\"Visit us\"></a>\n");
    EXPECT_EQ(site.Cash("Owen"), "0.02");
    EXPECT_EQ(site.Cash("Ann"), "0.002");
    // Each row joins user, level and source: Owen at level 0 and Ann at level 1, both with source
    // 0.
    EXPECT_EQ(site.Value("SELECT GROUP_CONCAT(Credited_User,Level,Source ORDER BY Level) FROM KIVO_Creditings"),
              "Owen00,Ann10");
    EXPECT_EQ(site.Counters(), "1 0 0.022");
    EXPECT_EQ(site.Query_Row("SELECT User,PTC,PTC_Type,IP,Redirected_From,Op FROM KIVO_Users_Sites_Ads"),
              (std::vector<std::string>{"Owen", "Shop", "banner", "10.1.1.1", "http://owen.test/page", "show"}));
    EXPECT_EQ(site.Query_Row("SELECT PTC,User,IP FROM KIVO_PTC_Stats"),
              (std::vector<std::string>{"Shop", "Owen web site", "10.1.1.1"}));
}

// Shows with an empty ptc draw a random ad, and Shop is the only one.
TEST(Site_Ads, Shows_And_Clicks_Are_Credited_Once_Per_Visitor_And_Interval) {
    Ads_Site site;
    site.Show("ptc=&type=html&aff=Owen");
    site.Show("ptc=&type=html&aff=Owen");                // the same visitor again: shown, not paid
    site.Show("ptc=&type=html&aff=Owen", "10.2.2.2");    // another visitor
    site.Show(Banner_Query);                             // the other kind has its own window
    EXPECT_EQ(site.Count("KIVO_Users_Sites_Ads WHERE Op='show'"), 3);
    auto click = site.Click("ptc=Shop&type=html&aff=Owen");
    EXPECT_EQ(click.Header("Location"), "http://ads.test/Shop");
    site.Click("ptc=Shop&type=html&aff=Owen");
    EXPECT_EQ(site.Count("KIVO_Users_Sites_Ads WHERE Op='location'"), 1);
    // Three paid shows at 0.02 plus the first click at 0.1 make 0.16; the repeated show and the
    // repeated click pay nothing.
    EXPECT_EQ(site.Cash("Owen"), "0.16");  // three shows and a click
    // Two hours later the visitor pays again.
    site.Database.Execute("UPDATE KIVO_Users_Sites_Ads SET Time=Time-INTERVAL 2 HOUR-INTERVAL 1 SECOND");
    // With every row moved back two hours and a second, the first show is past its interval, so
    // the same visitor's next show is paid and logged again.
    site.Show("ptc=&type=html&aff=Owen");
    EXPECT_EQ(site.Count("KIVO_Users_Sites_Ads WHERE Op='show'"), 4);
}

// Beside a campaign whose address holds a tab, a random ad is always the one with a web address.
TEST(Site_Ads, A_Random_Ad_Is_Never_One_Without_A_Web_Address) {
    Ads_Site site;
    site.Ad("Tabbed", {{"URL", "'http://ads.test/Tab\tbed'"}});
    // Twelve draws, so an ad without a web address that could be picked would very likely come out
    // at least once.
    for (int show = 0; show < 12; ++show)
        EXPECT_TRUE(Contains(Run_Script(site, site.Show("ptc=&type=html&aff=Owen").Body), "id=\"Shop_html_ad\"")) << show;
}

TEST(Site_Ads, Without_An_Interval_A_Visitor_Pays_Once) {
    Ads_Site site;
    site.Database.Execute("UPDATE KIVO_PTC_Campaigns SET Reclicking_Time_Interval=NULL");
    site.Show(Banner_Query);
    // Even a year later, the second show is neither logged nor paid.
    site.Database.Execute("UPDATE KIVO_Users_Sites_Ads SET Time=Time-INTERVAL 1 YEAR");
    site.Show(Banner_Query);
    EXPECT_EQ(site.Count("KIVO_Users_Sites_Ads"), 1);
    EXPECT_EQ(site.Cash("Owen"), "0.02");
}

// Requests that show no ad, or show it without paying anybody.
struct Refusal_Case {
    const char* Name;
    std::string Query;
    // The text after SET, for the one Shop row; empty for no change.
    std::string Campaign_Change;  // an UPDATE of Shop's columns, or none
    // Whether the ad's HTML must still appear; nothing may be paid either way.
    bool Shown;
};

TEST(Site_Ads, Shows_That_Pay_Nothing) {
    // The first case's max_width is 468, Shop's own width, and still expects no ad, so a width
    // equal to the upper bound is refused.
    const Refusal_Case cases[] = {
        {"banner wider than the bounds", "ptc=Shop&type=banner&aff=Owen&min_width=400&max_width=468&min_height=50&max_height=70", "", false},
        {"banner without bounds", "ptc=Shop&type=banner&aff=Owen", "", false},
        {"bounds that are not numbers", "ptc=Shop&type=banner&aff=Owen&min_width=0%20OR%201&max_width=500&min_height=50&max_height=70", "", false},
        {"no exposure quota", "ptc=Shop&type=html&aff=Owen", "Exposures_Until_Expiration=NULL", false},
        {"quota reached", "ptc=Shop&type=html&aff=Owen", "Exposures=100", false},
        {"suspended", "ptc=Shop&type=html&aff=Owen", "Suspended=1", false},
        {"ended a second ago", "ptc=Shop&type=html&aff=Owen", "Validity_End=NOW()-INTERVAL 1 SECOND", false},
        {"not yet begun", "ptc=Shop&type=html&aff=Owen", "Validity_Start=NOW()+INTERVAL 1 MINUTE", false},
        {"not a web address", "ptc=Shop&type=html&aff=Owen", "URL='javascript:alert(1)'", false},
        // A banner is shown only with a web address for its picture, named or drawn at random.
        {"banner picture a script", Banner_Query, "Banner_Image_URL='javascript:alert(1)'", false},
        {"banner picture a disguised script", Banner_Query, "Banner_Image_URL='jAvAsCrIpT&#58;alert(1)'", false},
        {"banner picture after a blank", Banner_Query, "Banner_Image_URL=' javascript:alert(1)'", false},
        {"banner picture a data address", Banner_Query, "Banner_Image_URL='data:image/svg+xml,<svg onload=alert(1)>'", false},
        {"random banner, its picture a script",
         "ptc=&type=banner&aff=Owen&min_width=400&max_width=500&min_height=50&max_height=70",
         "Banner_Image_URL='vbscript:msgbox(1)'", false},
        {"no banner picture", Banner_Query, "Banner_Image_URL=''", false},
        {"another kind of ad", "ptc=Shop&type=popup&aff=Owen", "", false},
        {"unknown campaign", "ptc=Nope&type=html&aff=Owen", "", false},
        {"quoted campaign name", "ptc=Shop'%20OR%20'1'='1&type=html&aff=Owen", "", false},
        {"owner not a member", "ptc=Shop&type=html&aff=Nobody", "", true},
        {"owner not a member, the banner picture a script", "ptc=Shop&type=html&aff=Nobody",
         "Banner_Image_URL='javascript:alert(1)'", true},
        {"owner's name as SQL", "ptc=Shop&type=html&aff=Owen'%20OR%20'1'='1", "", true},
        {"owner suspended", "ptc=Shop&type=html&aff=Sam", "", true},
        {"no owner", "ptc=Shop&type=html", "", true},
    };
    Ads_Site site;
    // Sam is made with "2" and stands for an owner who may not earn.
    site.Member("Sam", "default", "2");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from a fresh Shop, so one case's change does not carry over; cash and
        // logs are not reset, so the checks below also catch a payment made by any earlier case.
        site.Database.Execute("DELETE FROM KIVO_PTC_Campaigns");
        site.Ad("Shop");
        if (!c.Campaign_Change.empty()) site.Database.Execute("UPDATE KIVO_PTC_Campaigns SET " + c.Campaign_Change);
        auto response = site.Show(c.Query);
        // Shown cases all have an owner who cannot be paid; the ad still appears, and a script as
        // banner picture does not stop an HTML ad.
        if (c.Shown) EXPECT_TRUE(Contains(Run_Script(site, response.Body), "<b>Sale</b>")) << response.Body;
        else EXPECT_EQ(response.Body, No_Ad);
        EXPECT_EQ(site.Count("KIVO_Creditings"), 0);
        EXPECT_EQ(site.Count("KIVO_Users_Sites_Ads"), 0);
        EXPECT_EQ(site.Count("KIVO_PTC_Stats"), 0);
        // Summed over all members, so an upline paid without the owner also fails.
        EXPECT_EQ(site.Value("SELECT SUM(Cash)*1e0 FROM KIVO_Members"), "0");
        EXPECT_EQ(site.Value("SELECT Amount_To_Pay*1e0 FROM KIVO_PTC_Campaigns"), "0");
    }
}

TEST(Site_Ads, Clicks_Go_On_To_The_Campaign_Whatever_Its_State) {
    Ads_Site site;
    site.Member("Sam", "default", "2");
    // The campaign is suspended before any click, yet the click goes through and pays Owen 0.1.
    site.Database.Execute("UPDATE KIVO_PTC_Campaigns SET Suspended=1");
    EXPECT_EQ(site.Click("ptc=Shop&type=banner&aff=Owen").Header("Location"), "http://ads.test/Shop");
    EXPECT_EQ(site.Cash("Owen"), "0.1");
    // Clicked through without pay: another word for the kind, an owner who may not earn.
    for (const char* query : {"ptc=Shop&type=popup&aff=Owen", "ptc=Shop&type=Banner&aff=Owen",
                              "ptc=Shop&type=html&aff=Sam", "ptc=Shop&type=html&aff=Nobody"})
        EXPECT_EQ(site.Click(query, "10.9.9.9").Header("Location"), "http://ads.test/Shop") << query;
    EXPECT_EQ(site.Count("KIVO_Users_Sites_Ads"), 1);
    EXPECT_EQ(site.Counters(), "0 1 0.11");
    // No campaign, or one whose address is not a web address: the page of its own.
    site.Ad("Trap", {{"URL", "'javascript:alert(1)'"}});
    // The SQL text turns the backslash sequences into a carriage return and a line feed, so
    // Split's address would add a header line; it gets the not-found page with no Location, like
    // Trap.
    site.Ad("Split", {{"URL", "'http://ads.test/\\r\\nSet-Cookie: x=1'"}});
    for (const char* query : {"ptc=&type=html&aff=Owen", "ptc=Nope&type=html&aff=Owen", "ptc=Trap&type=html&aff=Owen",
                              "ptc=Split&type=html&aff=Owen"}) {
        auto response = site.Click(query);
        EXPECT_TRUE(Contains(response.Body, "<h3>Page not found</h3><br>")) << query;
        EXPECT_EQ(response.Header("Location"), "") << query;
    }
    EXPECT_EQ(site.Count("KIVO_Users_Sites_Ads"), 1);
}

// Names, texts and addresses that would break out of the script, its HTML or its links.
TEST(Site_Ads, Hostile_Texts_Stay_Inside_The_Script) {
    Ads_Site site;
    site.Member("O'Neil\\\"</script>", "default", "1");
    site.Ad("X_Y", {{"Banner_Alt_Text", Sql_Text("\"><script>alert(1)</script>'\\\n")},
                    {"Banner_Image_URL", Sql_Text("http://ads.test/a.png\" onerror=\"alert(1)")},
                    {"HTML_Ad", Sql_Text("<i>it's</i>\n</script>")},
                    {"URL", Sql_Text("http://ads.test/?a='\"</script>")}});
    // The owner's quote, backslash, double quote and closing script tag, percent-encoded; the link
    // must carry the name back in this form.
    std::string owner = "O%27Neil%5C%22%3C%2Fscript%3E";
    auto banner = site.Show("ptc=X_Y&type=banner&aff=" + owner + "&min_width=1&max_width=999&min_height=1&max_height=99");
    // The script body must hold no closing script tag anywhere, whatever the texts contain.
    EXPECT_FALSE(Contains(banner.Body, "</script>"));
    // The underscore in the campaign name becomes %5F in the link, the picture address and alt
    // text are HTML-escaped, and the alt text's backslash and line break come through as written.
    EXPECT_EQ(Run_Script(site, banner.Body),
              "<a id=\"X_Y_banner_ad\" href=\"http://kivo.test/cgi-bin/kivoshowad.cgi?ptc=X%5FY&amp;type=banner&amp;aff=" +
                  owner + "&amp;op=1\"><img src=\"http://ads.test/a.png&quot; onerror=&quot;alert(1)\" width=468px "
                  "height=60px alt=\"&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;&#39;\\\n\"></a>\n");
    auto html = site.Show("ptc=X_Y&type=html&aff=" + owner);
    EXPECT_FALSE(Contains(html.Body, "</script>"));
    // The HTML ad is written unchanged, its closing script tag included, since the script produces
    // it at run time; the ad address in window.status is escaped for the script string and then
    // for the attribute.
    std::string written = Run_Script(site, html.Body);
    EXPECT_EQ(written,
              "<span id=\"X_Y_html_ad\" onClick=\"location.href='http://kivo.test/cgi-bin/kivoshowad.cgi?ptc=X%5FY&amp;"
              "type=html&amp;aff=" + owner + "&amp;op=1'\" onMouseOver=\"this.style.cursor='pointer';window.status="
              "'http://ads.test/?a=\\&#39;\\&quot;\\x3C/script\\x3E/'\" onMouseOut=\"this.style.cursor='default';"
              "window.status=''\"><i>it's</i>\n</script></span>\n");
    // One show of each kind to the same visitor, and both are logged, since each kind has its own
    // window.
    EXPECT_EQ(site.Count("KIVO_Users_Sites_Ads"), 2);
}

TEST(Site_Ads, Twenty_Parallel_Shows_To_One_Visitor_Pay_Once) {
    Ads_Site site;
    auto responses = site.Run_Parallel("kivoshowad.cgi", std::vector<std::string>(20, "op=0&" + Banner_Query),
                                       {{"REMOTE_ADDR", "10.5.5.5"}});
    // All twenty get the banner, but only one show is logged and credited: two crediting rows,
    // Owen and Ann, and one exposure.
    for (const auto& response : responses) EXPECT_TRUE(Contains(response.Body, "Shop_banner_ad"));
    EXPECT_EQ(site.Count("KIVO_Users_Sites_Ads"), 1);
    EXPECT_EQ(site.Count("KIVO_Creditings"), 2);
    EXPECT_EQ(site.Cash("Owen"), "0.02");
    EXPECT_EQ(site.Counters(), "1 0 0.022");
}

}  // namespace
