// A configuration file whose administrator was left out (the six-argument form of kivoconfig
// stores an empty name and password): no door of the console takes a login, the empty one
// included, and each says how to set an administrator.
#include <gtest/gtest.h>

#include "harness.h"

using namespace kivo_test;

// The six-argument kivoconfig call leaves the administrator name and password empty, and every
// door on the list must refuse. Each run also checks afterwards that no table was changed and that
// no login was compared.
TEST(No_Administrator, EveryDoorRefusesEveryLoginAndSaysHowToSetOne) {
    Test_Database database;
    Site_Folder site(database.Name);
    // The two empty strings take the administrator's name and password. They are followed by the
    // database user, its password, the database name and the site's host. The exit status must be
    // 0, or the pages below would be judging a file that was never written.
    auto written = Run_Command({Program("kivoconfig"), "", "", Db_User, Db_Password, database.Name, "site.test"}, site.Path);
    ASSERT_EQ(written.Exit_Status, 0);
    const std::string console = "http://site.test/cgi-bin/kivo00.cgi?STEP=1";
    const std::string uninstaller = "http://site.test/cgi-bin/kivouninst.cgi";
    // A door with an empty body is requested with GET and any other with POST. A door with an
    // empty referrer sends no Referer header, which is how the setup page doors are reached.
    struct Door {
        const char* what;
        const char* program;
        std::string body;
        std::string referrer;
    } doors[] = {
        {"the console's login page", "kivo00.cgi", "STEP=1", console},
        {"the console's login, all empty", "kivo00.cgi", "STEP=2&LOGIN=YES&KIVO_USERNAME=&KIVO_PASSWORD=", console},
        {"the console's login, a name and a password", "kivo00.cgi",
         "STEP=2&LOGIN=YES&KIVO_USERNAME=admin&KIVO_PASSWORD=x", console},
        {"the console's login, without the fields", "kivo00.cgi", "STEP=2&LOGIN=YES", console},
        {"the setup page", "kivosetup.cgi", "", ""},
        {"the setup page's login, all empty", "kivosetup.cgi", "USERNAME=&PASSWORD=", ""},
        {"the uninstaller's login, all empty", "kivouninst.cgi", "STEP=2&USERNAME=&PASSWORD=", uninstaller},
        {"the uninstaller's login, without the fields", "kivouninst.cgi", "STEP=2", uninstaller},
    };
    for (const auto& door : doors) {
        SCOPED_TRACE(door.what);
        // Every request carries a same-origin Sec-Fetch-Site header.
        Cgi_Request request{.Method = door.body.empty() ? "GET" : "POST", .Body = door.body,
                            .Env = {{"HTTP_SEC_FETCH_SITE", "same-origin"}}};
        if (!door.referrer.empty()) request.Env["HTTP_REFERER"] = door.referrer;
        auto page = Run_Cgi(door.program, request, site.Path);
        EXPECT_TRUE(Contains(page.Body, "<h4>No administrator is set</h4>")) << page.Body;
        EXPECT_TRUE(Contains(page.Body, "To set one, run <code>kivoconfig --administrator &lt;name&gt;</code> in the "
                                        "folder of the programs and give his password on standard input."));
        // No KIVO_PASSWORD field in the page means no login form was offered.
        EXPECT_FALSE(Contains(page.Body, "KIVO_PASSWORD")) << "no login form";
        EXPECT_FALSE(Contains(page.Body, "kivo01.cgi?CP=")) << "no menu";
        EXPECT_FALSE(Contains(page.Body, "Setup Done!"));
        EXPECT_FALSE(Contains(page.Body, "Uninstall Complete!"));
    }
    // The count of KIVO_ tables still matches a fresh site, so neither the setup nor the uninstall
    // doors changed any tables.
    EXPECT_EQ(Query(database.Name, "SHOW TABLES LIKE 'KIVO\\_%'").size(), Site_Table_Count());
    EXPECT_EQ(database.Value("SELECT COUNT(*) FROM KIVO_Login_Failures"), "0") << "nothing was compared";

    // Once an administrator is set, his login opens the console.
    auto set = Run_Command({Program("kivoconfig"), "--administrator", "chief"}, site.Path, "Chief pw\n");
    ASSERT_EQ(set.Exit_Status, 0);
    auto menu = Run_Cgi("kivo00.cgi",
                        {.Method = "POST", .Body = "STEP=2&LOGIN=YES&KIVO_USERNAME=chief&KIVO_PASSWORD=Chief+pw",
                         .Env = {{"HTTP_REFERER", console}, {"HTTP_SEC_FETCH_SITE", "same-origin"}}},
                        site.Path);
    EXPECT_TRUE(Contains(menu.Body, "kivo01.cgi?CP=")) << menu.Body;
}
