// The sign-up's steps that run in parallel and the account pages' actions: one activation pays
// once, one name or address makes one account; the update changes only the logged account,
// the unsubscribe only with the right password.
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "harness.h"
#include "kivo/login_cookies.h"
#include "login_cookie_lines.h"
#include "signup_site.h"

using namespace kivo_test;
using kivo::Account_Side;

namespace {

// Page("User_Not_Logged") is Front followed by "?page=User_Not_Logged". variables is appended as
// given, so it must start with "&".
std::string Page(const std::string& name, const std::string& variables = "") { return Front + "?page=" + name + variables; }

}  // namespace

TEST(Signup_In_Parallel, TwentyClicksOnOneLinkPayOnce) {
    Signup_Site site;
    site.Signup_Setting("Verify_Member_EMail", "1");
    site.Referral_Fixture();
    auto created = site.Post(site.Member_Form("Newbie", "new@example.com", "pw", "&Referrer=Boss"));
    // With verification on, the sign-up sends the visitor to the message page and leaves the
    // account at Status 0 until the code is used.
    ASSERT_EQ(created.Header("Location").rfind("kivomsg.cgi?msg=0&e_mail=new%40example%2Ecom&to=new%40example%2Ecom", 0), 0u)
        << created.Header("Location");
    EXPECT_EQ(site.Database.Value("SELECT Status FROM KIVO_Members WHERE Username='Newbie'"), "0");
    // The clicks use the code the sign-up actually stored.
    std::string code = site.Database.Value("SELECT Code FROM KIVO_EMail_Verification WHERE E_Mail='new@example.com'");

    std::vector<std::future<Cgi_Response>> clicks;
    for (int i = 0; i < 20; ++i)
        clicks.push_back(std::async(std::launch::async, [&] {
            return site.Post("op=2&ut=0&E_Mail=new%40example.com&Referrer=Boss&Code=" + code);
        }));
    int welcomed = 0, finished = 0;
    std::string others;
    for (auto& click : clicks) {
        std::string location = click.get().Header("Location");
        // Only the click that used the code gets redirected to message 1.
        if (location.rfind("kivomsg.cgi?msg=1&", 0) == 0) ++welcomed;
        // The code is spent by the click that used it; a click that raced it sees the account made
        // and gets the finish page, without a welcome or a bonus.
        else if (location == Page("Invalid_EMail_Verification_Code") ||
                 location.rfind(Page("User_Signup_Finish") + "&", 0) == 0)
            ++finished;
        else others += location + "\n";
    }
    EXPECT_EQ(welcomed, 1);
    EXPECT_EQ(finished, 19) << others;
    // Each account holds one payout; twenty credits would show larger sums.
    EXPECT_EQ(site.Database.Query("SELECT Username,Status,Cash FROM KIVO_Members ORDER BY Username"),
              (Rows{{"Boss", "1", "1.25000000"}, {"Newbie", "1", "2.50000000"}}));
    // The spent code's row is gone.
    EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_EMail_Verification"), "0");
}

TEST(Signup_In_Parallel, OneNameOrAddressMakesOneAccount) {
    Signup_Site site;
    site.Signup_Setting("Verify_Member_EMail", "2");
    site.Signup_Setting("Send_Welcome_Mail_To_Member", "0");
    std::vector<std::string> forms;
    // Ten posts share one user name, ten below share one address, and five share one business
    // name; each group may make only one account.
    for (int i = 0; i < 10; ++i) forms.push_back(site.Member_Form("Same", "same" + std::to_string(i) + "@example.com"));
    for (int i = 0; i < 10; ++i) forms.push_back(site.Member_Form("Name" + std::to_string(i), "one@example.com"));
    for (int i = 0; i < 5; ++i) forms.push_back(site.Advertiser_Form("Acme", "acme" + std::to_string(i) + "@example.com"));
    std::vector<std::future<Cgi_Response>> posts;
    // form is copied into each task, so every post keeps its own body.
    for (const auto& form : forms) posts.push_back(std::async(std::launch::async, [&site, form] { return site.Post(form); }));
    for (auto& post : posts) post.get();
    EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Members WHERE Username='Same'"), "1");
    EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Members WHERE E_Mail='one@example.com'"), "1");
    EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Advertisers WHERE Business_Name='Acme'"), "1");
    // Equal counts mean each member got its row in KIVO_Uplines, with none made halfway.
    EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Members"), site.Database.Value("SELECT COUNT(*) FROM KIVO_Uplines"));
    EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Members WHERE Status<>1"), "0");
}

