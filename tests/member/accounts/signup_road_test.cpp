// The sign-up roads as a visitor walks them through the web server, with the site's mails
// delivered to a real SMTP server: each road's pages, each mail as it arrived (headers, body,
// placeholders, the link followed) and the rows left.
#include <gtest/gtest.h>

#include <regex>

#include "harness.h"
#include "kivo/text.h"
#include "mail_server.h"
#include "web_server.h"

using namespace kivo_test;

namespace {

struct Road_Site {
    Test_Database Database;
    // Server is declared after Database because its initializer reads Database.Name, and members
    // are built in declaration order.
    Web_Server Server{Database.Name};
    Mail_Server Mail;

    Road_Site() {
        Database.Execute("UPDATE KIVO_Default_Config SET Val='" + Server.Url("") + "' WHERE Opt='Site_URL';"
                         "UPDATE KIVO_Default_Config SET Val='" + Server.Url("/cgi-bin/kivo.cgi") + "' WHERE Opt='kivo.cgi_Alias';"
                         "UPDATE KIVO_Default_Config SET Val='" + Mail.Sendmail + "' WHERE Opt='Sendmail_Path';"
                         "UPDATE KIVO_Default_Config SET Val='boss@example.com' WHERE Opt='Administrator_EMail';"
                         "INSERT INTO KIVO_Members (Username,E_Mail,Password,Status) VALUES ('Boss','boss@example.com','pw',1);"
                         "INSERT INTO KIVO_Advertisers (Business_Name,E_Mail,Password,Status) VALUES ('Acme','acme@example.com','pw',1)");
    }

    // Follows the redirects from the address to the page they end on; gives that page's name
    // (or the last address when it is no page of the front controller) and its body.
    std::string Walk(std::string path, const std::string& body, std::string& page_body) const {
        // A body is a form of the site's pages, posted as the browser posts it.
        Http_Response response = body.empty() ? Http_Get(Server.Port, path)
                                              : Http_Post(Server.Port, path, body, "Sec-Fetch-Site: same-origin\r\n");
        // At most ten redirects are followed; after that the last response is judged as it stands.
        for (int hops = 0; response.Status == 302 && hops < 10; ++hops) {
            std::string location = response.Headers.at("location");
            std::string own = Server.Url("");
            // An address on this server loses its base, one starting with a slash is used as is,
            // and one without a scheme is taken as relative to cgi-bin, so "kivo.cgi?page=X"
            // becomes "/cgi-bin/kivo.cgi?page=X"; any other address is returned without being
            // fetched.
            if (location.rfind(own, 0) == 0) path = location.substr(own.size());
            else if (location.rfind("/", 0) == 0) path = location;
            else if (location.find("://") == std::string::npos) path = "/cgi-bin/" + location;
            else return location;
            response = Http_Get(Server.Port, path);
        }
        page_body = response.Body;
        std::smatch page;
        // Only a 200 page with a page parameter gives a bare name, such as "User_Signup_Form";
        // anything else gives something like "/cgi-bin/kivosignup.cgi (500)", so a failed
        // comparison shows where the road ended.
        if (response.Status == 200 && std::regex_search(path, page, std::regex("page=([A-Za-z_]+)"))) return page[1];
        return path + " (" + std::to_string(response.Status) + ")";
    }

    std::string Image_Code() const {
        // The counter is static, so it is shared by every Road_Site and both tests, and an ID is
        // never reused within the run.
        static int next = 500;
        ++next;
        // The stored code is the ID followed by a 9: the first call stores ID 501 with code 5019
        // and returns the fields that solve it.
        Database.Execute("INSERT INTO KIVO_Turing_Number_Sessions VALUES (" + std::to_string(next) + ",'" + std::to_string(next) +
                         "9',600,NOW())");
        return "&TURING_NUMBER_SESSION_ID=" + std::to_string(next) + "&TURING_NUMBER=" + std::to_string(next) + "9";
    }

    // The link that the newest mail carries back to the sign-up, as a path of this server.
    std::string Mailed_Link() const {
        auto mails = Mail.Mails();
        // With no mail, or no href in the newest one, the link is empty.
        if (mails.empty()) return {};
        std::smatch link;
        if (!std::regex_search(mails.back().Body, link, std::regex("href=\"([^\"]+)\""))) return {};
        // The body is HTML, so the &amp; separators are turned back into & before the address is
        // used.
        std::string address = std::regex_replace(link[1].str(), std::regex("&amp;"), "&");
        // The base is cut by its length, so the link is taken to start with this server's address.
        return address.substr(Server.Url("").size());
    }
};

}  // namespace

