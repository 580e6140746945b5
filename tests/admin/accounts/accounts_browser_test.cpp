/*
 * Drives a browser script through account work on both sides, then checks it printed PASS and that
 * one deleted member and the named advertiser were recorded.
 */
#include <gtest/gtest.h>

#include "browser.h"
#include "harness.h"
#include "web_server.h"

using namespace kivo_test;

TEST(AccountsBrowserRoad, MembersAndAdvertisersAddEditCreditReportAndDelete) {
    Test_Database db;
    Web_Server site(db.Name);
    auto run = Run_Browser_Script("accounts_road.mjs", {site.Url(""), Admin_User, Admin_Password});
    EXPECT_EQ(run.Exit_Status, 0) << run.Output;
    EXPECT_TRUE(Contains(run.Output, "\nPASS\n")) << run.Output;
    EXPECT_EQ(db.Value("SELECT COUNT(*) FROM KIVO_Deleted_Users"), "1");
    EXPECT_EQ(db.Value("SELECT Business_Name FROM KIVO_Deleted_Advertisers"), "Road & Daughters");
}