// The gate counts the accounts before the sign-up's lock, and the new account counts them again
// under it: of sixteen sign-ups sent together at a limit of the accounts there are and three
// more, three make their accounts and the others get the limit's page.
TEST(Signup_In_Parallel, TheLimitHoldsForSignupsSentTogether) {
    const struct {
        const char* what;
        const char* limit;
        bool member;
        const char* accounts;
        std::string finish, reached;
    } sides[] = {
        {"members", "Max_Members_Signup", true, "SELECT COUNT(*) FROM KIVO_Members", Page("User_Signup_Finish"),
         Page("Signup_Max_Users_Reached")},
        {"advertisers", "Max_Advertisers_Signup", false, "SELECT COUNT(*) FROM KIVO_Advertisers",
         Page("Advertiser_Signup_Finish"), Page("Signup_Max_Advertisers_Reached")},
    };
    for (const auto& side : sides) {
        SCOPED_TRACE(side.what);
        Signup_Site site;
        site.Finish_Signups_At_Once();
        // Limit 5 minus the four rows inserted below, two on each side, leaves three places on the
        // side under test. Sixteen posts then give 3 made and 13 refused.
        site.Signup_Setting(side.limit, "5");
        // Two accounts there already, one of them not active: the limit counts every status.
        site.Database.Execute("INSERT INTO KIVO_Members (Username,E_Mail,Password,Status) VALUES "
                              "('Old1','old1@example.com','pw',1),('Old2','old2@example.com','pw',0);"
                              "INSERT INTO KIVO_Advertisers (Business_Name,E_Mail,Password,Status) VALUES "
                              "('OldAd1','oldad1@example.com','pw',1),('OldAd2','oldad2@example.com','pw',0)");
        std::vector<std::string> forms;
        for (int i = 0; i < 16; ++i) {
            std::string name = "New" + std::to_string(i), address = name + "@example.com";
            forms.push_back(side.member ? site.Member_Form(name, address) : site.Advertiser_Form(name, address));
        }
        std::vector<std::future<Cgi_Response>> posts;
        for (const auto& form : forms) posts.push_back(std::async(std::launch::async, [&site, form] { return site.Post(form); }));
        int made = 0, refused = 0;
        std::string others;
        for (auto& post : posts) {
            std::string location = post.get().Header("Location");
            // A made account's finish page carries further variables, hence the "&" after the
            // page.
            if (location.rfind(side.finish + "&", 0) == 0) ++made;
            else if (location == side.reached) ++refused;
            else others += location + "\n";
        }
        EXPECT_EQ(made, 3) << others;
        EXPECT_EQ(refused, 13) << others;
        // The count ends exactly at the limit.
        EXPECT_EQ(site.Database.Value(side.accounts), "5");
    }
}

