// kivonvcrdtm.cgi and kivonvcrdt.cgi: the hidden frames of manual and automatic surfing, each
// request redeeming the site just shown, crediting it when the surf allows and serving the next;
// and kivoautosurf.cgi, the automatic surf's frameset.
#include <gtest/gtest.h>

#include <regex>

#include "visit_site.h"

using namespace kivo_test;

namespace {

struct Served {
    std::string Site;                   // the campaign whose address the page loads
    std::string Pair, Granted, Withheld;  // the reload queries
};

// Max surfs (in the group Gold); Ann is his referrer.
struct Surf_Site : Visit_Site {
    // Ann is Max's referrer, so she gets his upline share. Sus is created with "2" where Max has
    // "1", and the login test expects Sus refused as not active. Only Max, Zoe and Sus get login
    // sessions.
    Surf_Site() {
        // The group row is named Gold so that a campaign targeted at 'Gold' matches Max once his
        // belonging flag is set below.
        Database.Execute("ALTER TABLE KIVO_Members ADD Group_Gold_Belonging TINYINT(1) UNSIGNED NOT NULL DEFAULT 0 "
                         "AFTER Points; INSERT INTO KIVO_Groups_of_Users (Name) VALUES ('Gold')");
        Member("Ann");
        Member("Max", "default", "1", {"Ann"});
        Member("Zoe");
        Member("Sus", "default", "2");
        // Only Max belongs to Gold, so a 'Gold' campaign is open to him and an 'Iron' one is not.
        Database.Execute("UPDATE KIVO_Members SET Group_Gold_Belonging=1 WHERE Username='Max'");
        // Ann gets no login session, so her cookies alone are refused as not logged.
        for (const char* name : {"Max", "Zoe", "Sus"}) Login_Session(name);
    }
    void Site(const std::string& name, const std::map<std::string, std::string>& more = {}) const {
        std::map<std::string, std::string> columns = {{"URL", Sql_Text("http://sites.test/" + name)}, {"Timer", "3"}};
        // Assignment replaces a default, so a URL or Timer passed in `more` wins over the one set
        // above.
        for (const auto& [column, value] : more) columns[column] = value;
        Campaign("KIVO_PTS_Campaigns", name, "0.5", "0", "1", columns);
    }
    // The fixed REMOTE_ADDR is the IP that the statistics and verification rows are checked
    // against. Passing "" as cookies sends an empty cookie header, so the request must succeed on
    // its pair alone.
    Cgi_Response Step(const std::string& program, const std::string& query,
                      const std::string& cookies = Member_Cookies("Max")) const {
        return Run(program, query, {{"HTTP_COOKIE", cookies}, {"REMOTE_ADDR", "10.4.4.4"}});
    }
    // Lets the pending sessions' timers run out.
    void Age() const { Database.Execute("UPDATE KIVO_Surf_Verification SET Created=Created-INTERVAL 1 HOUR"); }
};

// Example: a manual page whose reloads are "kivonvcrdtm.cgi?sid=5&vc=7&dty=1234" and then
// "…sid=5&vc=7&dty=0042" gives Pair "sid=5&vc=7", Granted "sid=5&vc=7&dty=1234" and Withheld
// "sid=5&vc=7&dty=0042". The automatic page has one reload with no dty, so only Pair is set. A
// refusal page leaves every field empty.
Served Parse_Frame(const std::string& page) {
    Served served;
    std::smatch match;
    if (std::regex_search(page, match, std::regex("PTS_URL = \"http://sites.test/([^\"]*)\";"))) served.Site = match[1];
    // The "m?" lets one pattern match the reloads of both kivonvcrdt.cgi and kivonvcrdtm.cgi. The
    // dty part is optional.
    std::regex reload("new_URL = \"kivonvcrdtm?\\.cgi\\?(sid=\\d+&vc=\\d+)(&dty=\\d+)?\";");
    std::vector<std::pair<std::string, std::string>> found;
    for (std::sregex_iterator it(page.begin(), page.end(), reload), end; it != end; ++it)
        found.push_back({(*it)[1], (*it)[2]});
    if (!found.empty()) served.Pair = found[0].first;
    // On the manual page the Credit == 1 branch comes first, so the first match is the granting
    // reload and the second the withholding one.
    if (found.size() == 2) {
        served.Granted = found[0].first + found[0].second;
        served.Withheld = found[1].first + found[1].second;
    }
    return served;
}

TEST(Surf, Manual_Surf_Credits_Only_What_The_Bar_Grants) {
    Surf_Site site;
    site.Site("One");
    site.Site("Two");
    // The first step carries Max's cookies; later steps rely on the pair alone.
    auto first = Parse_Frame(site.Step("kivonvcrdtm.cgi", "").Body);
    ASSERT_FALSE(first.Granted.empty());
    // Both reloads share the pair, so they differ only in their dty value.
    EXPECT_NE(first.Granted, first.Withheld);
    EXPECT_EQ(first.Granted.substr(0, first.Pair.size()), first.Pair);
    // Without aging, the 3-second timer would still be running and the granted pair would redeem
    // nothing.
    site.Age();
    // Granted: the site is credited, with its upline's share, and the other one comes next.
    auto second = Parse_Frame(site.Step("kivonvcrdtm.cgi", first.Granted, "").Body);
    EXPECT_NE(second.Site, first.Site);
    // Max gets the commission of 0.5; Ann at level 1 gets 10% of it, 0.05.
    EXPECT_EQ(site.Cash("Max"), "0.5");
    EXPECT_EQ(site.Cash("Ann"), "0.05");
    EXPECT_EQ(site.Query_Row("SELECT PTS,User,IP,Domain FROM KIVO_PTS_Stats"),
              (std::vector<std::string>{first.Site, "Max", "10.4.4.4", ""}));
    // GROUP_CONCAT joins the columns without a separator. "Max02" is Max at level 0 with source 2,
    // and "Ann12" is Ann at level 1 with source 2.
    EXPECT_EQ(site.Value("SELECT GROUP_CONCAT(Credited_User,Level,Source ORDER BY Level) FROM KIVO_Creditings"),
              "Max02,Ann12");
    // Amount_To_Pay is 0.5 + 0.05 = 0.55. Multiplying by 1e0 turns the decimal into a double, so
    // trailing zeros drop from the text.
    EXPECT_EQ(site.Value("SELECT CONCAT(Visits,' ',Amount_To_Pay*1e0) FROM KIVO_PTS_Campaigns WHERE Name=" +
                         Sql_Text(first.Site)),
              "1 0.55");
    EXPECT_EQ(site.Value("SELECT Last_Surf IS NOT NULL FROM KIVO_Members WHERE Username='Max'"), "1");
    site.Age();
    // Withheld: the pair is spent, nothing is paid, and the surf goes on with the site left.
    auto third = Parse_Frame(site.Step("kivonvcrdtm.cgi", second.Withheld, "").Body);
    // One verification row remains: the withheld pair was consumed and the next site's pending
    // session replaced it.
    EXPECT_EQ(third.Site, second.Site);  // not credited, so still offered
    EXPECT_EQ(site.Cash("Max"), "0.5");
    EXPECT_EQ(site.Count("KIVO_PTS_Stats"), 1);
    EXPECT_EQ(site.Count("KIVO_Surf_Verification"), 1);
    // A spent pair redeems nothing: without a login the surf is refused.
    EXPECT_EQ(Refusal_Page(site.Step("kivonvcrdtm.cgi", second.Granted, "")), "ManualSurf_User_Not_Logged");
    EXPECT_EQ(site.Cash("Max"), "0.5");
}

TEST(Surf, Automatic_Surf_Credits_Every_Site_Once_Its_Timer_Has_Run) {
    Surf_Site site;
    site.Site("One");
    site.Site("Two");
    auto first = Parse_Frame(site.Step("kivonvcrdt.cgi", "").Body);
    ASSERT_FALSE(first.Pair.empty());
    // Too early: the pair matches nothing and stays pending; with his cookies the surf begins anew.
    auto again = site.Step("kivonvcrdt.cgi", first.Pair);
    EXPECT_EQ(site.Count("KIVO_PTS_Stats"), 0);
    EXPECT_EQ(site.Count("KIVO_Surf_Verification"), 2);
    EXPECT_TRUE(Contains(again.Body, "PTS_URL"));
    site.Age();
    // Aging moves back both pending rows, so first.Pair now redeems and credits One.
    auto second = Parse_Frame(site.Step("kivonvcrdt.cgi", first.Pair, "").Body);
    site.Age();
    auto end = site.Step("kivonvcrdt.cgi", second.Pair, "");
    // Both sites have been visited and have no revisit interval, so none is left; the credit for
    // Two is kept, making 2 × 0.5 = 1.
    EXPECT_EQ(Refusal_Page(end), "AutoSurf_No_Campaign");
    EXPECT_EQ(site.Cash("Max"), "1");
    EXPECT_EQ(site.Count("KIVO_PTS_Stats"), 2);
}

// A surfed site's upline share is exact as a click's is.
TEST(Surf, Shares_Are_Exact_Decimals_Rounded_As_The_Balance_Rounds) {
    // For each case, the level-1 percentage and the site's commission are set from the case; Ann's
    // balance, her log row (with source 2) and the site's debt must match the case's expected
    // texts.
    for (const Share_Case& c : Share_Cases) {
        SCOPED_TRACE(std::string(c.Percentage) + "% of " + c.Commission);
        Surf_Site site;
        site.Database.Execute("UPDATE KIVO_Members_Downline SET Comission=" + std::string(c.Percentage) +
                              " WHERE Level=1");
        site.Site("One", {{"Comission", c.Commission}});
        auto first = Parse_Frame(site.Step("kivonvcrdt.cgi", "").Body);
        ASSERT_FALSE(first.Pair.empty());
        site.Age();
        site.Step("kivonvcrdt.cgi", first.Pair, "");
        EXPECT_EQ(site.Value("SELECT Cash FROM KIVO_Members WHERE Username='Ann'"), c.Share);
        EXPECT_EQ(site.Value("SELECT CONCAT(Amount,' ',Source) FROM KIVO_Creditings WHERE Credited_User='Ann' AND "
                             "Level=1"),
                  std::string(c.Share) + " 2");
        EXPECT_EQ(site.Value("SELECT Amount_To_Pay FROM KIVO_PTS_Campaigns"), c.Owed);
    }
}

// Beside a site whose address holds a tab, which no surf may frame, every step offers the good
// one: the selection takes the programs' rule.
TEST(Surf, A_Site_Whose_Address_Is_No_Web_Address_Is_Never_Drawn) {
    Surf_Site site;
    site.Site("Good");
    // The C++ "\t" puts a real tab character inside the quoted SQL address.
    site.Site("Tabbed", {{"URL", "'http://sites.test/Tab\tbed'"}});
    // Twelve draws from each program; with one good site, any draw of Tabbed fails the check.
    for (int step = 0; step < 12; ++step)
        for (const char* program : {"kivonvcrdt.cgi", "kivonvcrdtm.cgi"})
            EXPECT_EQ(Parse_Frame(site.Step(program, "").Body).Site, "Good") << program << " " << step;
}

// Which sites each surf offers Max: one site per case beside nothing else.
struct Offer_Case {
    const char* Name;
    // SQL expressions that override the campaign's defaults, quoted as SQL text.
    std::map<std::string, std::string> Columns;
    // Whether the manual and the automatic surf, respectively, must offer the site.
    bool Manual, Automatic;
};

TEST(Surf, Offers_Only_Sites_Open_To_The_Member) {
    const Offer_Case cases[] = {
        {"for everybody", {}, true, true},
        {"without dates", {{"Validity_Start", "NULL"}, {"Validity_End", "NULL"}}, true, true},
        {"for his group", {{"Target_Group", "'Gold'"}}, true, true},
        {"for another group", {{"Target_Group", "'Iron'"}}, false, false},
        {"automatic only", {{"Type", "'Auto'"}}, false, true},
        {"manual only", {{"Type", "'Manual'"}}, true, false},
        {"suspended", {{"Suspended", "1"}}, false, false},
        {"ended a second ago", {{"Validity_End", "NOW()-INTERVAL 1 SECOND"}}, false, false},
        {"not begun", {{"Validity_Start", "NOW()+INTERVAL 1 MINUTE"}}, false, false},
        {"quota reached", {{"Visits_Until_Expiration", "4"}, {"Visits", "4"}}, false, false},
        {"no quota, many visits", {{"Visits", "2000000000"}}, true, true},
        {"not a web address", {{"URL", "'javascript:alert(1)'"}}, false, false},
        {"visited within its 30 minutes", {{"Revisiting_Time_Interval", "30"}, {"Name", "'Seen30'"}}, false, false},
        {"visited before its 20 minutes", {{"Revisiting_Time_Interval", "20"}, {"Name", "'Seen20'"}}, true, true},
        {"visited, no interval", {{"Name", "'SeenNull'"}}, false, false},
    };
    Surf_Site site;
    // These visits are seeded once and survive the per-case deletes. Seen30's and Seen20's visits
    // are 25 minutes old: inside a 30-minute interval, outside a 20-minute one. SeenNull's visit
    // of a year ago blocks it forever, because it has no interval.
    site.Database.Execute("INSERT INTO KIVO_PTS_Stats (Time,PTS,User) VALUES (NOW()-INTERVAL 25 MINUTE,'Seen30','Max'),"
                          "(NOW()-INTERVAL 25 MINUTE,'Seen20','Max'),(NOW()-INTERVAL 1 YEAR,'SeenNull','Max')");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clearing campaigns and pending sessions leaves each case alone with its one site.
        site.Database.Execute("DELETE FROM KIVO_PTS_Campaigns; DELETE FROM KIVO_Surf_Verification");
        // Strips the SQL quotes from a Name override, so "'Seen30'" becomes Seen30, the name the
        // seeded statistics rows use.
        std::string name = c.Columns.count("Name") ? c.Columns.at("Name").substr(1, c.Columns.at("Name").size() - 2)
                                                   : std::string("Site");
        site.Site(name, c.Columns);
        // Each program is checked against its own flag; a refusal page carries that program's
        // prefix.
        for (const auto& [program, offered, prefix] :
             {std::tuple{"kivonvcrdtm.cgi", c.Manual, "ManualSurf"}, std::tuple{"kivonvcrdt.cgi", c.Automatic, "AutoSurf"}}) {
            auto response = site.Step(program, "");
            if (offered) EXPECT_EQ(Parse_Frame(response.Body).Site, name) << program;
            else EXPECT_EQ(Refusal_Page(response), std::string(prefix) + "_No_Campaign") << program;
        }
    }
}

