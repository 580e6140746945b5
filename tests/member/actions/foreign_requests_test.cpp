// Requests that change an account, its money or its session go on only with the browser's sign
// that the site's own page sent them: the others change nothing and show the way to the site's
// form. The links that arrive from outside work without one.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "actions_site.h"
#include "kivo/database.h"

using namespace kivo_test;

namespace {

struct Header_Set {
    const char* what;
    std::map<std::string, std::string> headers;
    bool from_the_site;
};

const Header_Set Header_Sets[] = {
    {"no headers", {}, false},
    {"Sec-Fetch-Site: cross-site", {{"HTTP_SEC_FETCH_SITE", "cross-site"}}, false},
    {"Sec-Fetch-Site: same-site", {{"HTTP_SEC_FETCH_SITE", "same-site"}}, false},
    {"Origin: null", {{"HTTP_ORIGIN", "null"}}, false},
    {"a foreign Referer", {{"HTTP_REFERER", "http://evil.test/prize.html"}}, false},
    {"the site's Referer", {{"HTTP_REFERER", "http://kivo.test/cgi-bin/kivo.cgi?page=Member_Area"}}, true},
    {"Sec-Fetch-Site: same-origin", {{"HTTP_SEC_FETCH_SITE", "same-origin"}}, true},
    {"Sec-Fetch-Site: none (a link from a mail, a chat or the address bar)", {{"HTTP_SEC_FETCH_SITE", "none"}}, false},
    {"Sec-Fetch-Site: none beside the site's Referer",
     {{"HTTP_SEC_FETCH_SITE", "none"}, {"HTTP_REFERER", "http://kivo.test/cgi-bin/kivo.cgi?page=Member_Area"}}, false},
    {"the site's Origin", {{"HTTP_ORIGIN", "http://kivo.test"}}, true},
    {"the site's Origin with its port", {{"HTTP_ORIGIN", "http://kivo.test:80"}}, true},
    {"an https Origin of the site's host", {{"HTTP_ORIGIN", "https://kivo.test"}}, false},
    {"an https Origin on the site's port", {{"HTTP_ORIGIN", "https://kivo.test:80"}}, false},
    {"an https Referer of the site's host", {{"HTTP_REFERER", "https://kivo.test/cgi-bin/kivo.cgi?page=Member_Area"}}, false},
    {"a foreign Origin beside the site's Referer",
     {{"HTTP_ORIGIN", "http://evil.test"}, {"HTTP_REFERER", "http://kivo.test/cgi-bin/kivo.cgi?page=Member_Area"}},
     false},
    {"Sec-Fetch-Site: cross-site beside the site's Referer",
     {{"HTTP_SEC_FETCH_SITE", "cross-site"}, {"HTTP_REFERER", "http://kivo.test/cgi-bin/kivo.cgi?page=Member_Area"}},
     false},
};

// The request's environment: exactly the set's headers, no default referrer of the site.
std::map<std::string, std::string> Only(const Header_Set& set) {
    std::map<std::string, std::string> env = {{"HTTP_REFERER", ""}};
    for (const auto& [name, value] : set.headers) env[name] = value;
    return env;
}

// A request to a program that changes something when it goes on.
struct Program {
    const char* what;
    const char* program;
    Fields fields;
    std::string cookies;
    const char* state;   // a value that the request changes when it goes on
    const char* reset;   // puts the value back for the next request
    bool sets_cookies;   // when it goes on
    const char* form;    // the page of the site's form that makes the change
};

// Every program that changes an account, its money or its session, with Alice's and Acme's
// cookies where it needs a login.
std::vector<Program> Change_Programs() {
    const std::string alice = Member_Login("Alice", "alice@example.com", "pw1");
    const std::string acme = Advertiser_Login("Acme", "acme@example.com", "pw7");
    return {
        {"password change", "kivosignup.cgi", {{"op", "5"}, {"ut", "0"}, {"Password", "changed"}}, alice,
         "SELECT Password FROM KIVO_Members WHERE Username='Alice'",
         "UPDATE KIVO_Members SET Password='pw1' WHERE Username='Alice'", true, "Affiliate_Account_Info"},
        {"advertiser's password change", "kivosignup.cgi", {{"op", "5"}, {"ut", "1"}, {"Password", "changed"}}, acme,
         "SELECT Password FROM KIVO_Advertisers WHERE Business_Name='Acme'",
         "UPDATE KIVO_Advertisers SET Password='pw7' WHERE Business_Name='Acme'", true, "Advertiser_Account_Info"},
        {"unsubscribe", "kivosignup.cgi", {{"op", "4"}, {"ut", "0"}, {"Username", "Bob"}, {"Password", "pw2"}}, "",
         "SELECT COUNT(*) FROM KIVO_Members WHERE Username='Bob'",
         "INSERT IGNORE INTO KIVO_Members (Username,E_Mail,Password,Signup_Time,Status,Cash,Points) VALUES "
         "('Bob','bob@example.com','pw2','2026-01-01 10:00:00',1,100,300)", true, "Affiliate_Account_Info"},
        {"payout", "kivopayout.cgi", {{"payout", "10"}, {"type", "Check"}}, alice,
         "SELECT CONCAT(COUNT(*),(SELECT Cash FROM KIVO_Members WHERE Username='Alice')) FROM KIVO_Requested_Payouts",
         "DELETE FROM KIVO_Requested_Payouts; UPDATE KIVO_Members SET Cash=25 WHERE Username='Alice'", false, "Member_Payouts"},
        {"upgrade", "kivoupgrade.cgi", {{"type", "Free"}}, alice, "SELECT User_Type FROM KIVO_Members WHERE Username='Alice'",
         "UPDATE KIVO_Members SET User_Type='default' WHERE Username='Alice'", false, "Affiliate_Account_Info"},
        {"points to cash", "kivoconvert.cgi", {{"points", "100"}}, alice,
         "SELECT Points FROM KIVO_Members WHERE Username='Alice'",
         "UPDATE KIVO_Members SET Points=500,Cash=25 WHERE Username='Alice'", false, "Member_Earnings"},
        {"vacation", "kivovacation.cgi", {{"op", "0"}, {"time", "5"}}, alice,
         "SELECT Status FROM KIVO_Members WHERE Username='Alice'",
         "UPDATE KIVO_Members SET Status=1,Vacation_End=NULL WHERE Username='Alice'", false, "Affiliate_Account_Info"},
        {"purchase", "kivobuy.cgi", {{"product", "Banner pack"}, {"quantity", "1"}}, acme,
         "SELECT COUNT(*) FROM KIVO_Shopping_Box", "DELETE FROM KIVO_Shopping_Box; DELETE FROM KIVO_Cash_Inflow", false,
         "Advertiser_Purchases"},
        {"contact", "kivocontact.cgi", {{"subject", "Hello"}, {"message", "Hi"}}, "", "SELECT COUNT(*) FROM KIVO_Contact WHERE Subject='Hello'",
         "DELETE FROM KIVO_Contact", false, "Contact"},
        {"login", "kivologin.cgi", {{"op", "0"}, {"ut", "0"}, {"id", "Bob"}, {"pass", "pw2"}}, alice,
         "SELECT COUNT(*) FROM KIVO_Users_Login_Sessions WHERE User='Bob'",
         "DELETE FROM KIVO_Users_Login_Sessions WHERE User='Bob'", true, "Member_Login"},
        {"logout", "kivologin.cgi", {{"op", "1"}, {"ut", "0"}}, alice,
         "SELECT COUNT(*) FROM KIVO_Users_Login_Sessions WHERE User='Alice' AND Logout_Time IS NULL",
         "DELETE FROM KIVO_Users_Login_Sessions WHERE User='Alice'; INSERT INTO KIVO_Users_Login_Sessions "
         "(User,Login_Time,IP,Browser) VALUES ('Alice',NOW(),'127.0.0.1','x')", true, "Member_Area"},
        {"sign-up", "kivosignup.cgi",
         {{"op", "3"}, {"ut", "0"}, {"Username", "Carl"}, {"E_Mail", "carl@example.com"}, {"Password", "pw"},
          {"TURING_NUMBER_SESSION_ID", "4242"}, {"TURING_NUMBER", "777"}},
         "", "SELECT COUNT(*) FROM KIVO_Members WHERE Username='Carl'",
         "DELETE FROM KIVO_Members WHERE Username='Carl'; DELETE FROM KIVO_Uplines WHERE Username='Carl';"
         "DELETE FROM KIVO_Turing_Number_Sessions;"
         "INSERT INTO KIVO_Turing_Number_Sessions VALUES (4242,'777',600,NOW());"
         "UPDATE KIVO_Signup_Config SET Val='2' WHERE Opt='Verify_Member_EMail';"
         "UPDATE KIVO_Signup_Config SET Val=NULL WHERE Opt='Same_IP_Blocking_Interval'", false, "User_Signup_Form"},
    };
}

}  // namespace

