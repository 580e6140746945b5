// The site's own member and advertiser pages as lighttpd serves them, for a member and an
// advertiser logged in by their cookies, for the other side, and for a visitor.
#include <gtest/gtest.h>

#include <regex>

#include "harness.h"
#include "member_data.h"
#include "web_server.h"

using namespace kivo_test;

namespace {

struct Page_Case {
    std::string page;
    std::vector<std::string> shown;  // parts of the page as the logged account sees it
};

// No marker of the member's, the advertiser's or the site counts' families is left in a page.
const std::regex Unexpanded("<!--\\^(USER_(?!AVAILABLE_PTCS)|ADVERTISER_|LOGGED_|TOTAL_|ONLINE_)", std::regex::icase);

}  // namespace

TEST(Member_Pages, AsMembersAdvertisersAndVisitorsSeeThem) {
    Test_Database database;
    Add_Member_Data(database);
    Add_Inbox_Mails(database);
    Web_Server site(database.Name);
    const std::string member = "Cookie: " + Member_Cookies("Alice", "pw1") + "\r\n";
    const std::string advertiser = "Cookie: " + Advertiser_Cookies("Acme", "pw7") + "\r\n";
    const std::string user_not_logged = Read_File(Build_Dir() + "/templates/User_Not_Logged.html");
    const std::string advertiser_not_logged = Read_File(Build_Dir() + "/templates/Advertiser_Not_Logged.html");
    ASSERT_FALSE(user_not_logged.empty());

    Page_Case member_pages[] = {
        {"Member_Area",
         {"Welcome back, <b>Alice</b>", "<tr><th>Cash</th><td>$ 12.50</td></tr>",
          "<tr><th>Status</th><td>active</td></tr>", "Server time: "}},
        {"Affiliate_Account_Info",
         {"<tr><th>E-mail address</th><td>alice@example.com</td></tr>",
          "<tr><th>Referred by</th><td>Bob</td></tr>", "name=\"Username\" value=\"Alice\""}},
        {"Member_Earnings",
         {"<tr><th>Cash credited in all</th><td>$ 4.50</td></tr>",
          // Level 0 sums every credit and debit of his own, the site's by hand (the 2 taken) too.
          "<tr><td>Your own: paid clicks, reads and visits, ads on your site, and the site's credits and debits to "
          "you</td><td>-2.00</td><td>0.00</td><td>3.00</td><td>10.00</td>",
          "<tr><td>Referrals of level 1</td><td>1.50</td><td>0</td><td>1.50</td><td>0</td>",
          "   Points1\n"}},
        {"Member_Referrals",
         {"http://kivo.test/cgi-bin/kivosignup.cgi?op=0&ut=0&Referrer=Alice</pre>",
          "You were referred by: <b>Bob</b>", "<tr><td>1 (your own referrals)</td><td>2</td></tr>",
          "<p class=\"names\">Dave<br>Carol<br></p>", "<div class=\"names\">\nDelta<br>Gamma<br></div>"}},
        {"Member_Payouts", {"<tr><th>Your cash</th><td>$ 12.50</td></tr>", "<td>\n2026-01-10\n  </td>"}},
        {"Member_Inbox", {"<td id=\"1_SUBJECT\">For you</td>", "<td id=\"2_READ\">1</td>"}},
    };
    Page_Case advertiser_pages[] = {
        {"Advertiser_Area",
         {"Welcome, <b>Acme</b>", "<tr><th>Paid purchases in all</th><td>$ 22.00</td></tr>",
          "/cgi-bin/kivosignup.cgi?op=0&ut=1&Referrer=Acme&Referrer_Type=1</pre>", "<p class=\"names\">Beta<br>\n</p>"}},
        {"Advertiser_Account_Info", {"<tr><th>E-mail address</th><td>acme@example.com</td></tr>"}},
        {"Advertiser_Campaigns", {"<td>\nBanner1\n</td>", "<td>\nincative\n</td>", "<td>\nSurf1\n</td>"}},
        {"Advertiser_Purchases", {"<td>\nBanner pack\n</td>", "Paid orders in all: $ 22.00"}},
        {"Advertiser_Inbox", {"<td id=\"1_SUBJECT\">All advertisers</td>"}},
    };

    struct Side {
        const char* what;
        const Page_Case* pages;
        std::size_t count;
        const std::string& own_cookies;
        const std::string& other_cookies;
        const std::string& refusal;
    } sides[] = {
        {"member", member_pages, std::size(member_pages), member, advertiser, user_not_logged},
        {"advertiser", advertiser_pages, std::size(advertiser_pages), advertiser, member, advertiser_not_logged},
    };
    for (const auto& side : sides) {
        for (std::size_t i = 0; i < side.count; ++i) {
            const Page_Case& c = side.pages[i];
            std::string path = "/cgi-bin/kivo.cgi?page=" + c.page;
            auto logged = Http_Get(site.Port, path, side.own_cookies);
            EXPECT_EQ(logged.Status, 200) << c.page;
            for (const auto& part : c.shown) EXPECT_TRUE(Contains(logged.Body, part)) << c.page << ": " << part;
            std::smatch left;
            EXPECT_FALSE(std::regex_search(logged.Body, left, Unexpanded)) << c.page << ": " << left.str();
            // A visitor, and the other side's account, get the refusal page as it is stored.
            EXPECT_EQ(Http_Get(site.Port, path).Body, side.refusal) << c.page;
            EXPECT_EQ(Http_Get(site.Port, path, side.other_cookies).Body, side.refusal) << side.what << ": " << c.page;
        }
    }

    // Balances keep every decimal they hold past the cent, without the zeros that follow.
    struct Balance_Case {
        const char* stored;  // statement that sets the balances
        std::string page;
        const std::string& cookies;
        std::vector<std::string> shown;
    } balances[] = {
        {"UPDATE KIVO_Members SET Cash=0.001234,Points=3 WHERE Username='Alice'", "Member_Area", member,
         {"<tr><th>Cash</th><td>$ 0.001234</td></tr>", "<tr><th>Points</th><td>3.00</td></tr>"}},
        {"UPDATE KIVO_Members SET Cash=2.5,Points=0.05 WHERE Username='Alice'", "Member_Earnings", member,
         {"<tr><th>Cash balance</th><td>$ 2.50</td></tr>", "<tr><th>Points balance</th><td>0.05</td></tr>"}},
        {"UPDATE KIVO_Members SET Cash=12345678.12345678 WHERE Username='Alice'", "Member_Payouts", member,
         {"<tr><th>Your cash</th><td>$ 12345678.12345678</td></tr>"}},
        {"UPDATE KIVO_Advertisers SET Cash=0.0005 WHERE Business_Name='Acme'", "Advertiser_Area", advertiser,
         {"<tr><th>Account balance</th><td>$ 0.0005</td></tr>"}},
    };
    for (const auto& c : balances) {
        database.Execute(c.stored);
        auto shown = Http_Get(site.Port, "/cgi-bin/kivo.cgi?page=" + c.page, c.cookies);
        for (const auto& part : c.shown) EXPECT_TRUE(Contains(shown.Body, part)) << c.page << ": " << part;
    }

    // The home page's counts, for a visitor and for a member.
    for (const std::string& cookies : {std::string(), member}) {
        auto home = Http_Get(site.Port, "/cgi-bin/kivo.cgi?page=Home", cookies);
        EXPECT_TRUE(Contains(home.Body, "<tr><th>Members logged in</th><td>1</td></tr>")) << home.Body;
        EXPECT_TRUE(Contains(home.Body, "<tr><th>Advertisers logged in</th><td>1</td></tr>"));
    }
}