TEST(Account_Update, OnlyTheLoggedAccountAndOnlyWhenEveryFieldPasses) {
    Signup_Site site;
    // Town is required and may repeat across accounts; Phone is optional, may not repeat and holds
    // at most 8 characters. The cases below break each rule in turn.
    site.Database.Execute(
        "ALTER TABLE KIVO_Members ADD Town VARCHAR(32) AFTER Vacation_End, ADD Phone VARCHAR(8) AFTER Vacation_End;"
        "INSERT INTO KIVO_Member_Signup_Info (Name,Requirement,Allow_Doubled) VALUES ('Town',1,1),('Phone',0,0);"
        "INSERT INTO KIVO_Members (Username,E_Mail,Password,Status,Town,Phone) VALUES "
        "('Alice','alice@example.com','old',1,'Oslo','555'),('Bob','bob@example.com','bobpw',1,'Rome','777')");
    // Alice's cookies carry her old password, so they match her row.
    const std::string Alice = Cookie_Header(kivo_test::Login_Cookie_Lines(Account_Side::Member, {"Alice", "alice@example.com", "old"}, ""));
    const Rows Unchanged = {{"Alice", "old", "Oslo", "555"}, {"Bob", "bobpw", "Rome", "777"}};
    struct Case {
        const char* what;
        std::string body;
        std::map<std::string, std::string> env;
        std::string location;  // empty: refused as a request of another site
    } cases[] = {
        {"no login", "op=5&ut=0&Password=new", {}, Page("User_Not_Logged")},
        {"another member named", "op=5&ut=0&Username=Bob&Password=new", {{"HTTP_COOKIE", Alice}}, Page("Affiliate_Account_Info")},
        {"from another site", "op=5&ut=0&Password=new",
         {{"HTTP_COOKIE", Alice}, {"HTTP_ORIGIN", "http://evil.example"}}, ""},
        {"empty password", "op=5&ut=0&Password=&Phone=999", {{"HTTP_COOKIE", Alice}}, Page("Affiliate_Account_Info", "&required_field=Password")},
        {"required field emptied", "op=5&ut=0&Password=new&Town=", {{"HTTP_COOKIE", Alice}},
         Page("Affiliate_Account_Info", "&required_field=Town")},
        {"another's value", "op=5&ut=0&Password=new&Phone=777", {{"HTTP_COOKIE", Alice}},
         Page("Affiliate_Account_Info", "&doubled_field=Phone")},
        {"too long", "op=5&ut=0&Password=new&Phone=123456789", {{"HTTP_COOKIE", Alice}},
         Page("Affiliate_Account_Info", "&bad_field=Phone")},
        {"a line break", "op=5&ut=0&Password=new&Town=Os%0D%0Alo", {{"HTTP_COOKIE", Alice}},
         Page("Affiliate_Account_Info", "&bad_field=Town")},
        {"a tab", "op=5&ut=0&Password=new&Phone=5%0955", {{"HTTP_COOKIE", Alice}},
         Page("Affiliate_Account_Info", "&bad_field=Phone")},
        {"a control byte in the password", "op=5&ut=0&Password=n%01w", {{"HTTP_COOKIE", Alice}},
         Page("Affiliate_Account_Info", "&bad_field=Password")},
    };
    for (const auto& c : cases) {
        // Every refused case must leave both rows as they were.
        auto response = site.Post(c.body, c.env);
        // A request of another site is shown the way to the form; the others go back to a page.
        EXPECT_EQ(response.Headers, c.location.empty() ? "Status: 403 Forbidden\n" + Safety_Lines + "Content-Type: text/html\n"
                                                       : Safety_Lines + "Location: " + c.location + "\n")
            << c.what;
        EXPECT_EQ(site.Database.Query("SELECT Username,Password,Town,Phone FROM KIVO_Members ORDER BY Username"), Unchanged) << c.what;
    }
    // Her own value may stay; an absent field keeps its value; the cookies follow the new password,
    // her browser's device cookie too.
    auto response = site.Post("op=5&ut=0&Username=alice&Password=n%3Bw%25&Phone=555", {{"HTTP_COOKIE", Alice}});
    std::string device;
    // The device line is taken out and checked apart, since only its beginning is fixed.
    EXPECT_EQ(kivo_test::Without_Device_Line(response.Headers, "KIVO_USER_DEVICE", &device),
              kivo_test::Login_Cookie_Lines(Account_Side::Member, {"Alice", "alice@example.com", "n;w%"}, "") +
                  Safety_Lines + "Location: " + Page("Affiliate_Account_Info") + "\n");
    EXPECT_TRUE(device.starts_with("Set-Cookie: KIVO_USER_DEVICE=Alice.")) << device;
    EXPECT_EQ(site.Database.Query("SELECT Username,Password,Town,Phone FROM KIVO_Members ORDER BY Username"),
              (Rows{{"Alice", "n;w%", "Oslo", "555"}, {"Bob", "bobpw", "Rome", "777"}}));
}

