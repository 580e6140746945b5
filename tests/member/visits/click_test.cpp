// kivoclick.cgi: who may start a timed paid visit of which campaign, and the timer frameset with
// its one-shot session.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "visit_site.h"

using namespace kivo_test;

namespace {

// Members with open sessions unless said otherwise: Max (in the group Gold), Old (logged in
// before the session time-out), Out (logged out), Sus (suspended), Vac (on vacation), Nopass
// (an empty password). Campaigns named for what they test.
struct Click_Site : Visit_Site {
    Click_Site() {
        // The two group columns are named after the groups inserted in the same statement; only
        // Max is set to Gold below, so Golden targets him, while Iron, a group he is not in, and
        // Nogroup, whose target 'Lost' is no group at all, refuse him as not targeted.
        Database.Execute("ALTER TABLE KIVO_Members ADD Group_Gold_Belonging TINYINT(1) UNSIGNED NOT NULL DEFAULT 0 "
                         "AFTER Points, ADD Group_Iron_Belonging TINYINT(1) UNSIGNED NOT NULL DEFAULT 0 AFTER Points;"
                         "INSERT INTO KIVO_Groups_of_Users (Name) VALUES ('Gold'),('Iron')");
        // Sus and Vac are made with "2" and "3" in place of the defaults the other four get; they
        // get valid sessions below, and the cases expect both refused as not active rather than as
        // not logged in.
        for (const char* name : {"Max", "Old", "Out", "Nopass"}) Member(name);
        Member("Sus", "default", "2");
        Member("Vac", "default", "3");
        // With Nopass's password emptied, neither his bare username cookie nor an empty password
        // in the query may log him in; both cases expect Timer_User_Not_Logged.
        Database.Execute("UPDATE KIVO_Members SET Group_Gold_Belonging=1 WHERE Username='Max';"
                         "UPDATE KIVO_Members SET Password='' WHERE Username='Nopass'");
        for (const char* name : {"Max", "Out", "Sus", "Vac", "Nopass"}) Login_Session(name);
        Login_Session("Old", 3601);
        // Out's session is made like the others and only then closed by a Logout_Time, so the
        // program has to read that column and not just find a session row.
        Database.Execute("UPDATE KIVO_Users_Login_Sessions SET Logout_Time=NOW() WHERE User='Out'");
        // Shop keeps Ptc_Campaign's defaults and is the campaign every login case uses; each
        // campaign after it changes only the columns shown, so any refusal it gets comes from that
        // change.
        Ptc_Campaign("Shop");
        // Undated has no start or end and stays open; Last ends a minute from now and opens, while
        // Ended, over a second ago, and Early, starting in a minute, are refused as not active, so
        // both ends of the window are compared with the current time.
        Ptc_Campaign("Undated", "1", "0", "0", {{"Validity_Start", "NULL"}, {"Validity_End", "NULL"}});
        Ptc_Campaign("Last", "1", "0", "0", {{"Validity_End", "NOW()+INTERVAL 1 MINUTE"}});
        Ptc_Campaign("Ended", "1", "0", "0", {{"Validity_End", "NOW()-INTERVAL 1 SECOND"}});
        Ptc_Campaign("Early", "1", "0", "0", {{"Validity_Start", "NOW()+INTERVAL 1 MINUTE"}});
        // Paused clears its dates as well, so its refusal can only come from Suspended.
        Ptc_Campaign("Paused", "1", "0", "0", {{"Suspended", "1"}, {"Validity_Start", "NULL"}, {"Validity_End", "NULL"}});
        // Spent and Seen hold counts equal to their limits and are expected closed, so reaching a
        // limit is enough; Huge has counts near two billion with no limit set here and still opens
        // a frameset.
        Ptc_Campaign("Spent", "1", "0", "0", {{"Clicks_Until_Expiration", "5"}, {"Clicks", "5"}});
        Ptc_Campaign("Seen", "1", "0", "0", {{"Exposures_Until_Expiration", "5"}, {"Exposures", "5"}});
        Ptc_Campaign("Huge", "1", "0", "0", {{"Clicks", "2000000000"}, {"Exposures", "2000000000"}});
        Ptc_Campaign("Golden", "1", "0", "0", {{"Target_Group", "'Gold'"}});
        Ptc_Campaign("Iron", "1", "0", "0", {{"Target_Group", "'Iron'"}});
        Ptc_Campaign("Nogroup", "1", "0", "0", {{"Target_Group", "'Lost'"}});
        // Max's credits below decide the reclick cases: Recent, interval 2, was credited a minute
        // ago and is refused; Later, interval 2, three hours ago, opens; Daily, interval 24, 23
        // hours ago, is refused; Yearly, with no interval, credited a year ago, is still refused.
        Ptc_Campaign("Recent", "1", "0", "0", {{"Reclicking_Time_Interval", "2"}});
        Ptc_Campaign("Later", "1", "0", "0", {{"Reclicking_Time_Interval", "2"}});
        Ptc_Campaign("Yearly", "1", "0", "0", {{"Reclicking_Time_Interval", "NULL"}});
        Ptc_Campaign("Daily", "1", "0", "0", {{"Reclicking_Time_Interval", "24"}});
        // Trap's address has a script scheme and Tabbed's has a tab in it; both are answered as no
        // such campaign, like a name that does not exist, while Quote'd, whose name holds a quote,
        // is found and opens.
        Ptc_Campaign("Trap", "1", "0", "0", {{"URL", "'javascript:alert(1)'"}});
        Ptc_Campaign("Tabbed", "1", "0", "0", {{"URL", "'http://ads.test/Tab\tbed'"}});
        Ptc_Campaign("Quote'd", "1", "0", "0");
        // Letter and Mailed are rows of the PTR table: Letter opens only with type=ptr, and
        // Mailed, with mails equal to its limit, is refused as not active.
        Campaign("KIVO_PTR_Campaigns", "Letter", "1", "0", "0");
        Campaign("KIVO_PTR_Campaigns", "Mailed", "1", "0", "0", {{"Mails_Until_Expiration", "3"}, {"Mails", "3"}});
        // Max's earlier credits: an hour and a minute ago, three hours, a year, and 23 hours ago.
        Database.Execute("INSERT INTO KIVO_PTC_Stats (Time,PTC,User) VALUES (NOW()-INTERVAL 1 HOUR,'Recent','Max'),"
                         "(NOW()-INTERVAL 1 MINUTE,'Recent','Max'),(NOW()-INTERVAL 3 HOUR,'Later','Max'),"
                         "(NOW()-INTERVAL 1 YEAR,'Yearly','Max'),(NOW()-INTERVAL 23 HOUR,'Daily','Max'),"
                         "(NOW(),'Shop','Old')");
    }
    // Sends only the cookie header, with no client address; the frameset test calls Run itself
    // when it needs an address recorded.
    Cgi_Response Click(const std::string& query, const std::string& cookies) const {
        return Run("kivoclick.cgi", query, {{"HTTP_COOKIE", cookies}});
    }
};

struct Click_Case {
    std::string Query, Cookies;
    // Any value but "frameset" is compared with Refusal_Page of the response.
    std::string Answer;  // "frameset" or the refusal page
};

// Every case runs against the one site in turn, and after each the pending sessions must equal the
// framesets seen so far: each frameset adds exactly one row and no refusal adds any. The repeated
// Shop framesets also show that a pending session does not block another click on the same
// campaign.
TEST(Click, Starts_A_Visit_Only_For_A_Logged_Active_Member_And_An_Open_Campaign) {
    const std::string max = Member_Cookies("Max");
    // Keeps Member_Cookies' text from the password cookie on, dropping whatever precedes it; the
    // cases pair it with a username from the query, which must log Max in, and with a username
    // cookie carrying SQL, which must not.
    const std::string pw = Member_Cookies("").substr(Member_Cookies("").find("KIVO_USER_PASSWORD"));
    const Click_Case cases[] = {
        {"id=Shop&type=ptc", max, "frameset"},
        {"id=Letter&type=ptr", max, "frameset"},
        // The login: cookies, request values, mixed; sessions, statuses, empty values.
        {"id=Shop&type=ptc&username=Max", pw, "frameset"},
        {"id=Shop&type=ptc&e_mail=max@example.com&password=pw", "", "frameset"},
        {"id=Shop&type=ptc&password=pw", "KIVO_USER_EMAIL=max%40example.com", "frameset"},
        {"id=Shop&type=ptc", "", "Timer_User_Not_Logged"},
        {"id=Shop&type=ptc", Member_Cookies("Max", "wrong"), "Timer_User_Not_Logged"},
        {"id=Shop&type=ptc&password=pw", "KIVO_USERNAME=", "Timer_User_Not_Logged"},
        {"id=Shop&type=ptc", "KIVO_USERNAME=Nopass", "Timer_User_Not_Logged"},
        {"id=Shop&type=ptc&username=Nopass&password=", "", "Timer_User_Not_Logged"},
        {"id=Shop&type=ptc&username=x'%20OR%20'1'='1&password=x'%20OR%20'1'='1", "", "Timer_User_Not_Logged"},
        {"id=Shop&type=ptc", "KIVO_USERNAME=Max'%20OR%201=1%23; " + pw, "Timer_User_Not_Logged"},
        {"id=Shop&type=ptc", Member_Cookies("Old"), "Timer_User_Not_Logged"},
        {"id=Shop&type=ptc", Member_Cookies("Out"), "Timer_User_Not_Logged"},
        {"id=Shop&type=ptc", Member_Cookies("Sus"), "Timer_User_Not_Active"},
        {"id=Shop&type=ptc", Member_Cookies("Vac"), "Timer_User_Not_Active"},
        // The campaign.
        {"id=Shop&type=PTC", max, "Timer_No_Such_Campaign"},
        {"id=Shop&type=pts", max, "Timer_No_Such_Campaign"},
        {"id=Nope&type=ptc", max, "Timer_No_Such_Campaign"},
        {"id=Shop'%20OR%20'1'='1&type=ptc", max, "Timer_No_Such_Campaign"},
        {"id=Letter&type=ptc", max, "Timer_No_Such_Campaign"},
        {"id=Trap&type=ptc", max, "Timer_No_Such_Campaign"},
        {"id=Tabbed&type=ptc", max, "Timer_No_Such_Campaign"},
        {"id=Quote'd&type=ptc", max, "frameset"},
        {"id=Undated&type=ptc", max, "frameset"},
        {"id=Last&type=ptc", max, "frameset"},
        {"id=Huge&type=ptc", max, "frameset"},
        {"id=Ended&type=ptc", max, "Timer_Campaign_Not_Active"},
        {"id=Early&type=ptc", max, "Timer_Campaign_Not_Active"},
        {"id=Paused&type=ptc", max, "Timer_Campaign_Not_Active"},
        {"id=Spent&type=ptc", max, "Timer_Campaign_Not_Active"},
        {"id=Seen&type=ptc", max, "Timer_Campaign_Not_Active"},
        {"id=Mailed&type=ptr", max, "Timer_Campaign_Not_Active"},
        {"id=Golden&type=ptc", max, "frameset"},
        {"id=Iron&type=ptc", max, "Timer_User_Not_Targeted"},
        {"id=Nogroup&type=ptc", max, "Timer_User_Not_Targeted"},
        // Reclicking: hours, and no interval meaning once.
        {"id=Recent&type=ptc", max, "Timer_Already_Clicked"},
        {"id=Later&type=ptc", max, "frameset"},
        {"id=Yearly&type=ptc", max, "Timer_Already_Clicked"},
        {"id=Daily&type=ptc", max, "Timer_Already_Clicked"},
    };
    Click_Site site;
    long long sessions = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Query + " | " + c.Cookies);
        auto response = site.Click(c.Query, c.Cookies);
        if (c.Answer == "frameset") {
            EXPECT_TRUE(Contains(response.Body, "<frameset id=\"timer_frameset\"")) << response.Raw;
            ++sessions;
        } else {
            EXPECT_EQ(Refusal_Page(response), c.Answer) << response.Raw;
        }
        // Checked after refusals as well, so a refused click that left a session behind fails at
        // its own case.
        EXPECT_EQ(site.Count("KIVO_Timer_Verification"), sessions);
    }
}