TEST(Foreign_Requests, ChangeNothingWithoutTheSitesSign) {
    Action_Site site;
    for (const auto& program : Change_Programs()) {
        site.Database.Execute(program.reset);
        const std::string before = site.Value(program.state);
        for (const auto& set : Header_Sets) {
            auto response = site.Post(program.program, program.fields, program.cookies, Only(set));
            EXPECT_EQ(response.Exit_Status, 0) << program.what << ", " << set.what;
            if (set.from_the_site) {
                EXPECT_NE(response.Header("Location"), "") << program.what << ", " << set.what;
            } else {
                // The way to the site's own form, and nothing else.
                EXPECT_EQ(response.Header("Status"), "403 Forbidden") << program.what << ", " << set.what;
                EXPECT_EQ(response.Header("Location"), "") << program.what << ", " << set.what;
                EXPECT_TRUE(Contains(response.Body, "made from the site's own form")) << program.what << ", " << set.what;
                EXPECT_TRUE(Contains(response.Body, std::string("href=\"http://kivo.test/cgi-bin/kivo.cgi?page=") + program.form + "\""))
                    << program.what << ", " << set.what;
            }
            EXPECT_EQ(site.Value(program.state) != before, set.from_the_site) << program.what << ", " << set.what << ": " << response.Header("Location");
            EXPECT_EQ(Contains(response.Headers, "Set-Cookie"), set.from_the_site && program.sets_cookies)
                << program.what << ", " << set.what;
            site.Database.Execute(program.reset);
        }
    }
}