TEST(Surf, A_Site_Seen_By_One_Member_Is_Still_Offered_To_Others) {
    Surf_Site site;
    site.Site("Only", {{"Revisiting_Time_Interval", "60"}});
    site.Database.Execute("INSERT INTO KIVO_PTS_Stats (Time,PTS,User) VALUES (NOW(),'Only','Max')");
    // Max's visit is inside the 60-minute interval, so he is refused; Zoe has no visit of her own
    // and is offered the site.
    EXPECT_EQ(Refusal_Page(site.Step("kivonvcrdt.cgi", "")), "AutoSurf_No_Campaign");
    EXPECT_EQ(Parse_Frame(site.Step("kivonvcrdt.cgi", "", Member_Cookies("Zoe")).Body).Site, "Only");
}

// The draw is fair whatever closed sites lie between the open ones: A, then twelve suspended
// sites, then B and C, each offered about a third of the time; and one open site among three
// hundred closed ones is still found every time.
TEST(Surf, Every_Open_Site_Is_Drawn_Alike) {
    Surf_Site site;
    site.Site("A");
    for (int n = 0; n < 12; ++n) site.Site("Closed" + std::to_string(n), {{"Suspended", "1"}});
    site.Site("B");
    site.Site("C");
    std::map<std::string, int> offered;
    // Ninety draws: each site's count lies within four standard deviations of thirty.
    for (int step = 0; step < 90; ++step) ++offered[Parse_Frame(site.Step("kivonvcrdt.cgi", "").Body).Site];
    // Exactly three names means no suspended site and no refusal was ever drawn.
    EXPECT_EQ(offered.size(), 3u);
    for (const char* name : {"A", "B", "C"}) {
        // The bounds are 30 ± 18 draws.
        EXPECT_GE(offered[name], 12) << name;
        EXPECT_LE(offered[name], 48) << name;
    }

    site.Database.Execute("DELETE FROM KIVO_PTS_Campaigns");
    // Manual-only sites are closed to the automatic surf, so Open is its only candidate among 301
    // rows.
    for (int n = 0; n < 300; ++n) site.Site("Closed" + std::to_string(n), {{"Type", "'Manual'"}});
    site.Site("Open");
    for (int step = 0; step < 3; ++step) EXPECT_EQ(Parse_Frame(site.Step("kivonvcrdt.cgi", "").Body).Site, "Open");
}