TEST(Account_Update, UnsubscribeOnlyWithTheRightPassword) {
    Signup_Site site;
    // Mid's password is p'w, with the quote doubled in SQL. Low has Mid as first upline and Top as
    // second.
    site.Database.Execute(
        "ALTER TABLE KIVO_Uplines ADD Referrer_1 VARCHAR(32) NOT NULL DEFAULT '', ADD Referrer_2 VARCHAR(32) NOT NULL DEFAULT '';"
        "INSERT INTO KIVO_Members (Username,E_Mail,Password,Status,Referrer,Signup_Time) VALUES "
        "('Mid','mid@example.com','p''w',1,'Top','2024-01-02 03:04:05'),('Top','top@example.com','pw',1,'',NULL),"
        "('Low','low@example.com','pw',1,'Mid',NULL);"
        "INSERT INTO KIVO_Uplines VALUES ('Top','',''),('Mid','Top',''),('Low','Mid','Top');"
        "INSERT INTO KIVO_Advertisers (Business_Name,E_Mail,Password,Status,Referrer,Referrer_Type) VALUES "
        "('Ad1','a1@example.com','pw',1,'Mid',0),('Mid','adm@example.com','pw',1,'',0),('Ad2','a2@example.com','pw',1,'Mid',1)");
    // A wrong password, a quote-injection string and an empty password all lead to the
    // wrong_password page.
    for (const char* body : {"op=4&ut=0&Username=Mid&Password=pw", "op=4&ut=0&Username=Mid&Password=p%27w%27%20OR%20%271",
                             "op=4&ut=0&Username=Mid&Password="}) {
        EXPECT_EQ(site.Post(body).Headers, Safety_Lines + "Location: " + Page("Affiliate_Account_Info", "&wrong_password=1") + "\n") << body;
    }
    // Even the right password is refused with 403 when the Referer is another site.
    EXPECT_EQ(site.Post("op=4&ut=0&Username=Mid&Password=p%27w", {{"HTTP_REFERER", "http://evil.example/"}}).Header("Status"),
              "403 Forbidden");
    EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Members"), "3");

    // "mid" in lower case with the right password p'w unsubscribes Mid.
    auto response = site.Post("op=4&ut=0&Username=mid&Password=p%27w");
    EXPECT_EQ(response.Headers, kivo_test::Clear_Login_Cookie_Lines(Account_Side::Member) + Safety_Lines + "Location: " + Page("User_Unsubscribe") + "\n");
    // Mid is gone, and Low, whom Mid referred, has an empty referrer.
    EXPECT_EQ(site.Database.Query("SELECT Username,Referrer FROM KIVO_Members ORDER BY Username"),
              (Rows{{"Low", ""}, {"Top", ""}}));
    // Low's first upline, Mid, is cleared while Top stays as the second.
    EXPECT_EQ(site.Database.Query("SELECT * FROM KIVO_Uplines ORDER BY Username"), (Rows{{"Low", "", "Top"}, {"Top", "", ""}}));
    // Ad1, referred by member Mid (type 0), loses its referrer. Ad2 (type 1) and the advertiser
    // named Mid are untouched.
    EXPECT_EQ(site.Database.Query("SELECT Business_Name,Referrer FROM KIVO_Advertisers ORDER BY Business_Name"),
              (Rows{{"Ad1", ""}, {"Ad2", "Mid"}, {"Mid", ""}}));
    // The deleted member is kept with its address and sign-up time.
    EXPECT_EQ(site.Database.Query("SELECT Username,E_Mail,Signup_Time,Deletion_Type FROM KIVO_Deleted_Users"),
              (Rows{{"Mid", "mid@example.com", "2024-01-02 03:04:05", "0"}}));
}