TEST(Click, The_Frameset_And_Its_Session) {
    Click_Site site;
    // Each value has something to show in the page: a frame size of 20 percent, a site name with
    // HTML special characters, an ad address with an ampersand and double quotes, and a timer of 3
    // seconds.
    site.Database.Execute("UPDATE KIVO_Default_Config SET Val='20' WHERE Opt='Timer_Frame_Size';"
                          "UPDATE KIVO_Default_Config SET Val='Kivo <&> Site' WHERE Opt='Site_Name';"
                          "UPDATE KIVO_PTC_Campaigns SET Timer=3,URL='http://ads.test/?a=1&b=\"2\"' WHERE Name='Shop'");
    auto response = site.Run("kivoclick.cgi", "id=Shop&type=ptc",
                             {{"HTTP_COOKIE", Member_Cookies("Max")}, {"REMOTE_ADDR", "10.3.3.3"}});
    // The age of Created is tested by the server against its own NOW(), giving 1 for a row under
    // two seconds old.
    auto row = site.Query_Row("SELECT Session_ID,Code,Campaign,Campaign_Type,User,User_Type,IP,Domain,Redirected_From,"
                              "TIMESTAMPDIFF(SECOND,Created,NOW())<2,Timer FROM KIVO_Timer_Verification");
    ASSERT_EQ(row.size(), 11u);
    // Session_ID and Code are skipped here and used in the expected body instead; the rest is type
    // 0 for ptc, the member and his type, the address sent, a single blank for the domain and
    // referer, and the campaign's timer of 3.
    EXPECT_EQ(std::vector<std::string>(row.begin() + 2, row.end()),
              (std::vector<std::string>{"Shop", "0", "Max", "default", "10.3.3.3", " ", " ", "1", "3"}));
    EXPECT_EQ(response.Header("Content-Type"), "text/html");
    // The timer appears twice, as Timer_Seconds and as 1000*3 milliseconds before the top frame
    // loads kivocrdt.cgi with this row's sid and vc; the site name and ad address are
    // HTML-escaped, and a size of 20 gives rows of 20% and 80%.
    EXPECT_EQ(response.Body,
              "<html>\n <head>\n  <title>Kivo &lt;&amp;&gt; Site</title>\n"
              "  <script language=\"javascript\" type=\"text/javascript\">\n    <!--\n    var Timer_Seconds = 3;\n"
              "    function Refresh_Frame()\n    {\n     self.setTimeout(\"timer.location='kivocrdt.cgi?sid=" + row[0] +
                  "&vc=" + row[1] + "'\",1000*3);\n    }\n    //-->\n  </script>\n </head>\n"
              " <frameset id=\"timer_frameset\" name=\"timer_frameset\" rows=\"20%,80%\" frameborder=no "
              "framespacing=0 border=0 onLoad=\"Refresh_Frame();return true\">\n"
              "  <frame id=\"timer\" name=\"timer\" src=\"http://127.0.0.1/pages/timerpre.html\" scrolling=no>\n"
              "  <frame id=\"ad_page\" name=\"ad_page\" src=\"http://ads.test/?a=1&amp;b=&quot;2&quot;\">\n"
              " </frameset>\n <noframe id=\"time_noframes\" name=\"timer_noframes\">\n"
              "  In order to view this page you need a frame capable browser.\n </noframe>\n</html>\n");

    // A frame size that is not a whole number from 0 to 100 gives 15.
    for (const char* size : {"abc", "101", "-5", "", "12.5"}) {
        // Each bad value falls back to 15, leaving the ad frame 100 - 15 = 85 percent.
        site.Database.Execute(std::string("UPDATE KIVO_Default_Config SET Val='") + size + "' WHERE Opt='Timer_Frame_Size'");
        EXPECT_TRUE(Contains(site.Click("id=Shop&type=ptc", Member_Cookies("Max")).Body, "rows=\"15%,85%\"")) << size;
    }
}

