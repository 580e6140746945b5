#include <gtest/gtest.h>

#include <filesystem>

#include "browser.h"
#include "harness.h"
#include "web_server.h"

using namespace kivo_test;

TEST(AdminBrowserRoad, LoginMenuDatabasePageLogoutAndTimeOutInABrowser) {
    Test_Database db;
    Web_Server site(db.Name);
    auto run = Run_Browser_Script("admin_road.mjs", {site.Url(""), Admin_User, Admin_Password, "road.sql"});
    EXPECT_EQ(run.Exit_Status, 0) << run.Output;
    EXPECT_TRUE(Contains(run.Output, "\nPASS\n")) << run.Output;
    // The road's backup lies beside the programs, where the web server serves nothing.
    EXPECT_TRUE(std::filesystem::exists(site.Root + "/backup/road.sql"));
    EXPECT_EQ(Http_Get(site.Port, "/backup/road.sql").Status, 404);
    EXPECT_EQ(Http_Get(site.Port, "/pages/../backup/road.sql").Status, 404);
    EXPECT_EQ(Http_Get(site.Port, "/cgi-bin/../backup/road.sql").Status, 404);
}