TEST(Signup_Road, EveryRoadThroughTheWebServerWithItsMails) {
    struct Sent {
        std::string to;
        std::string subject;
        std::string body_part;
    };
    // Kind goes to ut (0 member, 1 advertiser), mode to Verify_Member_EMail, inform to every
    // Inform_About_New_ option, and the mails are expected in the order listed.
    struct Road {
        const char* what;
        const char* kind;
        const char* mode;
        const char* inform;
        std::vector<Sent> mails;
    } roads[] = {
        {"member, verified before the form", "0", "0", "0",
         {{"new@example.com", "Please confirm your e-mail address", "/cgi-bin/kivosignup.cgi?op=2&amp;ut=0&amp;E_Mail=new%40example%2Ecom&amp;Referrer=Boss&amp;Code="},
          {"new@example.com", "Welcome to Kivoforge", "<p>Hello New&lt;b&gt;,</p>"}}},
        {"member, verified after the form, administrator told", "0", "1", "1",
         {{"new@example.com", "Please confirm your e-mail address", "&amp;Code="},
          {"boss@example.com", "New member signed up", "User name: <b>New&lt;b&gt;</b><br>\nE-mail: new@example.com<br>\nReferrer: Boss"},
          {"new@example.com", "Welcome to Kivoforge", "user name <b>New&lt;b&gt;</b>"}}},
        {"member, never verified", "0", "2", "0", {{"new@example.com", "Welcome to Kivoforge", "We will write to you at new@example.com."}}},
        {"advertiser, administrator told", "1", "0", "1",
         {{"boss@example.com", "New advertiser signed up", "Business name: <b>New&lt;b&gt;</b>"},
          {"new@example.com", "Welcome to Kivoforge, advertiser", "<p>Hello New&lt;b&gt;,</p>"}}},
    };
    for (const auto& road : roads) {
        // Each road gets a fresh database, web server and mail server, so no mails or rows carry
        // over between roads.
        Road_Site site;
        bool member = std::string(road.kind) == "0";
        site.Database.Execute(std::string("UPDATE KIVO_Signup_Config SET Val='") + road.mode + "' WHERE Opt='Verify_Member_EMail';"
                              "UPDATE KIVO_Signup_Config SET Val='" + road.inform + "' WHERE Opt LIKE 'Inform_About_New_%'");
        // A member is referred by the member Boss, and an advertiser by Acme with Referrer_Type=1.
        std::string body, referral = member ? "&Referrer=Boss" : "&Referrer=Acme&Referrer_Type=1";
        std::string page = site.Walk(std::string("/cgi-bin/kivosignup.cgi?op=0&ut=") + road.kind + referral, "", body);
        // Only when verification comes before the form does the first page ask for the address;
        // the mailed link then leads on to the form.
        if (page == "Get_EMail_To_Verify") {
            EXPECT_EQ(site.Walk("/cgi-bin/kivosignup.cgi", "op=1&ut=0&E_Mail=new%40example.com&Referrer=Boss", body),
                      "EMail_Verification_Code_Sent") << road.what;
            page = site.Walk(site.Mailed_Link(), "", body);
        }
        // The remaining steps need the form, so the road stops here if it is not reached.
        ASSERT_EQ(page, member ? "User_Signup_Form" : "Advertiser_Signup_Form") << road.what;
        // The name New<b> and the password p;w are sent URL-encoded, so the checks below see both
        // the escaped name in the mails and the raw values in the rows.
        std::string form = std::string("op=3&ut=") + road.kind + (member ? "&Username=" : "&Business_Name=") +
                           "New%3Cb%3E&E_Mail=new%40example.com&Password=p%3Bw" + referral;
        std::string image_code = site.Image_Code();
        form += image_code;
        page = site.Walk("/cgi-bin/kivosignup.cgi", form, body);
        // When verification comes after the form, the member is stored with Status 0 until the
        // mailed link is followed.
        if (page == "EMail_Verification_Code_Sent") {
            EXPECT_EQ(site.Database.Value("SELECT Status FROM KIVO_Members WHERE Username='New<b>'"), "0") << road.what;
            page = site.Walk(site.Mailed_Link(), "", body);
        }
        EXPECT_EQ(page, member ? "User_Signup_Finish" : "Advertiser_Signup_Finish") << road.what;

        auto mails = site.Mail.Mails();
        // Stopping on a count mismatch keeps the index below within road.mails.
        ASSERT_EQ(mails.size(), road.mails.size()) << road.what;
        for (std::size_t i = 0; i < mails.size(); ++i) {
            EXPECT_EQ(mails[i].Header("To"), road.mails[i].to) << road.what << " " << i;
            EXPECT_EQ(mails[i].Header("X-RcptTo"), road.mails[i].to) << road.what << " " << i;
            EXPECT_EQ(mails[i].Header("From"), "webmaster@example.com") << road.what << " " << i;
            EXPECT_EQ(mails[i].Header("Subject"), road.mails[i].subject) << road.what << " " << i;
            EXPECT_EQ(mails[i].Header("Content-Type"), "text/html;charset=ISO-8859-1") << road.what << " " << i;
            EXPECT_TRUE(Contains(mails[i].Body, road.mails[i].body_part)) << road.what << " " << i << "\n" << mails[i].Body;
        }
        // Each mail sent leaves one row in KIVO_Mailing_Stats.
        EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Mailing_Stats"), std::to_string(road.mails.size())) << road.what;
        if (member) {
            EXPECT_EQ(site.Database.Query("SELECT Username,E_Mail,Password,Referrer,Status FROM KIVO_Members WHERE Username<>'Boss'"),
                      (Rows{{"New<b>", "new@example.com", "p;w", "Boss", "1"}})) << road.what;
            // No verification row is left once the sign-up has finished.
            EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_EMail_Verification"), "0") << road.what;
        } else {
            EXPECT_EQ(site.Database.Query("SELECT Business_Name,Referrer,Referrer_Type,Status FROM KIVO_Advertisers WHERE Business_Name<>'Acme'"),
                      (Rows{{"New<b>", "Acme", "1", "1"}})) << road.what;
        }
        // The solved image code is spent.
        std::string session = image_code.substr(image_code.find('=') + 1, image_code.find('&', 1) - image_code.find('=') - 1);
        // The ID is cut from "&TURING_NUMBER_SESSION_ID=501&TURING_NUMBER=5019" between the first
        // '=' and the second '&', which gives 501; that session row must be gone.
        EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Turing_Number_Sessions WHERE ID=" + session), "0") << road.what;
    }
}