// The click and the credit together: two sessions of one campaign both started before either was
// credited; only the first pays.
TEST(Click, Two_Sessions_Opened_At_Once_Pay_Once) {
    Click_Site site;
    // A timer of 0 lets both credits run at once without waiting, and emptying the stats removes
    // Max's earlier Recent credits, which would otherwise refuse both clicks.
    site.Database.Execute("UPDATE KIVO_PTC_Campaigns SET Timer=0 WHERE Name='Recent'; DELETE FROM KIVO_PTC_Stats");
    auto first = site.Click("id=Recent&type=ptc", Member_Cookies("Max"));
    auto second = site.Click("id=Recent&type=ptc", Member_Cookies("Max"));
    auto pairs = site.Database.Query("SELECT Session_ID,Code FROM KIVO_Timer_Verification ORDER BY Created");
    ASSERT_EQ(pairs.size(), 2u);
    std::vector<std::string> queries;
    for (const auto& pair : pairs) queries.push_back("sid=" + pair[0] + "&vc=" + pair[1]);
    // Both pairs are credited at the same moment; exactly one may be confirmed, Max's cash shows a
    // single payment, and both sessions are gone, the unpaid one included.
    auto responses = site.Run_Parallel("kivocrdt.cgi", queries);
    int confirmed = 0;
    for (const auto& response : responses) confirmed += response.Body == "special:Timer_Pos_Confirm\n";
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(site.Cash("Max"), "1");
    EXPECT_EQ(site.Count("KIVO_Timer_Verification"), 0);
}