TEST(Surf, The_First_Request_Logs_The_Member_In) {
    Surf_Site site;
    site.Site("One");
    // Each entry pairs a cookie header with the refusal suffix both programs must show. The
    // username with a quote and "--" must be refused like any unknown member.
    const std::pair<std::string, std::string> cases[] = {
        {"", "_User_Not_Logged"},
        {Member_Cookies("Max", "bad"), "_User_Not_Logged"},
        {"KIVO_USERNAME=Max", "_User_Not_Logged"},
        {Member_Cookies("Ann"), "_User_Not_Logged"},  // no login session
        {Member_Cookies("Sus"), "_User_Not_Active"},
        {Member_Cookies("Max'--"), "_User_Not_Logged"},
    };
    for (const auto& [cookies, page] : cases) {
        SCOPED_TRACE(cookies);
        EXPECT_EQ(Refusal_Page(site.Step("kivonvcrdtm.cgi", "", cookies)), "ManualSurf" + page);
        // The automatic surf gets a pair whose vc is not numeric; the login refusal still decides
        // the page.
        EXPECT_EQ(Refusal_Page(site.Step("kivonvcrdt.cgi", "sid=1&vc=x", cookies)), "AutoSurf" + page);
    }
    // No refused request may leave a pending session behind.
    EXPECT_EQ(site.Count("KIVO_Surf_Verification"), 0);
}