// Right after a sign-up of which the administrator is told, the member asks for his login details:
// the mail arrives, for the notice to the administrator took none of his mails. A further mail
// within the quarter of an hour would be his fourth: none goes, and the page says when one can.
TEST(Signup_Road, ALoginRecoveryRightAfterTheSignUp) {
    Road_Site site;
    // Verification comes after the form, and the administrator is told, so the sign-up sends three
    // mails: two to the member and one to Boss.
    site.Database.Execute("UPDATE KIVO_Signup_Config SET Val='1' WHERE Opt='Verify_Member_EMail';"
                          "UPDATE KIVO_Signup_Config SET Val='1' WHERE Opt LIKE 'Inform_About_New_%'");
    std::string body;
    ASSERT_EQ(site.Walk("/cgi-bin/kivosignup.cgi?op=0&ut=0&Referrer=Boss", "", body), "User_Signup_Form");
    std::string form = "op=3&ut=0&Username=New&E_Mail=new%40example.com&Password=pw&Referrer=Boss" + site.Image_Code();
    ASSERT_EQ(site.Walk("/cgi-bin/kivosignup.cgi", form, body), "EMail_Verification_Code_Sent");
    ASSERT_EQ(site.Walk(site.Mailed_Link(), "", body), "User_Signup_Finish");
    ASSERT_EQ(site.Mail.Wait_For(3).size(), 3u) << "the verification, the notice and the welcome";

    // The recovery request is posted to kivomsg.cgi with the member's address and, URL-encoded,
    // the page to redirect to once the request is handled.
    const std::string recovery = "msg=3&user_type=0&text_type=HTML&to=new%40example.com&url=" +
                                 kivo::Url_Encode(site.Server.Url("/cgi-bin/kivo.cgi?page=Login_Recovery_Sent"));
    EXPECT_EQ(site.Walk("/cgi-bin/kivomsg.cgi", recovery, body), "Login_Recovery_Sent");
    // The first request within the window is sent, so its page has no wait notice.
    EXPECT_FALSE(Contains(body, "class=\"wait\""));
    auto mails = site.Mail.Wait_For(4);
    ASSERT_EQ(mails.size(), 4u);
    EXPECT_EQ(mails[3].Header("To"), "new@example.com");
    EXPECT_EQ(mails[3].Header("Subject"), "Your Kivoforge login details");
    EXPECT_TRUE(Contains(mails[3].Body, "<b>New</b>")) << mails[3].Body;

    // The same request again still ends on Login_Recovery_Sent, but now the page carries the wait
    // notice.
    EXPECT_EQ(site.Walk("/cgi-bin/kivomsg.cgi", recovery, body), "Login_Recovery_Sent");
    EXPECT_TRUE(Contains(body, "<p class=\"wait\">No mail went out this time: that address, or the address you asked "
                               "from, has had its mails for now. A mail can go again in 15 minutes.</p>"))
        << body;
    // A fifth mail is waited for up to one second, and the count must stay at four.
    EXPECT_EQ(site.Mail.Wait_For(5, std::chrono::milliseconds(1000)).size(), 4u);
}