// An address that a page of the site itself loads (an ad's page in the click frameset, a banner's
// picture, a framed ad) comes with every sign of the site: a GET with the values in its address
// still changes nothing and shows the way to the site's form. A POST takes its values from its
// body alone: those in its address change nothing either.
TEST(Foreign_Requests, AddressesChangeNothingWhateverTheirSign) {
    Action_Site site;
    const std::map<std::string, std::string> signs[] = {
        {{"HTTP_SEC_FETCH_SITE", "same-origin"}, {"HTTP_REFERER", "http://kivo.test/cgi-bin/kivoclick.cgi?id=Ad&type=ptc"}},
        {{"HTTP_ORIGIN", "http://kivo.test"}},
        {{"HTTP_REFERER", "http://kivo.test/cgi-bin/kivo.cgi?page=Member_Ads"}},
        {{"HTTP_SEC_FETCH_SITE", "none"}},
    };
    for (const auto& program : Change_Programs()) {
        site.Database.Execute(program.reset);
        const std::string before = site.Value(program.state);
        for (const auto& sign : signs) {
            std::map<std::string, std::string> env = {{"HTTP_COOKIE", program.cookies}, {"HTTP_HOST", "kivo.test"},
                                                      {"HTTP_REFERER", ""}};
            for (const auto& [name, value] : sign) env[name] = value;
            const std::string trace = std::string(program.what) + ", " + sign.begin()->first + ": " + sign.begin()->second;
            auto get = Run_Cgi(program.program, {.Query = Form_Body(program.fields), .Env = env}, site.Folder.Path);
            EXPECT_EQ(get.Exit_Status, 0) << trace;
            EXPECT_EQ(get.Header("Status"), "403 Forbidden") << trace;
            EXPECT_EQ(get.Header("Location"), "") << trace;
            EXPECT_FALSE(Contains(get.Headers, "Set-Cookie")) << trace;
            EXPECT_TRUE(Contains(get.Body, std::string("href=\"http://kivo.test/cgi-bin/kivo.cgi?page=") + program.form + "\""))
                << trace;
            EXPECT_EQ(site.Value(program.state), before) << trace;

            auto post = Run_Cgi(program.program,
                                {.Method = "POST", .Query = Form_Body(program.fields), .Body = "", .Env = env},
                                site.Folder.Path);
            EXPECT_EQ(post.Exit_Status, 0) << trace << ", posted";
            EXPECT_FALSE(Contains(post.Headers, "Set-Cookie")) << trace << ", posted";
            EXPECT_EQ(site.Value(program.state), before) << trace << ", posted";
            site.Database.Execute(program.reset);
        }
    }
}

TEST(Foreign_Requests, LinksFromOutsideWorkWithoutASign) {
    Action_Site site;
    site.Database.Execute("UPDATE KIVO_Signup_Config SET Val='0' WHERE Opt='Verify_Member_EMail';"
                          "INSERT INTO KIVO_EMail_Verification (E_Mail,Code,Verified) VALUES ('joe@example.com',4711,0)");
    struct Link {
        const char* what;
        const char* program;
        Fields fields;
        const char* location;
    } links[] = {
        {"the referral link", "kivosignup.cgi", {{"op", "0"}, {"ut", "0"}, {"Referrer", "Alice"}},
         "http://kivo.test/cgi-bin/kivo.cgi?page=Get_EMail_To_Verify&Referrer=Alice"},
        {"the verification link of a mail", "kivosignup.cgi",
         {{"op", "2"}, {"ut", "0"}, {"E_Mail", "joe@example.com"}, {"Referrer", "Alice"}, {"Code", "4711"}},
         "http://kivo.test/cgi-bin/kivo.cgi?page=User_Signup_Form&Referrer=Alice&E_Mail=joe%40example%2Ecom"},
    };
    // Opened as the links they are, and sent by a form alike.
    for (const auto& link : links)
        for (const auto& set : Header_Sets) {
            EXPECT_EQ(site.Post(link.program, link.fields, "", Only(set)).Header("Location"), link.location)
                << link.what << ", " << set.what;
            site.Database.Execute("UPDATE KIVO_EMail_Verification SET Verified=0");
            auto opened = Run_Cgi(link.program, {.Query = Form_Body(link.fields), .Env = Only(set)}, site.Folder.Path);
            EXPECT_EQ(opened.Header("Location"), link.location) << link.what << ", " << set.what << ", opened";
        }
    EXPECT_EQ(site.Value("SELECT Verified FROM KIVO_EMail_Verification"), "1");
}

