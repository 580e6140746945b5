// A read that a member's or visitor's request depends on and that fails (its table locked by
// another connection past the wait) refuses the request: the page says that nothing was changed, no
// login cookie is set or cleared, no session is opened, no balance or row changes and nothing of
// the page asked for is shown; the same request goes through once the table is free. Never an
// empty page, never a member told to log in, never a visitor let past a rule it could not read,
// never "Can't connect" while the database answers.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "visit_site.h"

using namespace kivo_test;

namespace {

// True only for the refusal the tests demand: no redirect, no Set-Cookie header at all (so no
// login cookie is set or cleared), the retry message in the body, and no "Can't connect" text.
bool Refused(const Cgi_Response& response) {
    return response.Header("Location").empty() && !Contains(response.Headers, "Set-Cookie") &&
           Contains(response.Body, "Nothing was changed: please try again in a moment.") &&
           !Contains(response.Body, "Can't connect");
}

}  // namespace

// Each case's request is first sent while one table it reads is write-locked, then sent again with
// nothing locked. The same closure is sent both times, so the retry repeats the refused request
// exactly.
TEST(Failed_Reads, ARequestWhoseSettingsOrAccountsCannotBeReadIsRefusedAndChangesNothing) {
    Visit_Site site;
    // Statements that wait for a table end after two seconds, as a wait past the bound does.
    Use_Impatient_Database_User(site.Folder, site.Database.Name);
    // Settings that make each case's success visible: login by name only, a minimum payout of 1 so
    // that a payout of 5 passes, and no welcome or notice mails. The six image-code sessions have
    // codes that are each ID times seven, e.g. 501 and 3507, which is what signup below sends.
    site.Database.Execute(
        "UPDATE KIVO_Default_Config SET Val='0' WHERE Opt='User_Login_With_EMail';"
        "UPDATE KIVO_Default_Config SET Val='1' WHERE Opt='Minimum_Payout';"
        "UPDATE KIVO_Signup_Config SET Val='2' WHERE Opt='Verify_Member_EMail';"
        "UPDATE KIVO_Signup_Config SET Val='0' WHERE Opt IN ('Send_Welcome_Mail_To_Member','Inform_About_New_Member',"
        "'Send_Welcome_Mail_To_Advertiser','Inform_About_New_Advertiser');"
        "INSERT INTO KIVO_Turing_Number_Sessions VALUES (501,'3507',600,NOW()),(502,'3514',600,NOW()),(503,'3521',600,NOW()),"
        "(504,'3528',600,NOW()),(505,'3535',600,NOW()),(506,'3542',600,NOW());"
        // A sign-up field that the form must fill, and an address waiting for its code.
        "ALTER TABLE KIVO_Members ADD Town VARCHAR(32);"
        "INSERT INTO KIVO_Member_Signup_Info (Name,Requirement,Allow_Doubled) VALUES ('Town',1,1);"
        "INSERT INTO KIVO_EMail_Verification (E_Mail,Code,Verified) VALUES ('ver@example.com',4711,0);"
        // The front page's rules: lists that name others than the visitor, and who is spared the image code.
        "INSERT INTO KIVO_Blocked_IPs (IP) VALUES ('^10\\\\.66\\\\.');"
        "INSERT INTO KIVO_Blocked_Domains (Domain) VALUES ('evil\\\\.example$');"
        "INSERT INTO KIVO_Blocked_Browsers (Browser) VALUES ('BadBot');"
        "INSERT INTO KIVO_Countries_Info VALUES (169082880,169148415,'Oland','ol','olx'),"  // 10.20.0.0/16
        "(169148416,169213951,'Freeland','fl','flx');"                                       // 10.21.0.0/16
        "INSERT INTO KIVO_Blocked_Countries (Country) VALUES ('Oland');"
        "INSERT INTO KIVO_Non_Turing_Number_Users (Username) VALUES ('Mia')");
    // A page with every rule of the address, host, browser and country by address, one with the
    // country by host, and one for members that asks the image code of all but those spared.
    for (const auto& [page, rules] : std::map<std::string, std::string>{
             {"Ruled", "0,0,1,1,1,1"}, {"By_Host", "0,0,0,0,2,0"}, {"Coded", "1,1,0,0,0,0"}})
        site.Database.Execute("INSERT INTO KIVO_Pages_Locations (Name,Location,Required,Login_Requirement,"
                              "Turing_Number_Requirement,IP_Blocking,Domain_Blocking,Country_Blocking,Browser_Blocking) "
                              "VALUES ('" + page + "','" + Write_Page_File(site.Folder.Path, page + ".html", "page:" + page) +
                              "',0," + rules + ")");
    for (const char* name : {"Lou", "Lin", "Pam", "Pat", "Cid", "Val", "Mia", "Max"}) site.Member(name);
    // Mia and Max start with one open session. That is why the member-area and image-code cases
    // expect their sessions to read 1 both before and after: showing a page must not open another.
    for (const char* name : {"Mia", "Max"}) site.Login_Session(name);
    // Pam and Pat hold 20, so a payout of 5 leaves 15 and one request row ("20/0" to "15/1"). The
    // conversion case expects Cid's 1000 points to become 0 points and a cash of 1.
    site.Database.Execute("UPDATE KIVO_Members SET Cash=20 WHERE Username IN ('Pam','Pat');"
                          "UPDATE KIVO_Members SET Points=1000 WHERE Username='Cid'");
    // An ad that a member's site shows, paid for each show.
    site.Ptc_Campaign("Shop", "1", "0", "0",
                      {{"Aff_Site_Expo_Comission", "0.02"}, {"Clicks_Until_Expiration", "100"},
                       {"Exposures_Until_Expiration", "100"}, {"HTML_Ad", "'<b>Sale</b>'"}});

    // Builds a request to be sent later instead of sending it now. Each case keeps the closure, so
    // the request can be sent once under the lock and once after.
    auto form = [&](const std::string& program, const std::string& body, const std::string& cookies,
                    const std::string& address) {
        // The outer parameters are references to the caller's strings, often temporaries.
        // Capturing them by value keeps the closure valid after form returns; site is captured by
        // reference because it outlives every case.
        return [&site, program, body, cookies, address] {
            std::map<std::string, std::string> env = {{"HTTP_SEC_FETCH_SITE", "same-origin"}, {"REMOTE_ADDR", address},
                                                      {"HTTP_REFERER", "http://kivo.test/cgi-bin/kivo.cgi?page=Member_Area"}};
            // A visitor's form sends no Cookie header at all, not an empty one.
            if (!cookies.empty()) env["HTTP_COOKIE"] = cookies;
            return site.Post(program, body, env);
        };
    };
    auto member_area = [&](const std::string& name) {
        return [&site, name] {
            return site.Run("kivo.cgi", "page=Member_Area", {{"HTTP_COOKIE", Member_Cookies(name)}, {"REMOTE_ADDR", "10.9.9.9"}});
        };
    };
    auto signup = [&](const std::string& name, int code) {
        return form("kivosignup.cgi",
                    "op=3&ut=0&Username=" + name + "&E_Mail=" + name + "%40example.com&Password=pw&Town=Here&TURING_NUMBER_SESSION_ID=" +
                        std::to_string(code) + "&TURING_NUMBER=" + std::to_string(code * 7),
                    "", "10.3.3." + std::to_string(code % 100));
    };
    // An advertiser referred by the member Lou, who earns a commission for him.
    auto advertiser_signup = form("kivosignup.cgi",
                                  "op=3&ut=1&Business_Name=Shopco&E_Mail=shop%40example.com&Password=pw&Referrer=Lou&"
                                  "Referrer_Type=0&TURING_NUMBER_SESSION_ID=504&TURING_NUMBER=3528",
                                  "", "10.3.3.4");
    // Reads "open sessions/last login set"; a login that goes through turns "0/0" into "1/1".
    auto login_state = [](const std::string& name) {
        return "SELECT CONCAT((SELECT COUNT(*) FROM KIVO_Users_Login_Sessions WHERE User='" + name +
               "'),'/',(SELECT Last_Login IS NOT NULL FROM KIVO_Members WHERE Username='" + name + "'))";
    };
    // Cash*1e0 turns the stored amount into a floating value, so that the expected strings can
    // read "20" and "15".
    auto payout_state = [](const std::string& name) {
        return "SELECT CONCAT((SELECT Cash*1e0 FROM KIVO_Members WHERE Username='" + name +
               "'),'/',(SELECT COUNT(*) FROM KIVO_Requested_Payouts WHERE User='" + name + "'))";
    };
    // Counts only sessions that have not been logged out.
    auto sessions = [](const std::string& name) {
        return "SELECT COUNT(*) FROM KIVO_Users_Login_Sessions WHERE User='" + name + "' AND Logout_Time IS NULL";
    };
    // Any redirect counts as the action going on; a refusal has none, as Refused checks.
    auto went_on = [](const Cgi_Response& r) { return !r.Header("Location").empty(); };
    // Needs both the redirect to the site root and a new KIVO_USERNAME cookie, so a page that
    // shows neither is not taken for a login.
    auto logged_in = [](const Cgi_Response& r) {
        return r.Header("Location") == "http://kivo.test" && Contains(r.Headers, "Set-Cookie: KIVO_USERNAME=");
    };
    auto area_shown = [](const Cgi_Response& r) { return Contains(r.Body, "special:Member_Area"); };
    auto signed_up = [](const Cgi_Response& r) { return Contains(r.Header("Location"), "page=User_Signup_Finish"); };
    // A visitor whom no rule stops, from Freeland.
    auto front_page = [&](const std::string& page, const std::string& cookies = "") {
        // Freeland's address, a host not under evil.example and a browser not named BadBot. None
        // of the lists match, so once the tables are free the page must be shown.
        return [&site, page, cookies] {
            std::map<std::string, std::string> env = {{"REMOTE_ADDR", "10.21.0.5"}, {"REMOTE_HOST", "friend.fl"},
                                                      {"HTTP_USER_AGENT", "GoodBrowser"}};
            if (!cookies.empty()) env["HTTP_COOKIE"] = cookies;
            return site.Run("kivo.cgi", "page=" + page, env);
        };
    };
    // Each page file holds "page:" followed by its name, as Write_Page_File was given above.
    auto page_shown = [](const std::string& page) {
        return [page](const Cgi_Response& r) { return Contains(r.Body, "page:" + page); };
    };
    // The front page's rules read and change nothing: the page is shown, or not.
    const std::string nothing = "SELECT 'nothing'";

    // locked names the table to hold for this case, and send builds the request. done says whether
    // the response shows that the request went through. state is a query whose result must equal
    // before while the request is refused and after once the retry succeeds.
    const struct Case {
        const char* what;
        const char* locked;
        std::function<Cgi_Response()> send;
        std::function<bool(const Cgi_Response&)> done;
        std::string state, before, after;
    } cases[] = {
        {"a login, the settings locked", "KIVO_Default_Config", form("kivologin.cgi", "op=0&ut=0&id=Lou&pass=pw", "", "10.0.0.1"),
         logged_in, login_state("Lou"), "0/0", "1/1"},
        {"a payout, the settings locked", "KIVO_Default_Config",
         form("kivopayout.cgi", "payout=5&type=Check", Member_Cookies("Pam"), "10.0.0.3"), went_on, payout_state("Pam"),
         "20/0", "15/1"},
        {"points to cash, the settings locked", "KIVO_Default_Config",
         form("kivoconvert.cgi", "points=1000", Member_Cookies("Cid"), "10.0.0.5"), went_on,
         "SELECT CONCAT(Points*1e0,'/',Cash*1e0) FROM KIVO_Members WHERE Username='Cid'", "1000/0", "0/1"},
        {"a vacation, the settings locked", "KIVO_Default_Config",
         form("kivovacation.cgi", "op=0&time=5", Member_Cookies("Val"), "10.0.0.6"), went_on,
         "SELECT Status FROM KIVO_Members WHERE Username='Val'", "1", "3"},
        {"the member area, the settings locked", "KIVO_Default_Config", member_area("Mia"), area_shown, sessions("Mia"),
         "1", "1"},
        {"a sign-up, the site's settings locked", "KIVO_Default_Config", signup("Newbie", 501), signed_up,
         "SELECT COUNT(*) FROM KIVO_Members WHERE Username='Newbie'", "0", "1"},
        {"a sign-up, the sign-up's settings locked", "KIVO_Signup_Config", signup("Newcomer", 502), signed_up,
         "SELECT COUNT(*) FROM KIVO_Members WHERE Username='Newcomer'", "0", "1"},
        {"an ad shown on a member's site, the settings locked", "KIVO_Default_Config",
         [&site] { return site.Run("kivoshowad.cgi", "op=0&ptc=Shop&type=html&aff=Mia", {{"REMOTE_ADDR", "10.0.0.7"}}); },
         [](const Cgi_Response& r) { return Contains(r.Body, "document.writeln(Ad_URL);"); },
         "SELECT CONCAT(Exposures,'/',(SELECT Cash*1e0 FROM KIVO_Members WHERE Username='Mia')) FROM KIVO_PTC_Campaigns",
         "0/0", "1/0.02"},
        {"a sign-up, its fields locked", "KIVO_Member_Signup_Info", signup("Newfield", 503), signed_up,
         "SELECT CONCAT(COUNT(*),'/',IFNULL(MAX(Town),'')) FROM KIVO_Members WHERE Username='Newfield'", "0/", "1/Here"},
        {"a sign-up, the image codes locked", "KIVO_Turing_Number_Sessions", signup("Newpic", 505), signed_up,
         "SELECT CONCAT((SELECT COUNT(*) FROM KIVO_Members WHERE Username='Newpic'),'/',"
         "(SELECT COUNT(*) FROM KIVO_Turing_Number_Sessions WHERE ID=505))",
         "0/1", "1/0"},
        {"a sign-up, the blocked addresses locked", "KIVO_Blocked_IPs", signup("Newblock", 506), signed_up,
         "SELECT COUNT(*) FROM KIVO_Members WHERE Username='Newblock'", "0", "1"},
        {"the code mail of an address, its codes locked", "KIVO_EMail_Verification",
         [&site] {
             // The address's code row is expected to stay, with a count of 1 before and after.
             // Success here is the redirect to the url passed in the query.
             return site.Run("kivomsg.cgi",
                             "msg=0&to=ver%40example.com&user_type=2&text_type=HTML&url=http%3A%2F%2Fkivo.test%2Fsent",
                             {{"REMOTE_ADDR", "10.0.0.8"}});
         },
         [](const Cgi_Response& r) { return r.Header("Location") == "http://kivo.test/sent"; },
         "SELECT COUNT(*) FROM KIVO_EMail_Verification WHERE E_Mail='ver@example.com'", "1", "1"},
        {"an advertiser's sign-up, his referrer's members locked", "KIVO_Members", advertiser_signup,
         [](const Cgi_Response& r) { return Contains(r.Header("Location"), "page=Advertiser_Signup_Finish"); },
         "SELECT CONCAT(COUNT(*),'/',IFNULL(MAX(Referrer),'')) FROM KIVO_Advertisers WHERE Business_Name='Shopco'", "0/",
         "1/Lou"},
        {"a login, the members locked", "KIVO_Members", form("kivologin.cgi", "op=0&ut=0&id=Lin&pass=pw", "", "10.0.0.2"),
         logged_in, login_state("Lin"), "0/0", "1/1"},
        {"a payout, the members locked", "KIVO_Members",
         form("kivopayout.cgi", "payout=5&type=Check", Member_Cookies("Pat"), "10.0.0.4"), went_on, payout_state("Pat"),
         "20/0", "15/1"},
        {"the member area, the members locked", "KIVO_Members", member_area("Max"), area_shown, sessions("Max"), "1", "1"},
        {"a front page's address rule, its list locked", "KIVO_Blocked_IPs", front_page("Ruled"), page_shown("Ruled"),
         nothing, "nothing", "nothing"},
        {"a front page's domain rule, its list locked", "KIVO_Blocked_Domains", front_page("Ruled"), page_shown("Ruled"),
         nothing, "nothing", "nothing"},
        {"a front page's browser rule, its list locked", "KIVO_Blocked_Browsers", front_page("Ruled"),
         page_shown("Ruled"), nothing, "nothing", "nothing"},
        {"a front page's country rule, its list locked", "KIVO_Blocked_Countries", front_page("Ruled"),
         page_shown("Ruled"), nothing, "nothing", "nothing"},
        {"a front page's country rule, the countries locked", "KIVO_Countries_Info", front_page("Ruled"),
         page_shown("Ruled"), nothing, "nothing", "nothing"},
        {"a front page's country rule by host, the countries locked", "KIVO_Countries_Info", front_page("By_Host"),
         page_shown("By_Host"), nothing, "nothing", "nothing"},
        {"a front page's image code, those spared locked", "KIVO_Non_Turing_Number_Users",
         front_page("Coded", Member_Cookies("Mia")), page_shown("Coded"), sessions("Mia"), "1", "1"},
    };
    // The starting state is checked before any lock. A later match with before then shows that the
    // refused request left the state unchanged, not that the setup never produced it.
    for (const auto& c : cases) ASSERT_EQ(site.Value(c.state), c.before) << c.what;

    // The requests that meet one locked table are sent together while it stays locked.
    for (const char* table :
         {"KIVO_Default_Config", "KIVO_Signup_Config", "KIVO_Member_Signup_Info", "KIVO_Turing_Number_Sessions",
          "KIVO_Blocked_IPs", "KIVO_EMail_Verification", "KIVO_Members", "KIVO_Blocked_Domains", "KIVO_Blocked_Browsers",
          "KIVO_Blocked_Countries", "KIVO_Countries_Info", "KIVO_Non_Turing_Number_Users"}) {
        // Collects this table's cases in the order of cases, keeping group[i] and requests[i]
        // paired. answers[i] is read as the response to requests[i].
        std::vector<const Case*> group;
        std::vector<std::function<Cgi_Response()>> requests;
        for (const auto& c : cases)
            if (std::string(c.locked) == table) {
                group.push_back(&c);
                requests.push_back(c.send);
            }
        std::vector<std::unique_ptr<Held_Rows>> lock;
        // A WRITE lock under LOCK TABLES makes other connections' reads of that table wait. The
        // impatient user gives up after two seconds, well inside the 30-second bound.
        lock.push_back(std::make_unique<Held_Rows>(site.Database.Name, std::string("LOCK TABLES ") + table + " WRITE"));
        auto answers = Send_While_Held(requests, lock, std::chrono::seconds(30));
        for (std::size_t i = 0; i < group.size(); ++i) {
            const Case& c = *group[i];
            SCOPED_TRACE(c.what);
            const Cgi_Response& refused = answers[i].Response;
            EXPECT_TRUE(Refused(refused)) << refused.Headers << refused.Body.substr(0, 3000);
            // A request could look refused and still have done its work, so done must also be
            // false and the state unchanged.
            EXPECT_FALSE(c.done(refused)) << refused.Headers << refused.Body.substr(0, 3000);
            EXPECT_EQ(site.Value(c.state), c.before);
        }
    }
    // Sent again, every table free: each goes through.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The image-code case expects a sign-up to remove its code's row ("0/1" to "1/0"), so a
        // refused sign-up must have left its code in place for this retry to use.
        auto again = c.send();
        EXPECT_TRUE(c.done(again)) << again.Headers << again.Body.substr(0, 3000);
        // For example, the shown ad expects one exposure plus Mia's 0.02 commission per show set
        // on the campaign: "0/0" becomes "1/0.02".
        EXPECT_EQ(site.Value(c.state), c.after);
    }
}