// The paid-ads page and the click program agree: every ad the page offers the member, the click
// program takes; and the campaigns it refuses are not offered.
TEST(Click, Takes_Every_Ad_The_Paid_Ads_Page_Offers) {
    Click_Site site;
    // Every PTC campaign gets a banner and an HTML ad, so any campaign that is offered can appear
    // in both lists of the page.
    site.Database.Execute("UPDATE KIVO_Default_Config SET Val='0' WHERE Opt='User_Login_With_EMail';"
                          "UPDATE KIVO_PTC_Campaigns SET Banner_Image_URL='http://ads.test/b.png',HTML_Ad='<b>ad</b>'");
    // The page lists the member's available PTC ads twice, as banners joined by <br> and as HTML
    // ads joined by <hr>; registered under the name Ads, kivo.cgi serves it for page=Ads.
    std::string ads = Write_Page_File(site.Folder.Path, "ads.html",
                                      "<!--^KIVO_HTML^-->\n<!--^USER_AVAILABLE_PTCS(banner,<br>)^-->\n"
                                      "<!--^USER_AVAILABLE_PTCS(html,<hr>)^-->\n");
    site.Database.Execute("INSERT INTO KIVO_Pages_Locations (Name,Location) VALUES ('Ads'," + Sql_Text(ads) + ")");
    auto page = site.Run("kivo.cgi", "page=Ads", {{"HTTP_COOKIE", Member_Cookies("Max")}});
    std::set<std::string> offered;
    // Takes the campaign id from each click link whether its ampersand is raw or written as &amp;;
    // the set merges the repeats from the two lists.
    std::regex link("kivoclick\\.cgi\\?id=([^&\"]*)&(amp;)?type=ptc");
    for (std::sregex_iterator it(page.Body.begin(), page.Body.end(), link), end; it != end; ++it)
        offered.insert((*it)[1]);
    // At least three must be offered, so the loop below checks something; the names after it are
    // campaigns kivoclick.cgi refuses for Max, and none of them may be offered.
    EXPECT_GE(offered.size(), 3u) << page.Body;
    for (const char* refused :
         {"Ended", "Paused", "Spent", "Seen", "Iron", "Nogroup", "Recent", "Yearly", "Daily", "Trap", "Tabbed"})
        EXPECT_EQ(offered.count(refused), 0u) << refused;
    for (const auto& name : offered) {
        auto response = site.Click("id=" + name + "&type=ptc", Member_Cookies("Max"));
        EXPECT_TRUE(Contains(response.Body, "<frameset id=\"timer_frameset\"")) << name << " " << response.Raw;
    }
}

}  // namespace
