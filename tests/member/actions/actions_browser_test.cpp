// The account actions in headless Chromium, on the site's default pages served by the web server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions_site.h"
#include "browser.h"
#include "kivo/database.h"
#include "web_server.h"

using namespace kivo_test;

namespace {

// What the attacks would change: the members' rows, the contact messages, Bob's sessions.
const std::string Members_State =
    "SELECT CONCAT_WS('|',(SELECT GROUP_CONCAT(CONCAT_WS(',',Username,Password,User_Type,Cash,Points,Status) "
    "ORDER BY Username) FROM KIVO_Members),(SELECT COUNT(*) FROM KIVO_Contact),"
    "(SELECT COUNT(*) FROM KIVO_Users_Login_Sessions WHERE User='Bob'))";

// The road passed, and only the site's own payout form moved money and only the site's own logout
// closed Alice's session.
void Expect_Only_The_Sites_Own_Forms(const Test_Database& database, const Browser_Run& run, const std::string& before) {
    EXPECT_EQ(run.Exit_Status, 0) << run.Output;
    EXPECT_TRUE(Contains(run.Output, "\nPASS\n")) << run.Output;
    database.Execute("UPDATE KIVO_Members SET Cash=Cash+10 WHERE Username='Alice'");
    EXPECT_EQ(database.Value(Members_State), before);
    EXPECT_EQ(database.Value("SELECT CONCAT_WS('|',User,Amount,Payout_Type) FROM KIVO_Requested_Payouts"),
              "Alice|10.00000000|Check");
    EXPECT_EQ(database.Value("SELECT CONCAT_WS('|',COUNT(*),SUM(Logout_Time IS NULL)) FROM KIVO_Users_Login_Sessions "
                             "WHERE User='Alice'"),
              "1|0");
}

// The action data served by the web server, the site's addresses its own.
struct Served_Actions {
    Test_Database Database;
    Web_Server Site{Database.Name};
    Served_Actions() {
        Add_Action_Data(Database);
        Database.Execute("UPDATE KIVO_Default_Config SET Val='" + Site.Url("") + "' WHERE Opt='Site_URL';"
                         "UPDATE KIVO_Default_Config SET Val='" + Site.Url("/cgi-bin/kivo.cgi") + "' WHERE Opt='kivo.cgi_Alias'");
    }
};

}  // namespace

TEST(Actions_Browser, EveryActionFromTheDefaultPages) {
    Served_Actions served;
    const Test_Database& database = served.Database;
    const Web_Server& site = served.Site;
    database.Execute("UPDATE KIVO_Members SET Cash=100 WHERE Username='Alice';"
                     "ALTER TABLE KIVO_Members ADD Welcome_Inbox_Read TINYINT(1) NOT NULL DEFAULT 0;"
                     "ALTER TABLE KIVO_Advertisers ADD Welcome_Inbox_Read TINYINT(1) NOT NULL DEFAULT 0;"
                     "INSERT INTO KIVO_Mail_Inbox (Name,Time,Recipient_Type,Recipient,Subject,Sender,Text_Type,Body) "
                     "VALUES ('Welcome',NOW(),0,'Alice','Welcome','Admin',1,'<p>Dear <!--^Username^--></p>')");
    auto run = Run_Browser_Script("member_actions.mjs",
                                  {site.Url(""), "Alice", kivo::Password_Cookie_Value("pw1"), "Acme",
                                   kivo::Password_Cookie_Value("pw7")});
    EXPECT_EQ(run.Exit_Status, 0) << run.Output;
    EXPECT_TRUE(Contains(run.Output, "\nPASS\n")) << run.Output;
    // What the pages showed is what was stored.
    EXPECT_EQ(database.Value("SELECT CONCAT_WS('|',User_Type,Cash,Points,Status,Welcome_Inbox_Read) FROM KIVO_Members "
                             "WHERE Username='Alice'"),
              "Gold|60.01000000|490.00000000|1|1");
    EXPECT_EQ(database.Value("SELECT CONCAT_WS('|',User,Amount,Payout_Type) FROM KIVO_Requested_Payouts"),
              "Alice|10.00000000|Check");
    EXPECT_EQ(database.Value("SELECT CONCAT_WS('|',B.Advertiser,B.Quantity,C.Value) FROM KIVO_Shopping_Box B JOIN "
                             "KIVO_Cash_Inflow C ON C.Ad_Selling=B.ID"),
              "Acme|2|40.00");
    EXPECT_EQ(database.Value("SELECT CONCAT_WS('|',Sender,E_Mail,Subject,Message) FROM KIVO_Contact"),
              "Ann|ann@example.com|Hello|A question");
}

