/*
 * Runs kivouninst.cgi as a CGI program against a test database and site folder, and checks each
 * outcome by searching the returned page and the database. Post builds a same-origin POST request,
 * with an optional referrer, the way the uninstaller's own forms send it. The constants are page
 * fragments that show which step answered. Only a request from Own_Page follows its STEP field,
 * and a right login drops the KIVO_ tables and voids the configuration file. An unreachable
 * database, held guessing or a refused table list leave both tables and file as they were.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "harness.h"
#include "kivo/scramble.h"

using namespace kivo_test;

namespace {

// Used as the referrer, this address makes the uninstaller act on the posted STEP; any other
// referrer, or none, gets the introduction.
const char* const Own_Page = "http://site.test/cgi-bin/kivouninst.cgi";

Cgi_Response Post(const std::string& body, const std::string& referrer, const std::string& folder) {
    // As the uninstaller's own forms post.
    Cgi_Request request{.Method = "POST", .Body = body, .Env = {{"HTTP_SEC_FETCH_SITE", "same-origin"}}};
    // An empty referrer sends no HTTP_REFERER at all, as when the address is typed in.
    if (!referrer.empty()) request.Env["HTTP_REFERER"] = referrer;
    return Run_Cgi("kivouninst.cgi", request, folder);
}

// Counts overlapping matches, because each search restarts one character past the last hit:
// Count("aaa", "aa") is 2.
int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

const char* const Introduction = "This will remove Kivoforge&trade; from your system.";
const char* const Login_Form = "Please provide the required information below:";
const char* const Wrong_Login = "<h4>Incorrect username/password</h4>";
const char* const Complete = "<h4>Uninstall Complete!</h4><br>";

}  // namespace

// Each case pairs a body and referrer with the fragment that must appear; "STEP=257" shows the
// step 1 login form, since 257 modulo 256 is 1.
TEST(Kivouninst, StepsFollowTheRequestOnlyFromItsOwnPage) {
    Test_Database database;
    Site_Folder site(database.Name);
    struct Case {
        const char* what;
        std::string body;
        std::string referrer;
        const char* shows;
    } cases[] = {
        {"typed address", "STEP=1", "", Introduction},
        {"other referrer", "STEP=1", "http://elsewhere/x.cgi", Introduction},
        {"own page, step 1", "STEP=1", Own_Page, Login_Form},
        {"step taken modulo 256", "STEP=257", Own_Page, Login_Form},
        {"step 3", "STEP=3", Own_Page, Wrong_Login},
        {"step 4 is never asked for", "STEP=4&USERNAME=admin&PASSWORD=Secret9", Own_Page, Introduction},
        {"not a number", "STEP=1x", Own_Page, Introduction},
        {"wrong password", std::string("STEP=2&USERNAME=") + Admin_User + "&PASSWORD=nope", Own_Page, Wrong_Login},
        {"wrong name", std::string("STEP=2&USERNAME=root&PASSWORD=") + Admin_Password, Own_Page, Wrong_Login},
        {"no login at all", "STEP=2", Own_Page, Wrong_Login},
    };
    for (const auto& c : cases) {
        auto page = Post(c.body, c.referrer, site.Path);
        EXPECT_TRUE(Contains(page.Body, c.shows)) << c.what;
        // Exactly one closing tag shows that each request printed a single page.
        EXPECT_EQ(Count(page.Body, "</html>"), 1) << c.what;
    }
    // None of these requests, including the failed logins, removed a site table.
    EXPECT_EQ(Query(database.Name, "SHOW TABLES LIKE 'KIVO\\_%'").size(), Site_Table_Count());
}

TEST(Kivouninst, RightLoginDropsOnlyTheSiteTablesAndVoidsTheConfiguration) {
    Test_Database database;
    Site_Folder site(database.Name);
    // Only `KIVO_Odd name` carries the exact KIVO_ prefix, so it is dropped with the site tables,
    // while the near-miss names KIVOX_Keep and KIVOkeep and the unrelated Other must survive.
    database.Execute("CREATE TABLE KIVOX_Keep (A INT); CREATE TABLE KIVOkeep (A INT); CREATE TABLE Other (A INT);"
                     "CREATE TABLE `KIVO_Odd name` (A INT)");
    auto page = Post(std::string("STEP=2&USERNAME=") + Admin_User + "&PASSWORD=" + Admin_Password, Own_Page, site.Path);
    EXPECT_TRUE(Contains(page.Body, Complete)) << page.Body;
    EXPECT_TRUE(Contains(page.Body, "<title> Kivoforge\x99 Uninstall </title>"));
    EXPECT_EQ(Count(page.Body, "</html>"), 1);
    Rows left = database.Query("SHOW TABLES");
    std::vector<std::string> names;
    for (const auto& row : left) names.push_back(row[0]);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"KIVOX_Keep", "KIVOkeep", "Other"}));
    // Every value of the configuration file is now "XXX".
    std::string image = Read_File(site.File("kivoaux.cgi"));
    // The configuration holds eight values, each now three bytes long, hence the 8 * 3 added to
    // the rest of the file.
    EXPECT_EQ(image.size(), 894u + 8 * 3);
    EXPECT_EQ(image.substr(88, 8), std::string(8, '\x03'));
    EXPECT_EQ(image.substr(184, 3), "XXX");
    // A second run checks the login against the placeholders.
    page = Post(std::string("STEP=2&USERNAME=") + Admin_User + "&PASSWORD=" + Admin_Password, Own_Page, site.Path);
    EXPECT_TRUE(Contains(page.Body, Wrong_Login));
}

TEST(Kivouninst, AnUnreachableDatabaseDropsNothing) {
    Test_Database database;
    Site_Folder site(database.Name);
    // The database password is wrong, but the administrator login is right: "Admin+pw" in the form
    // body decodes to "Admin pw".
    site.Write_Config({Admin_User, kivo::Scramble("Admin pw", 0, 0), Db_User, "wrong", database.Name, "", "p", "d"});
    std::string before = Read_File(site.File("kivoaux.cgi"));
    auto page = Post(std::string("STEP=2&USERNAME=") + Admin_User + "&PASSWORD=Admin+pw", Own_Page, site.Path);
    EXPECT_TRUE(Contains(page.Body, "<h3>Can't connect to database</h3>"));
    EXPECT_TRUE(Contains(page.Body, "Please correct this before resume the uninstall process."));
    // The configuration file is byte-for-byte unchanged, so no voiding happened before the
    // connection failed.
    EXPECT_EQ(Read_File(site.File("kivoaux.cgi")), before);
    EXPECT_EQ(Query(database.Name, "SHOW TABLES LIKE 'KIVO\\_%'").size(), Site_Table_Count());
}

// Guessing the administrator's password through the uninstaller is slowed as at the console.
TEST(Kivouninst, GuessingIsHeldAfterTheFreeFailures) {
    Test_Database database;
    Site_Folder site(database.Name);
    // Six wrong passwords each still get the plain wrong-login page; the hold only shows on the
    // next attempt.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(Contains(Post(std::string("STEP=2&USERNAME=") + Admin_User + "&PASSWORD=nope", Own_Page, site.Path).Body,
                             Wrong_Login))
            << i;
    auto refused = Post(std::string("STEP=2&USERNAME=") + Admin_User + "&PASSWORD=" + Admin_Password, Own_Page, site.Path);
    EXPECT_TRUE(Contains(refused.Body, "<h3>Too many failed logins</h3>")) << refused.Body.substr(0, 2000);
    EXPECT_FALSE(Contains(refused.Body, Complete));
    // The refused right login dropped nothing; KIVO_Members is still there.
    EXPECT_EQ(Query(database.Name, "SHOW TABLES LIKE 'KIVO\\_Members'").size(), 1u);
}

// The list of the site's tables refused once the login has passed: the database user's statements
// run out (a quota of statements an hour, raised one at a time until the login passes). Nothing is
// dropped, the configuration stays for another run, and the page says so.
TEST(Kivouninst, AListOfTablesRefusedRemovesNothing) {
    Test_Database database;
    Site_Folder site(database.Name);
    const std::string user = "kivo_quota";
    // Points the site's configuration at the quota user, so the uninstaller connects under that
    // user's statement limit.
    Write_Test_Config(site.File("kivoaux.cgi"), database.Name, "http://127.0.0.1", user);
    const std::string before = Read_File(site.File("kivoaux.cgi"));
    Cgi_Response page;
    // Raises the quota one statement per run, up to 60, and stops at the first page that is
    // neither a connection failure nor a login hold: the login passed, but the quota ran out at
    // the table list.
    for (int quota = 1; quota <= 60; ++quota) {
        // CREATE OR REPLACE rebuilds the user on each pass, so every run starts under the new
        // quota.
        Execute("", "CREATE OR REPLACE USER '" + user + "'@'localhost' IDENTIFIED BY '" + Db_Password +
                        "' WITH MAX_QUERIES_PER_HOUR " + std::to_string(quota) + ";GRANT ALL PRIVILEGES ON `" +
                        database.Name + "`.* TO '" + user + "'@'localhost'");
        page = Post(std::string("STEP=2&USERNAME=") + Admin_User + "&PASSWORD=" + Admin_Password, Own_Page, site.Path);
        if (!Contains(page.Body, "Can't connect to database") && !Contains(page.Body, "Too many failed logins")) break;
    }
    // Drops the quota user before the checks, so a failed expectation does not leave it behind.
    Execute("", "DROP USER IF EXISTS '" + user + "'@'localhost'");
    EXPECT_TRUE(Contains(page.Body, "<h3>Can't remove the tables</h3>")) << page.Body;
    // The server's error text appears inside the message, with each apostrophe escaped as &#39;.
    EXPECT_TRUE(Contains(page.Body, "The database refused to list the tables (User &#39;" + user +
                                        "&#39; has exceeded the &#39;max_queries_per_hour&#39; resource"))
        << page.Body;
    EXPECT_TRUE(Contains(page.Body, "). No table was removed. Run the uninstall again once this is mended."));
    EXPECT_FALSE(Contains(page.Body, Complete));
    EXPECT_EQ(Read_File(site.File("kivoaux.cgi")), before);
    EXPECT_EQ(Query(database.Name, "SHOW TABLES LIKE 'KIVO\\_%'").size(), Site_Table_Count());
}
