// The paid visits in headless Chromium through lighttpd: a paid click with its timer, an automatic
// and a manual surf, the advertised pages served cross-origin by a second server; then the
// balances, commissions, log, statistics and counters in the database.
#include <gtest/gtest.h>

#include <fstream>

#include "browser.h"
#include "harness.h"
#include "kivo/login_cookies.h"
#include "web_server.h"

using namespace kivo_test;

namespace {

// Two sites, each with its own database, are started. The second is built as a foreign server and
// serves the advertised pages, so the browser loads every ad from another origin than the site.
// The browser script then walks the member through the visits. Only the database is checked
// afterwards, to see what those visits left behind.
TEST(Visits_Browser, A_Paid_Click_And_Both_Surfs) {
    Test_Database db;
    Web_Server site(db.Name);
    Test_Database ads_db;
    Web_Server ads(ads_db.Name, Web_Server::Kind::Foreign);
    // Each campaign gets its own static page under the ads server's php-temp folder, named after
    // the campaign and showing that name, so each campaign's address leads to a page of its own.
    for (const char* name : {"Shop", "AutoA", "AutoB", "HandC", "HandD"})
        std::ofstream(ads.Root + "/php-temp/" + name + ".php")
            << "<!DOCTYPE html><html><body><h1>" << name << " advertises here</h1></body></html>\n";
    auto ad = [&](const std::string& name) { return "'" + ads.Url("/php-temp/" + name + ".php") + "'"; };
    // The config points the site's alias and address at this server and has members log in by
    // name. Max's level-1 upline is Ann through the added Referrer_1 column, with 10% commission
    // at level 1. Max already has a login session. The click pays 1 and each of the four surf
    // sites pays 0.5, all with a 2-second timer.
    db.Execute(
        "UPDATE KIVO_Default_Config SET Val='" + site.Url("/cgi-bin/kivo.cgi") + "' WHERE Opt='kivo.cgi_Alias';"
        "UPDATE KIVO_Default_Config SET Val='" + site.Url("") + "' WHERE Opt='Site_URL';"
        "UPDATE KIVO_Default_Config SET Val='0' WHERE Opt='User_Login_With_EMail';"
        "ALTER TABLE KIVO_Uplines ADD Referrer_1 VARCHAR(16) NOT NULL DEFAULT '';"
        "INSERT INTO KIVO_Members_Downline (Level,Comission) VALUES (1,10);"
        "INSERT INTO KIVO_Members (Username,E_Mail,Password,Status,Signup_Time) VALUES "
        "('Ann','ann@example.com','pw',1,NOW()),('Max','max@example.com','pw',1,NOW());"
        "INSERT INTO KIVO_Uplines (Username,Referrer_1) VALUES ('Max','Ann');"
        "INSERT INTO KIVO_Users_Login_Sessions (User,Login_Time) VALUES ('Max',NOW());"
        "INSERT INTO KIVO_PTC_Campaigns (Name,URL,Comission,Credit_Upline,Validity_Start,Validity_End,Timer,"
        "Banner_Image_URL,Banner_Image_Width,Banner_Image_Height,Banner_Alt_Text) VALUES ('Shop'," + ad("Shop") +
        ",1,1,NOW()-INTERVAL 1 DAY,NOW()+INTERVAL 1 DAY,2,'" + site.Url("/pages/pics/logo.png") + "',100,30,'Shop');"
        "INSERT INTO KIVO_PTS_Campaigns (Name,URL,Comission,Credit_Upline,Type,Validity_Start,Validity_End,Timer) VALUES "
        "('AutoA'," + ad("AutoA") + ",0.5,1,'Auto',NULL,NULL,2),('AutoB'," + ad("AutoB") + ",0.5,1,'Auto',NULL,NULL,2),"
        "('HandC'," + ad("HandC") + ",0.5,1,'Manual',NULL,NULL,2),('HandD'," + ad("HandD") + ",0.5,1,'Manual',NULL,NULL,2)");

    // The script gets the site's and the ads server's base addresses, the member's name and his
    // password as a login cookie value. It must exit with 0 and print PASS on a line of its own.
    auto run = Run_Browser_Script("visits_road.mjs", {site.Url(""), ads.Url(""), "Max", kivo::Password_Cookie_Value("pw")});
    EXPECT_EQ(run.Exit_Status, 0) << run.Output;
    EXPECT_TRUE(Contains(run.Output, "\nPASS\n")) << run.Output;

    // The click, both automatic sites and the one manual site granted: 1 + 3 x 0.5, and 10% of it.
    EXPECT_EQ(db.Value("SELECT Cash*1e0 FROM KIVO_Members WHERE Username='Max'"), "2.5");
    // Ann gets 10% of Max's 2.5, which is 0.25, through one level-1 credit row per credited visit:
    // 1 click + 3 surfs = 4.
    EXPECT_EQ(db.Value("SELECT Cash*1e0 FROM KIVO_Members WHERE Username='Ann'"), "0.25");
    EXPECT_EQ(db.Value("SELECT COUNT(*) FROM KIVO_Creditings WHERE Credited_User='Ann' AND Level=1"), "4");
    // One click, and 1.1 to pay, which matches the click's 1 plus Ann's 10% of it.
    EXPECT_EQ(db.Value("SELECT CONCAT(Clicks,' ',Amount_To_Pay*1e0) FROM KIVO_PTC_Campaigns"), "1 1.1");
    // GROUP_CONCAT joins PTC and User with no separator, so the single row of Shop and Max reads
    // "ShopMax"; a second row would add a comma and another pair.
    EXPECT_EQ(db.Value("SELECT GROUP_CONCAT(PTC,User) FROM KIVO_PTC_Stats"), "ShopMax");
    EXPECT_EQ(db.Value("SELECT GROUP_CONCAT(Name,Visits ORDER BY Name) FROM KIVO_PTS_Campaigns WHERE Type='Auto'"),
              "AutoA1,AutoB1");
    EXPECT_EQ(db.Value("SELECT SUM(Visits) FROM KIVO_PTS_Campaigns WHERE Type='Manual'"), "1");
    // The three credited surf sites, two automatic and one manual; the click is logged in
    // KIVO_PTC_Stats instead.
    EXPECT_EQ(db.Value("SELECT COUNT(*) FROM KIVO_PTS_Stats WHERE User='Max'"), "3");
    // The expression is 1 only when both the last click and the last surf time were set by the
    // visits.
    EXPECT_EQ(db.Value("SELECT Last_Click IS NOT NULL AND Last_Surf IS NOT NULL FROM KIVO_Members WHERE Username='Max'"),
              "1");
}

}  // namespace
