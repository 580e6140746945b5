// A new member in headless Chromium: the verification mail, the sign-up form with its image
// code, the login and the logout, through the web server and a real mail server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "browser.h"
#include "harness.h"
#include "mail_server.h"
#include "web_server.h"

using namespace kivo_test;
namespace fs = std::filesystem;

namespace {
// The site's addresses name the web server, and its mails go to the mail server.
void Serve(const Test_Database& db, const Web_Server& site, const Mail_Server& mail) {
    db.Execute("UPDATE KIVO_Default_Config SET Val='" + site.Url("") + "' WHERE Opt='Site_URL';"
               "UPDATE KIVO_Default_Config SET Val='" + site.Url("/cgi-bin/kivo.cgi") + "' WHERE Opt='kivo.cgi_Alias';"
               "UPDATE KIVO_Default_Config SET Val='" + mail.Sendmail + "' WHERE Opt='Sendmail_Path'");
}
}  // namespace

TEST(Signup_Browser, JoinOpenTheMailedLinkSignUpLogInAndOut) {
    Test_Database db;
    Web_Server site(db.Name);
    Mail_Server mail;
    Serve(db, site, mail);
    db.Execute("UPDATE KIVO_Signup_Config SET Val='0' WHERE Opt='Verify_Member_EMail'");
    std::string codes = mail.Folder + "/codes";
    fs::create_directory(codes);

    auto road = std::async(std::launch::async, [&] {
        return Run_Browser_Script("signup_road.mjs", {site.Url(""), mail.Maildir, codes});
    });
    // The image code is a picture: the test reads what the page stored and hands it over.
    while (road.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        for (const auto& row : db.Query("SELECT ID,Code FROM KIVO_Turing_Number_Sessions"))
            if (!fs::exists(codes + "/" + row[0])) std::ofstream(codes + "/" + row[0]) << row[1];
    auto run = road.get();
    EXPECT_EQ(run.Exit_Status, 0) << run.Output;
    EXPECT_EQ(db.Query("SELECT Username,E_Mail,Password,Status FROM KIVO_Members"),
              (Rows{{"Joe", "joe@example.com", "j;o%e= \xE9", "1"}}));
    EXPECT_EQ(db.Value("SELECT COUNT(*) FROM KIVO_Users_Login_Sessions WHERE User='Joe' AND Logout_Time IS NOT NULL"), "1");
    EXPECT_EQ(mail.Mails().size(), 2u);
}

// A member or an advertiser who forgot his password asks from the login page or from the page of
// a failed login, gets the mail and logs in with it.
TEST(Recovery_Browser, AskGetTheMailAndLogIn) {
    struct Case {
        const char* side;
        const char* start;
        const char* address;
        const char* sessions;  // his sessions afterwards
    } cases[] = {
        {"member", "login", "max@example.com", "SELECT COUNT(*) FROM KIVO_Users_Login_Sessions WHERE User='Max'"},
        {"advertiser", "failed", "ads@example.com",
         "SELECT COUNT(*) FROM KIVO_Advertisers_Login_Sessions WHERE Advertiser='Ad-Co'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        Test_Database db;
        Web_Server site(db.Name);
        Mail_Server mail;
        Serve(db, site, mail);
        db.Execute("INSERT INTO KIVO_Members (Username,E_Mail,Password,Status) VALUES "
                   "('Max','max@example.com','m<a&x> \"1\"',1),('Other','other@example.com','pw',1);"
                   "INSERT INTO KIVO_Advertisers (Business_Name,E_Mail,Password,Status) VALUES "
                   "('Ad-Co','ads@example.com','a<d>''s',1),('Else','else@example.com','pw',1)");
        auto run = Run_Browser_Script("recovery_road.mjs", {site.Url(""), mail.Maildir, c.address, c.side, c.start});
        EXPECT_EQ(run.Exit_Status, 0) << run.Output;
        EXPECT_TRUE(Contains(run.Output, "\nPASS\n")) << run.Output;
        EXPECT_EQ(mail.Mails().size(), 1u);
        EXPECT_EQ(db.Value(c.sessions), "1");
    }
}