// Accounts that cannot be read (their table gone midway) are no wrong password and no visitor who
// is not logged in, and the database still answers: the unsubscribe, the update and the inbox
// viewer are refused, change nothing and count no failed password.
TEST(Account_Update, AccountsThatCannotBeReadRefuseTheRequest) {
    struct Case {
        const char* what;
        const char* program;
        const char* table;
        Cgi_Request request;
    };
    const std::string Alice = Cookie_Header(kivo_test::Login_Cookie_Lines(Account_Side::Member, {"Alice", "alice@example.com", "pw"}, ""));
    const std::string Acme = Cookie_Header(kivo_test::Login_Cookie_Lines(Account_Side::Advertiser, {"Acme", "acme@example.com", "pw"}, ""));
    // The same-origin fetch header gets the post past the other-site check. Cookies are optional.
    auto own_form = [](const std::string& body, const std::string& cookies = "") {
        return Cgi_Request{.Method = "POST", .Body = body, .Env = {{"HTTP_SEC_FETCH_SITE", "same-origin"}, {"HTTP_COOKIE", cookies}}};
    };
    const Case cases[] = {
        {"a member's unsubscribe", "kivosignup.cgi", "KIVO_Members", own_form("op=4&ut=0&Username=Alice&Password=pw")},
        {"an advertiser's unsubscribe", "kivosignup.cgi", "KIVO_Advertisers", own_form("op=4&ut=1&Business_Name=Acme&Password=pw")},
        {"a member's update", "kivosignup.cgi", "KIVO_Members", own_form("op=5&ut=0&Password=new", Alice)},
        {"an advertiser's update", "kivosignup.cgi", "KIVO_Advertisers", own_form("op=5&ut=1&Password=new", Acme)},
        {"a member's inbox", "kivomsgbox.cgi", "KIVO_Members", {.Query = "ut=0&tt=1&msg=1", .Env = {{"HTTP_COOKIE", Alice}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Signup_Site site;
        site.Database.Execute(
            "INSERT INTO KIVO_Members (Username,E_Mail,Password,Status) VALUES ('Alice','alice@example.com','pw',1);"
            "INSERT INTO KIVO_Advertisers (Business_Name,E_Mail,Password,Status) VALUES ('Acme','acme@example.com','pw',1);"
            "INSERT INTO KIVO_Mail_Inbox (Number,Name,Time,Body) VALUES (1,'Hello',NOW(),'Hi')");
        // Renaming the table makes the accounts unreadable while the database still answers.
        site.Database.Execute(std::string("RENAME TABLE ") + c.table + " TO Unreadable");
        // Run_Cgi is called directly so each case can pick its program.
        auto response = Run_Cgi(c.program, c.request, site.Folder.Path);
        EXPECT_EQ(response.Header("Location"), "");
        EXPECT_TRUE(Contains(response.Body, "Nothing was changed: please try again in a moment."))
            << response.Raw.substr(0, 2000);
        EXPECT_FALSE(Contains(response.Body, "Can't connect"));
        // No failed password was counted for any account.
        EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Login_Failures WHERE Failures>0"), "0");
        site.Database.Execute(std::string("RENAME TABLE Unreadable TO ") + c.table);
        // After the rename back, CONCAT gives "1pw" only if there is one row and its password is
        // still "pw".
        EXPECT_EQ(site.Database.Value("SELECT CONCAT(COUNT(*),MIN(Password)) FROM " + std::string(c.table)), "1pw");
    }
}