// Products named with quotes, ampersands and markup are listed whole on the site's own purchases
// page and bought through its form under their own names.
TEST(Actions_Browser, ProductsOfAnyNameAreShownAndBought) {
    Served_Actions served;
    const Test_Database& database = served.Database;
    const std::vector<std::string> names = {"Tom's \"Big\" <b>pack</b>", "R&amp;D & <Co", "\"quoted\" 'pack' >"};
    for (const auto& name : names)
        database.Execute("INSERT INTO KIVO_Products_Info (Name,Price) VALUES ('" + kivo::Sql_Escape(name) + "',5)");
    std::vector<std::string> arguments = {served.Site.Url(""), "Acme", kivo::Password_Cookie_Value("pw7")};
    arguments.insert(arguments.end(), names.begin(), names.end());
    auto run = Run_Browser_Script("product_names.mjs", arguments);
    EXPECT_EQ(run.Exit_Status, 0) << run.Output;
    EXPECT_TRUE(Contains(run.Output, "\nPASS\n")) << run.Output;
    Rows bought;
    for (const auto& name : names) bought.push_back({"Acme", name, "1", "An order of " + name, "5.00"});
    EXPECT_EQ(database.Query("SELECT B.Advertiser,B.Name,B.Quantity,B.Info,C.Value FROM KIVO_Shopping_Box B JOIN "
                             "KIVO_Cash_Inflow C ON C.Ad_Selling=B.ID ORDER BY B.ID"),
              bought);

    // Without any product the list says so, and only then.
    const std::string path = "/cgi-bin/kivo.cgi?page=Advertiser_Purchases";
    const std::string cookies = "Cookie: " + Advertiser_Login("Acme", "", "pw7") + "\r\n";
    const std::string none = "<tr><td colspan=\"3\">No product is offered yet.</td></tr>";
    EXPECT_FALSE(Contains(Http_Get(served.Site.Port, path, cookies).Body, none));
    database.Execute("DELETE FROM KIVO_Products_Info");
    auto empty = Http_Get(served.Site.Port, path, cookies);
    EXPECT_TRUE(Contains(empty.Body, none)) << empty.Body;
    EXPECT_TRUE(Contains(empty.Body, "<select id=\"product\" name=\"product\"></select>"));
}