TEST(Surf, Fifty_Parallel_Redemptions_Of_One_Pair_Credit_Once) {
    Surf_Site site;
    site.Site("One");
    site.Site("Two");
    auto first = Parse_Frame(site.Step("kivonvcrdtm.cgi", "").Body);
    site.Age();
    // Fifty concurrent redemptions of the same granted pair, all with Max's cookies; only one may
    // credit, as the counts below require.
    auto responses = site.Run_Parallel("kivonvcrdtm.cgi", std::vector<std::string>(50, first.Granted),
                                       {{"HTTP_COOKIE", Member_Cookies("Max")}});
    EXPECT_EQ(site.Cash("Max"), "0.5");
    EXPECT_EQ(site.Cash("Ann"), "0.05");
    EXPECT_EQ(site.Count("KIVO_PTS_Stats"), 1);
    EXPECT_EQ(site.Value("SELECT SUM(Visits) FROM KIVO_PTS_Campaigns"), "1");
}

// A step of the surf commits once, all of it: the pair of the site shown redeemed, its credit (the
// member's and his upline's, the site's counters, its statistics row) and the next site's pending
// session; a step that finds no site left keeps its credit. Measured by the server's own count.
TEST(Surf, Each_Step_Commits_Once_With_All_Its_Writes) {
    // Commits are counted by the database server itself, so work split across several transactions
    // would show up in the count.
    Own_Database_Server server;
    server.Count_Commits();
    struct Case {
        const char* program;
        bool granted;      // the manual bar's reload that grants the credit, else the one that withholds it
        int sites;         // sites to surf: with one, the credited step finds none left
        std::string cash;  // the member's after the second step
    } cases[] = {
        {"kivonvcrdt.cgi", true, 2, "0.5"},
        {"kivonvcrdtm.cgi", true, 2, "0.5"},
        {"kivonvcrdtm.cgi", false, 2, "0"},
        {"kivonvcrdt.cgi", true, 1, "0.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + (c.granted ? " granted, " : " withheld, ") + std::to_string(c.sites));
        Surf_Site site;
        site.Site("One");
        if (c.sites > 1) site.Site("Two");
        Served first;
        // The first step logs the member in from his cookies: its one write, the pending session.
        EXPECT_EQ(server.Commits_Of([&] { first = Parse_Frame(site.Step(c.program, "").Body); }), 1);
        ASSERT_FALSE(first.Pair.empty());
        site.Age();
        // The automatic page has only Pair; the manual case picks the granting or the withholding
        // reload.
        std::string reload = c.program == std::string("kivonvcrdt.cgi") ? first.Pair : c.granted ? first.Granted : first.Withheld;
        Cgi_Response second;
        // The redeeming step commits exactly once, whether it credits or withholds.
        EXPECT_EQ(server.Commits_Of([&] { second = site.Step(c.program, reload, ""); }), 1);
        EXPECT_EQ(site.Cash("Max"), c.cash);
        // The case's expected cash tells whether this step credited.
        bool credited = c.cash != "0";
        EXPECT_EQ(site.Cash("Ann"), credited ? "0.05" : "0");
        EXPECT_EQ(site.Count("KIVO_PTS_Stats"), credited ? 1 : 0);
        EXPECT_EQ(site.Value("SELECT SUM(Visits) FROM KIVO_PTS_Campaigns"), credited ? "1" : "0");
        EXPECT_EQ(site.Value("SELECT Last_Surf IS NOT NULL FROM KIVO_Members WHERE Username='Max'"), credited ? "1" : "0");
        // With one site, the credited step finds nothing next. The pair is spent and no new
        // session opens, so no pending row remains.
        if (c.sites == 1) {
            EXPECT_EQ(Refusal_Page(second), "AutoSurf_No_Campaign");
            EXPECT_EQ(site.Count("KIVO_Surf_Verification"), 0);
            continue;
        }
        // The next site's session is the one the page reloads.
        Served next = Parse_Frame(second.Body);
        ASSERT_FALSE(next.Pair.empty());
        // Exactly one pending row remains, and it must be the pair and site the returned page
        // loads.
        EXPECT_EQ(site.Value("SELECT CONCAT('sid=',Session_ID,'&vc=',Code,' ',PTS) FROM KIVO_Surf_Verification"),
                  next.Pair + " " + next.Site);
    }
}

// The page of the hidden frame, against its text; the site's address escaped for its string.
TEST(Surf, The_Hidden_Frame_Pages) {
    Surf_Site site;
    // The address holds double and single quotes, an ampersand, a backslash and "</script>", each
    // of which needs escaping inside a JavaScript string.
    site.Site("One", {{"URL", Sql_Text("http://sites.test/a?b=\"c\"&d='e'\\</script>")}, {"Timer", "10"}});
    // Quotes and the backslash are escaped with a backslash, and < and > become \x3C and \x3E, so
    // the address cannot close the script element.
    std::string url = "http://sites.test/a?b=\\\"c\\\"&d=\\'e\\'\\\\\\x3C/script\\x3E";
    for (bool manual : {true, false}) {
        SCOPED_TRACE(manual ? "manual" : "automatic");
        auto response = site.Step(manual ? "kivonvcrdtm.cgi" : "kivonvcrdt.cgi", "");
        std::string page = response.Body;
        // The seven columns are Session_ID, Code, PTS, User, User_Type, IP and Timer; the first
        // two form the pair the page must reload.
        auto row = site.Query_Row("SELECT Session_ID,Code,PTS,User,User_Type,IP,Timer FROM KIVO_Surf_Verification");
        ASSERT_EQ(row.size(), 7u);
        EXPECT_EQ(std::vector<std::string>(row.begin() + 2, row.end()),
                  (std::vector<std::string>{"One", "Max", "default", "10.4.4.4", "10"}));
        // Removing the row keeps the automatic pass's pending row the only one it reads.
        site.Database.Execute("DELETE FROM KIVO_Surf_Verification");
        std::string pair = "sid=" + row[0] + "&vc=" + row[1];
        std::string bar = manual ? "top.manualsurf_bar" : "top.autosurf_bar";
        // The manual and automatic texts differ only in the bar's name, one extra space before
        // init_time on the automatic page, and the function the timer calls when it ends.
        std::string expected =
            "<html>\n <head>\n  <script language=\"JavaScript\">\n   <!--\n   var cur_Time = 0;\n   var timer_ID = 0;\n"
            "   var init_time = 10;\n   onerror = Handle_Error;\n   function Handle_Error()\n    {\n     return true;\n"
            "    };\n   function Start_Timer()\n    {\n     " + bar + ".document.getElementById(\"clock_display\").innerHTML =" +
            (manual ? " " : "  ") + "init_time;\n     " + bar + ".Reset_Timer();\n     cur_Time = init_time;\n"
            "     Update_Timer();\n    };\n   function Update_Timer()\n    {\n     if (timer_ID) clearTimeout(timer_ID);\n"
            "     " + bar + ".document.getElementById(\"clock_display\").innerHTML = cur_Time;\n     cur_Time -= 1;\n"
            "     if (cur_Time > 0)\n      {\n       timer_ID = setTimeout(\"Update_Timer()\",1000);\n      }\n     else\n"
            "      {\n       timer_ID = setTimeout(\"" + (manual ? "Timer_Done()" : "Refresh_NvCrdt()") + "\",1000);\n"
            "      }\n    };\n   function Pause_Timer()\n    {\n     if (timer_ID)\n      {\n       clearTimeout(timer_ID);\n"
            "       timer_ID = 0;\n      }\n    };\n   function Resume_Timer()\n    {\n     if (cur_Time >= 0)\n      {\n"
            "       cur_Time += 1;\n       timer_ID = 0;\n       Update_Timer();\n      }\n    };\n   function Load_PTS()\n"
            "    {\n     PTS_URL = \"" + url + "\";\n     top.navigation_window.location.href = PTS_URL;\n    };\n";
        if (manual) {
            Served served = Parse_Frame(page);
            // The granting reload carries the pending row's own session and code.
            EXPECT_EQ(served.Granted.substr(0, served.Granted.find("&dty=")), pair);
            // The decoy is the Withheld reload's dty value; the expected text rebuilds that reload
            // from the pair and this decoy.
            std::string decoy = served.Withheld.substr(served.Withheld.find("&dty=") + 5);
            expected += "   function Timer_Done()\n    {\n     top.manualsurf_bar.Show_Timer_Done();\n    };\n"
                        "   function Refresh_NvCrdt(Credit)\n    {\n"
                        "     top.manualsurf_bar.document.getElementById(\"clock_display\").innerHTML = \"\";\n"
                        "     if (Credit == 1 )\n      {\n       new_URL = \"kivonvcrdtm.cgi?" + served.Granted + "\";\n"
                        "      }\n     else\n      {\n       new_URL = \"kivonvcrdtm.cgi?" + pair + "&dty=" + decoy +
                        "\";\n      };\n     cmd = \"top.nvcrdtm.location.href = new_URL;\"\n     var new_timer = 0;\n"
                        "     new_timer = setTimeout(cmd,3000);\n    };\n";
            // "&dty=" is five characters and the four digits make nine.
            EXPECT_EQ(served.Granted.size() - pair.size(), 9u);  // "&dty=" and four digits
            EXPECT_LT(std::stoi(decoy), 10000);
        } else {
            expected += "   function Refresh_NvCrdt()\n    {\n"
                        "     top.autosurf_bar.document.getElementById(\"clock_display\").innerHTML = \"\";\n"
                        "     top.autosurf_bar.Show_Done_Credit();\n     new_URL = \"kivonvcrdt.cgi?" + pair + "\";\n"
                        "     cmd = \"top.nvcrdt.location.href = new_URL;\";\n     var new_timer = 0;\n"
                        "     new_timer = setTimeout(cmd,3000);\n    };\n";
        }
        expected += "   //-->\n  </script>\n </head>\n <body onLoad=\"Load_PTS()\">\n </body>\n</html>\n";
        EXPECT_EQ(page, expected);
        // The script runs, and its site's address comes out whole.
        std::string script = page.substr(page.find("<!--") + 4);
        script = script.substr(0, script.find("//-->")) +
                 "var top={navigation_window:{location:{}}};Load_PTS();document.writeln(top.navigation_window.location.href);";
        // The escaped string must decode back to the exact stored address, with a newline from
        // writeln.
        EXPECT_EQ(Run_Script(site, script), "http://sites.test/a?b=\"c\"&d='e'\\</script>\n");
    }
}

TEST(Surf, The_Automatic_Surf_Frameset) {
    Surf_Site site;
    // The quotes in the site name must appear as &quot; in the title.
    site.Database.Execute("UPDATE KIVO_Default_Config SET Val='My \"Surf\"' WHERE Opt='Site_Name'");
    // A frame size of 15 or 20 gives rows "0%,N%,(100−N)%". Both "x" and "150" give the 15%
    // layout.
    for (const auto& [size, rows] : {std::pair{"15", "0%,15%,85%"}, std::pair{"20", "0%,20%,80%"},
                                     std::pair{"x", "0%,15%,85%"}, std::pair{"150", "0%,15%,85%"}}) {
        site.Database.Execute(std::string("UPDATE KIVO_Default_Config SET Val='") + size + "' WHERE Opt='NavBar_Frame_Size'");
        // The frameset is requested without cookies and still served.
        auto response = site.Run("kivoautosurf.cgi", "");
        EXPECT_EQ(response.Body,
                  "<html>\n <head>\n  <title>My &quot;Surf&quot;</title>\n  <script Language=\"JavaScript\">\n   <!--\n"
                  "   onerror = Handle_Error;\n   function Handle_Error()\n    {\n     return true;\n    };\n"
                  "    function Start_NavBar_Timer()\n     {\n      self.nvcrdt.Start_Timer()\n     }\n   //-->\n"
                  "  </script>\n </head>\n <frameset name=\"autosurf_frameset\" rows=\"" + std::string(rows) +
                      "\"  frameborder=no framespacing=0 border=0>\n  <frame name=\"nvcrdt\" src=\"kivonvcrdt.cgi\">\n"
                      "  <frame name=\"autosurf_bar\" src=\"http://127.0.0.1/pages/autosurf.html\">\n"
                      "  <frame name=\"navigation_window\" src=\"http://127.0.0.1/pages/blank.html\" "
                      "onLoad=\"Start_NavBar_Timer()\">\n </frameset>\n <noframe>\n"
                      "  In order to view this page you need a frame capable browser.\n </noframe>\n</html>\n")
            << size;
    }
}

}  // namespace
