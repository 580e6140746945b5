/*
 * Tests Admin_Session_Valid against the fixture database: it compares the stored Current_Login
 * with the Admin_Session_Time_Out setting. When that setting is missing, empty or not a whole
 * number, an hour is used instead. The check needs an open connection and runs its query in slot
 * 1. A separate test runs the probe program's timeout page in a site folder and checks that the
 * page contains the relogin form.
 */
#include <string>

#include "db_fixture.h"
#include "kivo/session_clock.h"

using namespace kivo;

using Session_Clock = Library_Database;

// Each case rewrites the setting and the login row through slot 2, then asks the clock. A session
// is valid while fewer than the configured seconds have passed: 3599 of 3600 is valid, 3600 is
// not. A login a day less 30 minutes ago is 84600 seconds old, far past 7200, which shows that the
// whole date and time is compared.
TEST_F(Session_Clock, RunsForTheConfiguredSecondsAfterLogin) {
    struct Case {
        const char* what;
        const char* setting;  // nullptr: the key is missing
        const char* login;    // SQL for Current_Login; nullptr: no row at all
        bool valid;
    } cases[] = {
        {"just logged in", "3600", "NOW()", true},
        {"one second left", "3600", "NOW() - INTERVAL 3599 SECOND", true},
        {"time is up", "3600", "NOW() - INTERVAL 3600 SECOND", false},
        {"across midnight", "7200", "NOW() - INTERVAL 1 DAY + INTERVAL 30 MINUTE", false},
        {"an hour ago, longer session", "7200", "NOW() - INTERVAL 1 HOUR", true},
        // Without a readable setting the session runs an hour, so that the pages that repair it still open.
        {"setting missing", nullptr, "NOW()", true},
        {"setting empty", "", "NOW()", true},
        {"setting not a number", "3600 OR 1", "NOW() - INTERVAL 3599 SECOND", true},
        {"setting missing, an hour up", nullptr, "NOW() - INTERVAL 3600 SECOND", false},
        {"setting not a number, an hour up", "x", "NOW() - INTERVAL 2 HOUR", false},
        {"never logged in", "3600", "NULL", false},
        {"no login row", "3600", nullptr, false},
    };
    // The clock stands still on the connection that writes the login and reads it, so a second
    // passing on a loaded machine cannot carry a case across its edge.
    ASSERT_TRUE(Db_Query(2, "SET timestamp = UNIX_TIMESTAMP()"));
    for (const auto& c : cases) {
        // The row is deleted before each case, so a missing-key case sees no setting left over
        // from the case before it.
        ASSERT_TRUE(Db_Query(2, "DELETE FROM KIVO_Default_Config WHERE Opt='Admin_Session_Time_Out'"));
        if (c.setting)
            ASSERT_TRUE(Db_Query(2, std::string("INSERT INTO KIVO_Default_Config VALUES ('Admin_Session_Time_Out','") +
                                        c.setting + "')"));
        // This leaves at most one login row. A NULL Current_Login and no row at all both count as
        // not logged in.
        ASSERT_TRUE(Db_Query(2, "DELETE FROM KIVO_Login_Stats"));
        if (c.login)
            ASSERT_TRUE(Db_Query(2, std::string("INSERT INTO KIVO_Login_Stats VALUES (") + c.login + ", NULL)"));
        EXPECT_EQ(Admin_Session_Valid(), c.valid) << c.what;
    }
}

// The check's query replaces slot 1's result with a row whose first field is 1, while slot 2 keeps
// its own result. After Db_Close the check returns false.
TEST_F(Session_Clock, UsesSlotOneAndNeedsAConnection) {
    database->Execute("UPDATE KIVO_Login_Stats SET Current_Login=NOW()");
    ASSERT_TRUE(Db_Query(1, "SELECT 'kept?'"));
    ASSERT_TRUE(Db_Query(2, "SELECT 'kept'"));
    EXPECT_TRUE(Admin_Session_Valid());
    EXPECT_EQ(Db_Field(1, 0, 0), "1");
    EXPECT_EQ(Db_Field(2, 0, 0), "kept");
    Db_Close();
    EXPECT_FALSE(Admin_Session_Valid());
}

TEST(Session_Timeout_Page, OffersOnlyTheReloginIntoTheEntryFrameset) {
    kivo_test::Test_Database database;
    kivo_test::Site_Folder site(database.Name);
    auto response = kivo_test::Run_Cgi("kivo-db-probe.cgi", {.Query = "show=timeout"}, site.Path);
    EXPECT_EQ(response.Exit_Status, 0);
    EXPECT_EQ(response.Header("Content-Type"), "text/html");
    const std::string form = std::string(30, ' ') + "<form action=\"kivoforge.cgi\" method =post target=_top>\n" +
                             std::string(32, ' ') +
                             "<p> <input class=\"button\" type=submit name=\"RELOGIN\" value=\"Relogin\"> </p>\n" +
                             std::string(30, ' ') + "</form>\n";
    EXPECT_TRUE(kivo_test::Contains(response.Body, form));
    EXPECT_TRUE(kivo_test::Contains(response.Body, "<title>Session time out!</title>"));
    EXPECT_TRUE(kivo_test::Contains(response.Body, "<h4> Session time limit exceeded. </h4>"));
    EXPECT_EQ(response.Body.substr(response.Body.size() - 8), "</html>\n");
}