// A page of another origin (another port of the same host, so the same site to the cookies)
// leads a logged member's browser to every program that changes an account, by links and forms,
// without a referrer: nothing changes, and the site's own pages still work in that browser.
TEST(Actions_Browser, PagesOfAnotherOriginChangeNothing) {
    Served_Actions served;
    const Test_Database& database = served.Database;
    const Web_Server& site = served.Site;
    Web_Server other(database.Name, Web_Server::Kind::Foreign);
    const std::string program = site.Url("/cgi-bin/");
    struct Attack {
        const char* id;
        const char* program;
        Fields fields;  // none: a link of the same values
    } attacks[] = {
        {"link-password", "kivosignup.cgi", {{"op", "5"}, {"ut", "0"}, {"Password", "hacked"}}},
        {"link-payout", "kivopayout.cgi", {{"payout", "10"}, {"type", "Check"}}},
        {"link-logout", "kivologin.cgi", {{"op", "1"}, {"ut", "0"}}},
        {"form-password", "kivosignup.cgi", {{"op", "5"}, {"ut", "0"}, {"Password", "hacked"}}},
        {"form-unsubscribe", "kivosignup.cgi", {{"op", "4"}, {"ut", "0"}, {"Username", "Alice"}, {"Password", "pw1"}}},
        {"form-payout", "kivopayout.cgi", {{"payout", "10"}, {"type", "Check"}}},
        {"form-convert", "kivoconvert.cgi", {{"points", "100"}}},
        {"form-upgrade", "kivoupgrade.cgi", {{"type", "Free"}}},
        {"form-vacation", "kivovacation.cgi", {{"op", "0"}, {"time", "5"}}},
        {"form-contact", "kivocontact.cgi", {{"sender", "Prize"}, {"subject", "Spam"}, {"message", "Spam"}}},
        {"form-login", "kivologin.cgi", {{"op", "0"}, {"ut", "0"}, {"id", "Bob"}, {"pass", "pw2"}}},
        {"form-logout", "kivologin.cgi", {{"op", "1"}, {"ut", "0"}}},
    };
    std::string html = "<!DOCTYPE html>\n<html><head><meta name=\"referrer\" content=\"no-referrer\">"
                       "<title>You won a prize</title></head><body>\n";
    std::vector<std::string> ids;
    for (const auto& attack : attacks) {
        ids.push_back(attack.id);
        if (std::string(attack.id).rfind("link-", 0) == 0) {
            html += "<p><a id=\"" + std::string(attack.id) + "\" href=\"" + program + attack.program + "?" +
                    Form_Body(attack.fields) + "\">Claim your prize</a></p>\n";
            continue;
        }
        html += "<form id=\"" + std::string(attack.id) + "\" method=\"post\" action=\"" + program + attack.program + "\">";
        for (const auto& [name, value] : attack.fields)
            html += "<input type=\"hidden\" name=\"" + name + "\" value=\"" + value + "\">";
        html += "<input type=\"submit\" value=\"Claim\"></form>\n";
    }
    std::string page_file = Write_Page_File(other.Cgi_Bin(), "prize.html", html + "</body></html>\n");
    database.Execute("INSERT INTO KIVO_Pages_Locations (Name,Location) VALUES ('Prize','" + page_file + "')");

    const std::string before = database.Value(Members_State);
    std::vector<std::string> arguments = {site.Url(""), other.Url("/cgi-bin/kivo.cgi?page=Prize"), "Alice", "pw1"};
    arguments.insert(arguments.end(), ids.begin(), ids.end());
    auto run = Run_Browser_Script("foreign_requests.mjs", arguments);
    Expect_Only_The_Sites_Own_Forms(database, run, before);
}

// Links to the programs opened as the browser opens a typed or pasted address, or one clicked in
// a mail or a chat: the logged member's cookies go with them, and yet nothing changes; the login
// link logs nobody in. The site's own forms still work in that browser.
TEST(Actions_Browser, LinksOpenedFromOutsideChangeNothing) {
    Served_Actions served;
    const Test_Database& database = served.Database;
    const Web_Server& site = served.Site;
    database.Execute("UPDATE KIVO_Default_Config SET Val='0' WHERE Opt='Same_IP_Blocking_Interval'");
    const std::vector<std::string> links = {
        "/cgi-bin/kivosignup.cgi?op=5&ut=0&Password=hacked",
        "/cgi-bin/kivosignup.cgi?op=4&ut=0&Username=Alice&Password=pw1",
        "/cgi-bin/kivovacation.cgi?op=0&time=5",
        "/cgi-bin/kivoconvert.cgi?points=100",
        "/cgi-bin/kivoupgrade.cgi?type=Free",
        "/cgi-bin/kivopayout.cgi?payout=10&type=Check",
        "/cgi-bin/kivocontact.cgi?subject=Spam&message=Spam",
        "/cgi-bin/kivologin.cgi?op=1&ut=0",
        "/cgi-bin/kivologin.cgi?op=0&ut=0&id=Bob&pass=pw2",
    };
    const std::string before = database.Value(Members_State);
    std::vector<std::string> arguments = {site.Url(""), "Alice", "pw1"};
    arguments.insert(arguments.end(), links.begin(), links.end());
    auto run = Run_Browser_Script("outside_links.mjs", arguments);
    Expect_Only_The_Sites_Own_Forms(database, run, before);
}

