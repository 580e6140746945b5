// The campaign pages in a browser, served by lighttpd: the administrator's road from the menu, and
// the public page showing the rotator he stored.
#include <gtest/gtest.h>

#include <filesystem>

#include "browser.h"
#include "harness.h"
#include "kivo/scramble.h"
#include "kivo/text.h"
#include "web_server.h"

using namespace kivo_test;

TEST(CampaignBrowserRoad, AddEditStatisticsDeleteAndARotatorThePublicSiteShows) {
    Test_Database db;
    Web_Server site(db.Name);
    db.Execute("INSERT INTO KIVO_Members (Username,E_Mail,Password,Status) VALUES ('Mia','mia@example.com','pw',1)");
    std::string file = Write_Page_File(
        site.Cgi_Bin(), "rotator.html",
        "<!--^KIVO_HTML^-->\n<html><body><div><!--^SHOW_ROTATING_CONTENT(Side,html)^--></div></body></html>\n");
    db.Execute("INSERT INTO KIVO_Pages_Locations (Name, Location) VALUES ('Road_Rotator','" + file + "')");
    // Pictures of the list and the form, kept in the build folder for a look.
    std::string screens = Build_Dir() + "/screenshots";
    std::filesystem::create_directories(screens);
    auto run = Run_Browser_Script("campaign_road.mjs", {site.Url(""), Admin_User, Admin_Password,
                                                        kivo::Url_Encode(kivo::Scramble("pw", 0, 1)), screens});
    EXPECT_EQ(run.Exit_Status, 0) << run.Output;
    EXPECT_TRUE(Contains(run.Output, "\nPASS\n")) << run.Output;
    EXPECT_EQ(db.Value("SELECT COUNT(*) FROM KIVO_RC_Stats WHERE RC='Side' AND Target_User='Mia'"), "1");
    EXPECT_TRUE(std::filesystem::exists(screens + "/campaign-form.png"));
}
