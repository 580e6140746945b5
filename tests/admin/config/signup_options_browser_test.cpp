// The sign-up options page in a browser: each form comes back at its own section.
#include <gtest/gtest.h>

#include "browser.h"
#include "harness.h"
#include "web_server.h"

using namespace kivo_test;

TEST(SignupOptionsBrowser, FormsComeBackAtTheirSectionWithTheStoredStateAndTheirOwnMessage) {
    Test_Database db;
    // The home page applies the address rule, so that the road sees the block list obeyed.
    kivo_test::Execute(db.Name, "UPDATE KIVO_Pages_Locations SET IP_Blocking=1 WHERE Name='Home'");
    Web_Server site(db.Name);
    auto run = Run_Browser_Script("signup_options_road.mjs", {site.Url(""), Admin_User, Admin_Password});
    EXPECT_EQ(run.Exit_Status, 0) << run.Output;
    EXPECT_TRUE(Contains(run.Output, "\nPASS\n")) << run.Output;
    EXPECT_EQ(kivo_test::Query(db.Name, "SELECT Val FROM KIVO_Signup_Config WHERE Opt='Max_Members_Signup'")[0][0],
              "500");
    EXPECT_EQ(kivo_test::Query(db.Name, "SELECT COUNT(*) FROM KIVO_Membership_Types")[0][0], "0");
}