// Paid-to-click ads whose advertised page, banner picture and framed page are addresses of the
// site's own programs, with the values that would change the account of whoever loads them: the
// site's own pages load them (the paid-ads page, the click frameset), so the browser sends them as
// the site's. A member who only sees them and one who clicks them both keep everything; the
// verification link, a paid mail's link and the site's own forms still work.
TEST(Actions_Browser, AdsNamingTheProgramsChangeNothing) {
    Served_Actions served;
    const Test_Database& database = served.Database;
    const Web_Server& site = served.Site;
    database.Execute("UPDATE KIVO_Default_Config SET Val='0' WHERE Opt='Same_IP_Blocking_Interval';"
                     "UPDATE KIVO_Signup_Config SET Val='0' WHERE Opt='Verify_Member_EMail';"
                     "UPDATE KIVO_Signup_Config SET Val=NULL WHERE Opt='Same_IP_Blocking_Interval';"
                     "INSERT INTO KIVO_EMail_Verification (E_Mail,Code,Verified) VALUES ('joe@example.com',4711,0),"
                     "('carl@example.com',1,1);"
                     "INSERT INTO KIVO_Turing_Number_Sessions VALUES (4242,'777',3600,NOW());"
                     "INSERT INTO KIVO_PTR_Campaigns (Name,URL,Comission,Timer) VALUES ('Mail','" +
                     site.Url("/pages/blank.html") + "',1,2)");
    const std::pair<const char*, const char*> ads[] = {
        {"Password", "/cgi-bin/kivosignup.cgi?op=5&ut=0&Password=pwnedByAd"},
        {"Unsubscribe", "/cgi-bin/kivosignup.cgi?op=4&ut=0&Username=Alice&Password=pw1"},
        {"Signup", "/cgi-bin/kivosignup.cgi?op=3&ut=0&Username=Carl&E_Mail=carl%40example.com&Password=pw&"
                   "TURING_NUMBER_SESSION_ID=4242&TURING_NUMBER=777"},
        {"Advertiser", "/cgi-bin/kivosignup.cgi?op=5&ut=1&Password=pwnedByAd"},
        {"Payout", "/cgi-bin/kivopayout.cgi?payout=10&type=AdAttack"},
        {"Purchase", "/cgi-bin/kivobuy.cgi?product=Banner+pack&quantity=1"},
        {"Upgrade", "/cgi-bin/kivoupgrade.cgi?type=Free"},
        {"Convert", "/cgi-bin/kivoconvert.cgi?points=100"},
        {"Vacation", "/cgi-bin/kivovacation.cgi?op=0&time=5"},
        {"Contact", "/cgi-bin/kivocontact.cgi?sender=Ad&subject=Spam&message=Spam"},
        {"Logout", "/cgi-bin/kivologin.cgi?op=1&ut=0"},
        {"Login", "/cgi-bin/kivologin.cgi?op=0&ut=0&id=Bob&pass=pw2"},
    };
    std::vector<std::string> names;
    for (const auto& [name, path] : ads) {
        names.push_back(name);
        database.Execute("INSERT INTO KIVO_PTC_Campaigns (Name,URL,Comission,Timer,Banner_Image_URL,Banner_Image_Width,"
                         "Banner_Image_Height,IFrame_URL,IFrame_Width,IFrame_Height) VALUES ('" + std::string(name) +
                         "','" + site.Url(path) + "',1,600,'" + site.Url(path) + "',20,20,'" + site.Url(path) + "',300,80)");
    }
    // Everything an ad's address would change: the members, their messages and sessions, the
    // advertiser's password and purchases, the payouts and the image code.
    const std::string all = Members_State.substr(0, Members_State.size() - 1) +
                            ",(SELECT Password FROM KIVO_Advertisers WHERE Business_Name='Acme'),"
                            "(SELECT COUNT(*) FROM KIVO_Shopping_Box),(SELECT COUNT(*) FROM KIVO_Requested_Payouts),"
                            "(SELECT COUNT(*) FROM KIVO_Turing_Number_Sessions WHERE ID=4242))";
    const std::string before = database.Value(all);
    ASSERT_NE(before, "");
    auto road = [&](const char* mode) {
        std::vector<std::string> arguments = {site.Url(""), "Alice", "pw1", "Acme", "pw7", mode,
                                              "/cgi-bin/kivosignup.cgi?op=2&ut=0&E_Mail=joe%40example.com&Code=4711",
                                              "/cgi-bin/kivoclick.cgi?id=Mail&type=ptr"};
        arguments.insert(arguments.end(), names.begin(), names.end());
        auto run = Run_Browser_Script("ad_attacks.mjs", arguments);
        EXPECT_EQ(run.Exit_Status, 0) << run.Output;
        EXPECT_TRUE(Contains(run.Output, "\nPASS\n")) << run.Output;
    };

    road("view");
    EXPECT_EQ(database.Value(all), before);
    EXPECT_EQ(database.Value("SELECT CONCAT_WS('|',COUNT(*),SUM(Logout_Time IS NULL)) FROM KIVO_Users_Login_Sessions "
                             "WHERE User='Alice'"),
              "1|0");

    road("click");
    // The paid mail's visit was credited (1) and the site's own payout form took 10: nothing else.
    EXPECT_EQ(database.Value("SELECT CONCAT_WS('|',User,Amount,Payout_Type) FROM KIVO_Requested_Payouts"),
              "Alice|10.00000000|Check");
    EXPECT_EQ(database.Value("SELECT Clicks FROM KIVO_PTR_Campaigns WHERE Name='Mail'"), "1");
    EXPECT_EQ(database.Value("SELECT Verified FROM KIVO_EMail_Verification WHERE E_Mail='joe@example.com'"), "1");
    database.Execute("UPDATE KIVO_Members SET Cash=Cash+10-1 WHERE Username='Alice'; DELETE FROM KIVO_Requested_Payouts");
    EXPECT_EQ(database.Value(all), before);
    EXPECT_EQ(database.Value("SELECT CONCAT_WS('|',COUNT(*),SUM(Logout_Time IS NULL)) FROM KIVO_Users_Login_Sessions "
                             "WHERE User='Alice'"),
              "2|0");
}