// Each login page, and the page of a failed login, leads by "Forgot your password?" to its own
// side's recovery page, whose form asks kivomsg.cgi for that side's login details mail.
TEST(Member_Pages, LoginPagesLeadToTheirOwnRecoveryForm) {
    Test_Database database;
    Web_Server site(database.Name);
    struct Case {
        const char* login;
        const char* recovery;
        const char* other_recovery;
        const char* msg;
        const char* user_type;
    } cases[] = {
        {"Member_Login", "Member_Login_Recovery", "Advertiser_Login_Recovery", "3", "0"},
        {"User_Cant_Login", "Member_Login_Recovery", "Advertiser_Login_Recovery", "3", "0"},
        {"Advertiser_Login", "Advertiser_Login_Recovery", "Member_Login_Recovery", "4", "1"},
        {"Advertiser_Cant_Login", "Advertiser_Login_Recovery", "Member_Login_Recovery", "4", "1"},
    };
    const std::regex recovery_form("<form [^>]*method=\"post\" action=\"/cgi-bin/kivomsg\\.cgi\">([\\s\\S]*?)</form>");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login);
        auto login = Http_Get(site.Port, std::string("/cgi-bin/kivo.cgi?page=") + c.login);
        EXPECT_EQ(login.Status, 200);
        EXPECT_TRUE(Contains(login.Body, std::string("<a href=\"/cgi-bin/kivo.cgi?page=") + c.recovery +
                                             "\">Forgot your password?</a>"));
        EXPECT_FALSE(Contains(login.Body, std::string("page=") + c.other_recovery));

        auto recovery = Http_Get(site.Port, std::string("/cgi-bin/kivo.cgi?page=") + c.recovery);
        EXPECT_EQ(recovery.Status, 200);
        std::smatch form;
        ASSERT_TRUE(std::regex_search(recovery.Body, form, recovery_form)) << recovery.Body;
        const std::string fields = form[1].str();
        EXPECT_TRUE(Contains(fields, std::string("<input type=\"hidden\" name=\"msg\" value=\"") + c.msg + "\">"));
        EXPECT_TRUE(Contains(fields, std::string("<input type=\"hidden\" name=\"user_type\" value=\"") + c.user_type + "\">"));
        EXPECT_TRUE(Contains(fields, "name=\"to\""));
        EXPECT_TRUE(Contains(fields, "/cgi-bin/kivo.cgi?page=Login_Recovery_Sent\">"));
        EXPECT_EQ(std::distance(std::sregex_iterator(recovery.Body.begin(), recovery.Body.end(), recovery_form),
                                std::sregex_iterator()),
                  1);
    }
}

// The page a recovery request ends on promises no mail: the mail goes out only to an account's
// address, and not once that address has had its few mails of the quarter of an hour.
TEST(Member_Pages, TheRecoverySentPageSaysWhenTheMailGoesOut) {
    Test_Database database;
    Web_Server site(database.Name);
    auto sent = Http_Get(site.Port, "/cgi-bin/kivo.cgi?page=Login_Recovery_Sent");
    EXPECT_EQ(sent.Status, 200);
    EXPECT_TRUE(Contains(sent.Body, "<p>If the address you gave belongs to an account, we mail its login details to it.</p>"));
    EXPECT_TRUE(Contains(sent.Body, "We send one address at most three mails in 15 minutes, the mails of a sign-up included"));
    EXPECT_FALSE(Contains(sent.Body, "on its way"));
}
