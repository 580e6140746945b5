// The pending-visit tables keep when each row was made (to the microsecond) and the timer it was
// given, as their last columns, on a new site and on a site set up before them (a second run of
// the setup adds or widens them).
#include <gtest/gtest.h>

#include "harness.h"

using namespace kivo_test;

namespace {

std::vector<std::string> Last_Columns(const Test_Database& database, const std::string& table) {
    std::vector<std::string> names;
    for (const auto& row : database.Query("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA='" +
                                          database.Name + "' AND TABLE_NAME='" + table + "' ORDER BY ORDINAL_POSITION"))
        names.push_back(row[0]);
    return names.size() < 2 ? names : std::vector<std::string>(names.end() - 2, names.end());
}

// The type of the column Created, as the server names it.
std::string Created_Type(const Test_Database& database, const std::string& table) {
    return database.Value("SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA='" + database.Name +
                          "' AND TABLE_NAME='" + table + "' AND COLUMN_NAME='Created'");
}

TEST(Session_Tables, Both_Gain_Their_Time_And_Timer_Also_On_An_Existing_Site) {
    Test_Database database;
    const std::vector<std::string> added = {"Created", "Timer"};
    for (const char* table : {"KIVO_Timer_Verification", "KIVO_Surf_Verification"}) {
        EXPECT_EQ(Last_Columns(database, table), added) << table;
        EXPECT_EQ(Created_Type(database, table), "datetime(6)") << table;
    }

    // Sites of before: the columns are not there, or the time keeps whole seconds only; a visit
    // is pending.
    database.Execute("ALTER TABLE KIVO_Timer_Verification DROP COLUMN Created, DROP COLUMN Timer;"
                     "ALTER TABLE KIVO_Surf_Verification MODIFY COLUMN Created DATETIME NOT NULL;"
                     "INSERT INTO KIVO_Timer_Verification VALUES (1,2,'Shop',0,'Max','default','ip','host','ref')");
    Site_Folder site(database.Name);
    Setup_Script_Without_Countries(site.Path);
    // An installed site reruns the setup script for its administrator.
    auto page = Run_Cgi("kivosetup.cgi",
                        {.Method = "POST",
                         .Body = std::string("USERNAME=") + Admin_User + "&PASSWORD=" + Admin_Password,
                         .Env = {{"HTTP_SEC_FETCH_SITE", "same-origin"}}},
                        site.Path);
    ASSERT_TRUE(Contains(page.Body, "<h4>Setup Done!</h4>")) << page.Body.substr(0, 3000);
    for (const char* table : {"KIVO_Timer_Verification", "KIVO_Surf_Verification"}) {
        EXPECT_EQ(Last_Columns(database, table), added) << table;
        EXPECT_EQ(Created_Type(database, table), "datetime(6)") << table;
    }
    EXPECT_EQ(database.Value("SELECT CONCAT(User,' ',Created IS NOT NULL,' ',Timer) FROM KIVO_Timer_Verification"),
              "Max 1 0");
}

}  // namespace