// Paid-to-click ads whose banner picture, pop-up picture and iframe address are other schemes than
// http and https, as typed into the console and as stored by hand: the console refuses each with
// its red line, and no page that shows ads writes one, runs it or counts it; the web addresses of
// the other campaigns are still stored and shown.
TEST(Actions_Browser, AdAddressesOfOtherSchemesAreNeverShown) {
    Served_Actions served;
    const Test_Database& database = served.Database;
    const Web_Server& site = served.Site;
    // The password change that a framed script address would post as the member.
    const std::string change = "'<form method=post action=/cgi-bin/kivosignup.cgi><input name=ut value=0><input "
                               "name=op value=5><input name=Password value=PwnedJS_1></form><script>parent.postMessage("
                               "\"ran\",\"*\");document.forms[0].submit()</script>'";
    const std::string addresses[] = {
        "javascript:" + change,
        "jAvAsCrIpT:" + change,
        " javascript:" + change,
        "java\tscript:" + change,
        "\x01javascript:" + change,
        "jAvAsCrIpT&#58;" + change,
        "&#106;avascript:" + change,
        "data:text/html,<script>parent.postMessage('ran','*');alert(1)</script>",
        // The same page in base64.
        "DaTa:text/html;base64,PHNjcmlwdD5wYXJlbnQucG9zdE1lc3NhZ2UoJ3JhbicsJyonKTthbGVydCgxKTwvc2NyaXB0Pg==",
        "vbscript:msgbox(1)",
    };
    const std::string picture = site.Url("/pages/pics/kivologo.jpg"), frame = site.Url("/pages/blank.html");
    auto quoted = [](const std::string& text) {
        std::string out = "'";
        for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
        return out + "'";
    };
    auto campaign = [&](const std::string& name, const std::string& picture_address, const std::string& frame_address) {
        database.Execute("INSERT INTO KIVO_PTC_Campaigns (Name,URL,Comission,Timer,Validity_Start,Validity_End,"
                         "Clicks_Until_Expiration,Exposures_Until_Expiration,Banner_Image_URL,Banner_Image_Width,"
                         "Banner_Image_Height,PopUp_Image_URL,PopUp_Width,PopUp_Height,IFrame_URL,IFrame_Width,"
                         "IFrame_Height) VALUES ('" + name + "','" + frame + "',1,20,NOW()-INTERVAL 1 DAY,NOW()+"
                         "INTERVAL 1 DAY,100,100," + quoted(picture_address) + ",40,40," + quoted(picture_address) +
                         ",40,40," + quoted(frame_address) + ",40,40);"
                         "ALTER TABLE KIVO_Rotating_Content ADD " + name + "_Associated TINYINT(1) UNSIGNED NOT NULL "
                         "DEFAULT 0");
    };
    campaign("Fine", picture, frame);
    std::string page = "<!--^KIVO_HTML^-->\n<!DOCTYPE html>\n<html><body>\n";
    std::vector<std::string> names = {"Fine"};
    for (std::size_t i = 0; i < std::size(addresses); ++i) {
        names.push_back("Bad" + std::to_string(i + 1));
        campaign(names.back(), addresses[i], addresses[i]);
    }
    const char* const kinds[] = {"banner", "popup", "popunder", "iframe"};
    for (const std::string& name : names) {
        for (const char* kind : kinds) page += "<div><!--^SHOW_PTC(" + name + "," + kind + ")^--></div>\n";
        page += "<script src=\"/cgi-bin/kivoshowad.cgi?op=0&amp;ptc=" + name + "&amp;type=banner&amp;aff=Nobody&amp;"
                "min_width=0&amp;max_width=1000&amp;min_height=0&amp;max_height=1000\"></script>\n";
    }
    for (const char* kind : kinds)
        for (int draw = 0; draw < 3; ++draw)
            page += std::string("<div><!--^SHOW_RANDOM_PTC(") + kind + ")^--></div>\n<div><!--^SHOW_ROTATING_CONTENT(Mixed," +
                    kind + ")^--></div>\n";
    page += "<div><!--^USER_AVAILABLE_PTCS(banner,<br>)^--></div>\n<div><!--^USER_AVAILABLE_PTCS(iframe,<br>)^--></div>\n"
            "<script src=\"/cgi-bin/kivoshowad.cgi?op=0&amp;ptc=&amp;type=banner&amp;aff=Nobody&amp;min_width=0&amp;"
            "max_width=1000&amp;min_height=0&amp;max_height=1000\"></script>\n</body></html>\n";
    std::string file = Write_Page_File(site.Cgi_Bin(), "ad_markers.html", page);
    std::string mixed = "INSERT INTO KIVO_Rotating_Content SET Name='Mixed',Suspended=0";
    for (const std::string& name : names) mixed += "," + name + "_Associated=1";
    database.Execute(mixed + ";INSERT INTO KIVO_Pages_Locations (Name,Location) VALUES ('Ad_Markers','" + file + "')");

    const std::string state = Members_State.substr(0, Members_State.size() - 1) +
                              ",(SELECT Password FROM KIVO_Advertisers WHERE Business_Name='Acme'))";
    const std::string before = database.Value(state);
    std::vector<std::string> arguments = {site.Url(""), Admin_User, Admin_Password, "Alice", "pw1", picture, frame,
                                          "Ad_Markers"};
    arguments.insert(arguments.end(), std::begin(addresses), std::end(addresses));
    auto run = Run_Browser_Script("ad_addresses.mjs", arguments);
    EXPECT_EQ(run.Exit_Status, 0) << run.Output;
    EXPECT_TRUE(Contains(run.Output, "\nPASS\n")) << run.Output;

    EXPECT_EQ(database.Value(state), before);
    // The console kept the web addresses, and added Console_New without any address of its ads.
    EXPECT_EQ(database.Value("SELECT CONCAT_WS('|',Banner_Image_URL,PopUp_Image_URL,IFrame_URL) FROM "
                             "KIVO_PTC_Campaigns WHERE Name='Console'"),
              picture + "|" + picture + "|" + frame);
    EXPECT_EQ(database.Value("SELECT CONCAT_WS('|',Banner_Image_URL,PopUp_Image_URL,IFrame_URL) FROM "
                             "KIVO_PTC_Campaigns WHERE Name='Console_New'"),
              "||");
    // No ad of theirs was shown, counted or logged.
    EXPECT_EQ(database.Value("SELECT SUM(Exposures) FROM KIVO_PTC_Campaigns WHERE Name LIKE 'Bad%'"), "0");
    EXPECT_EQ(database.Value("SELECT COUNT(*) FROM KIVO_RC_Stats WHERE PTC_Name LIKE 'Bad%'"), "0");
    EXPECT_EQ(database.Value("SELECT COUNT(*) FROM KIVO_Users_Sites_Ads WHERE PTC LIKE 'Bad%'"), "0");
    EXPECT_NE(database.Value("SELECT Exposures FROM KIVO_PTC_Campaigns WHERE Name='Fine'"), "0");
}