// The front controller's address as stored by hand, by an older database or a restore: a web
// address or a path on the site is written as it stands; any other value is never written into a
// refusal page's link or a redirect (the program's own place is, as for an unset one), and is never
// read as the site's own origin.
TEST(Foreign_Requests, AFrontAddressOfAnotherKindIsNeverUsed) {
    Action_Site site;
    const std::string alice = Member_Login("Alice", "alice@example.com", "pw1");
    const std::string password = "SELECT Password FROM KIVO_Members WHERE Username='Alice'";
    struct Case {
        std::string stored, written;
    } cases[] = {
        {"http://kivo.test/cgi-bin/kivo.cgi", "http://kivo.test/cgi-bin/kivo.cgi"},
        {"/site/cgi-bin/kivo.cgi", "/site/cgi-bin/kivo.cgi"},
        {"javascript:alert(1)//", "/cgi-bin/kivo.cgi"},
        {"JavaScript:alert(document.cookie)//", "/cgi-bin/kivo.cgi"},
        {"//evil.test/cgi-bin/kivo.cgi", "/cgi-bin/kivo.cgi"},
        {"/\\evil.test/cgi-bin/kivo.cgi", "/cgi-bin/kivo.cgi"},
        {"", "/cgi-bin/kivo.cgi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("[" + c.stored + "]");
        site.Database.Execute("UPDATE KIVO_Default_Config SET Val=" + kivo::Sql_Quote(c.stored) +
                              " WHERE Opt='kivo.cgi_Alias'");
        // The refusal page's way to the form.
        auto refused = site.Post("kivosignup.cgi", {{"op", "5"}, {"ut", "0"}, {"Password", "changed"}}, alice,
                                 {{"HTTP_REFERER", ""}, {"HTTP_SEC_FETCH_SITE", "cross-site"}});
        EXPECT_EQ(refused.Header("Status"), "403 Forbidden");
        EXPECT_TRUE(Contains(refused.Body, "<a id=\"site_form\" href=\"" + kivo::Html_Escape(c.written) +
                                               "?page=Affiliate_Account_Info\">"))
            << refused.Body;
        // The redirects to pages of the front controller: the sign-up's next step, and a refusal.
        EXPECT_EQ(Location_Of(site.Post("kivosignup.cgi", {{"op", "0"}, {"ut", "0"}, {"Referrer", "Bob"}}, "")),
                  c.written + "?page=Get_EMail_To_Verify&Referrer=Bob");
        site.Database.Execute("UPDATE KIVO_Signup_Config SET Val='1' WHERE Opt='Suspend_Advertisers_Signup'");
        EXPECT_EQ(Location_Of(site.Post("kivosignup.cgi", {{"op", "0"}, {"ut", "1"}}, "")),
                  c.written + "?page=Advertiser_Signup_Suspended");
        site.Database.Execute("UPDATE KIVO_Signup_Config SET Val='0' WHERE Opt='Suspend_Advertisers_Signup'");
        // The same-site check: a form from the address's host is foreign, the site's own goes on.
        auto foreign = site.Post("kivosignup.cgi", {{"op", "5"}, {"ut", "0"}, {"Password", "changed"}}, alice,
                                 {{"HTTP_REFERER", ""}, {"HTTP_ORIGIN", "http://evil.test"}});
        EXPECT_EQ(foreign.Header("Status"), "403 Forbidden");
        EXPECT_EQ(site.Value(password), "pw1");
        site.Post("kivosignup.cgi", {{"op", "5"}, {"ut", "0"}, {"Password", "changed"}}, alice,
                  {{"HTTP_REFERER", ""}, {"HTTP_ORIGIN", "http://kivo.test"}});
        EXPECT_EQ(site.Value(password), "changed");
        site.Database.Execute("UPDATE KIVO_Members SET Password='pw1' WHERE Username='Alice'");
    }
}