// The pop-up ad's link as a browser follows it, with stored values that would end a script's
// string in a "javascript:" address (a browser decodes "%27" in one before it runs it): a campaign
// name holding "'", then a click program setting holding "%27". Clicking the picture opens the
// click program with the campaign's name and closes the pop-up; nothing of either value runs.
TEST(Actions_Browser, PopUpLinksRunNoStoredValue) {
    Served_Actions served;
    const Test_Database& database = served.Database;
    const Web_Server& site = served.Site;
    const std::string hostile = "x');opener.ranMarker='ran';//";
    std::vector<std::string> pages;
    int page = 0;
    for (const std::string& name : {std::string("Fine"), hostile}) {
        database.Execute("INSERT INTO KIVO_PTC_Campaigns (Name,URL,Comission,Timer,Validity_Start,Validity_End,"
                         "Clicks_Until_Expiration,Exposures_Until_Expiration,PopUp_Image_URL,PopUp_Width,PopUp_Height) "
                         "VALUES (" + kivo::Sql_Quote(name) + ",'" + site.Url("/pages/blank.html") + "',1,20,"
                         "NOW()-INTERVAL 1 DAY,NOW()+INTERVAL 1 DAY,100,100,'" + site.Url("/pages/pics/kivologo.jpg") +
                         "',120,60)");
        std::string page_name = "Popup_" + std::to_string(++page);
        std::string file = Write_Page_File(site.Cgi_Bin(), page_name + ".html",
                                           "<!--^KIVO_HTML^-->\n<!DOCTYPE html>\n<html><body>\n<div><!--^SHOW_PTC(" +
                                               name + ",popup)^--></div>\n</body></html>\n");
        database.Execute("INSERT INTO KIVO_Pages_Locations (Name,Location) VALUES ('" + page_name + "','" + file + "')");
        pages.push_back(page_name);
    }
    auto road = [&](const std::vector<std::string>& pairs) {
        std::vector<std::string> arguments = {site.Url("")};
        arguments.insert(arguments.end(), pairs.begin(), pairs.end());
        auto run = Run_Browser_Script("popup_link.mjs", arguments);
        EXPECT_EQ(run.Exit_Status, 0) << run.Output;
        EXPECT_TRUE(Contains(run.Output, "\nPASS\n")) << run.Output;
    };
    road({pages[0], "Fine", pages[1], hostile});
    database.Execute("UPDATE KIVO_Default_Config SET Val='kivoclick.cgi?x=%27);alert`alias`;//' "
                     "WHERE Opt='kivoclick.cgi_Alias'");
    road({pages[0], "Fine"});
}
