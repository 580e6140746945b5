// The statistics page as the administrator opens it from the menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "console.h"

using namespace kivo_test;

namespace {

// The page with its indentation and line ends taken out, so that cells read as one line.
std::string Flat(const std::string& page) { return std::regex_replace(page, std::regex("\n[ \t]*"), ""); }

int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(StatisticsPage, AFreshSiteShowsZerosFlatBarsAndEmptyTotals) {
    Console console;
    Admin_Pair pair = console.Login();
    auto page = console.Post("kivo01.cgi", With_Pair(pair));
    ASSERT_EQ(page.Exit_Status, 0);
    std::string flat = Flat(page.Body);
    EXPECT_TRUE(Contains(flat, "<h3 class=\"inlineh\">Statistics</h3>"));
    for (const char* counter : {"Active: 0", "Inactive: 0", "Suspended: 0", "Vacation: 0", "Online users: 0",
                                "Online advertisers: 0", "Online visitors: 0", "PTC Campaigns: 0", "PTR Campaigns: 0",
                                "PTS Campaigns: 0", "Number of sales: 0", "Confirmed payments: 0",
                                "Started services: 0", "Number of requested payouts: 0", "Confirmed payouts: 0"})
        EXPECT_TRUE(Contains(flat, std::string("align=center>") + counter + "</td>")) << counter;
    EXPECT_EQ(Occurrences(flat, "align=center>Total: 0</td>"), 2);
    for (const char* title : {" Users Sign Up ", " Advertisers Sign Up ", " Login Sessions ", " Campaigns ",
                              " Ad Selling ", " Payouts "})
        EXPECT_TRUE(Contains(flat, std::string("<fieldset><legend>") + title + "</legend>")) << title;
    // Four graphs of three series and two of one, ten days each: every bar 1 px under the scale 5..1.
    EXPECT_EQ(Occurrences(flat, "height=1px"), 4 * 3 * 10 + 2 * 10);
    EXPECT_EQ(Occurrences(flat, "height=40px>5</td>"), 6);
    EXPECT_EQ(Occurrences(flat, "height=40px>1</td>"), 6);
    // The running totals of an empty table are empty cells, the month counts zeros.
    auto month = console.Db.Query("SELECT CONCAT(LEFT(MONTHNAME(CURDATE()),3),' / ',YEAR(CURDATE()))")[0][0];
    EXPECT_EQ(Occurrences(flat, "<td class=\"data\">" + month + "</td><td class=\"data\"></td><td class=\"data\">0</td>"
                                    "<td class=\"data\">0</td></tr>"),
              2);
    // The way back to the menu carries the pair that opened the page.
    EXPECT_TRUE(Contains(flat, "<form action=\"kivo00.cgi\" method=post><input type=hidden name=\"CP\" value=\"" +
                                   pair.CP + "\"><input type=hidden name=\"VC\" value=\"" + pair.VC +
                                   "\"><input type=hidden name=\"STEP\" value=\"2\">"));
}

TEST(StatisticsPage, FiguresOfTodayOnlineSessionsAndVisitors) {
    Console console;
    Admin_Pair pair = console.Login();
    console.Db.Execute("INSERT INTO KIVO_Members (Username, E_Mail, Status, Signup_Time) VALUES "
                       "('ann', 'a@example.com', 1, NOW()), ('bob', 'b@example.com', 2, NOW() - INTERVAL 40 DAY)");
    console.Db.Execute("INSERT INTO KIVO_Deleted_Users (Username, Signup_Time, Unsubscribe_Time) VALUES "
                       "('cid', NOW(), NOW())");
    console.Db.Execute("INSERT INTO KIVO_Users_Login_Sessions (User, IP, Login_Time, Logout_Time) VALUES "
                       "('ann', '1.1.1.1', NOW() - INTERVAL 10 SECOND, NULL),"
                       "('bob', '1.1.1.2', NOW() - INTERVAL 7200 SECOND, NULL),"
                       "('ann', '1.1.1.1', NOW() - INTERVAL 20 SECOND, NOW())");
    console.Db.Execute("INSERT INTO KIVO_Online_Visitors (Action_Time, IP, Browser) VALUES "
                       "(NOW() - INTERVAL 1499 SECOND, '2.2.2.2', ''), (NOW() - INTERVAL 10 SECOND, '2.2.2.2', ''),"
                       "(NOW() - INTERVAL 1501 SECOND, '3.3.3.3', '')");
    auto page = console.Post("kivo01.cgi", With_Pair(pair));
    std::string flat = Flat(page.Body);
    for (const char* counter : {"Active: 1", "Inactive: 0", "Suspended: 1", "Total: 2", "Online users: 1",
                                "Online visitors: 1"})
        EXPECT_TRUE(Contains(flat, std::string("align=center>") + counter + "</td>")) << counter;
    // Today: 2 members in the running total (bob's sign-up 40 days ago included, cid's dropped out
    // with his deletion), 2 sign-ups and 1 deletion: the scale keeps its least maximum 5, so 1 is
    // Round(38.4)+1 px and 2 is Round(76.8)+1 px.
    std::smatch scale;
    ASSERT_TRUE(std::regex_search(flat, scale, std::regex("Total Users &nbsp;.*?height=40px>(\\d+)</td>")));
    EXPECT_EQ(scale[1], "5");
    EXPECT_TRUE(std::regex_search(
        flat, std::regex("<td class=\"graph3\" rowspan=5><img src=\"[^\"]*/pics/bar1.jpg\" width=6px height=39px "
                         "style=\"margin-right:1px\"><img src=\"[^\"]*/pics/bar2.jpg\" width=6px height=1px>")));
    EXPECT_TRUE(std::regex_search(
        flat, std::regex("<img src=\"[^\"]*/pics/bar1.jpg\" width=6px height=78px style=\"margin-right:1px\">"
                         "<img src=\"[^\"]*/pics/bar2.jpg\" width=6px height=78px><img src=\"[^\"]*/pics/bar3.jpg\" "
                         "width=6px height=39px valign=bottom style=\"margin-left:1px\"></td><td rowspan=5 "
                         "style=\"padding:4px\"></td>")));
    // Three logins today (one session per row, open or not), two visitor rows in the window.
    auto month = console.Db.Query("SELECT CONCAT(LEFT(MONTHNAME(CURDATE()),3),' / ',YEAR(CURDATE()))")[0][0];
    EXPECT_TRUE(Contains(flat, "<td class=\"data\">" + month + "</td><td class=\"data\">3</td><td class=\"data\">0</td>"
                                   "<td class=\"data\">3</td></tr>"));
    EXPECT_TRUE(Contains(flat, "<td class=\"data\">" + month + "</td><td class=\"data\">2</td><td class=\"data\">2</td>"
                                   "<td class=\"data\">1</td></tr>"));

    console.Db.Execute("UPDATE KIVO_Default_Config SET Val='one hour' WHERE Opt='Session_Time_Out'");
    flat = Flat(console.Post("kivo01.cgi", With_Pair(pair)).Body);
    EXPECT_TRUE(Contains(flat, "align=center>Online users: </td>"));
    EXPECT_TRUE(Contains(flat, "align=center>Online advertisers: </td>"));
}

TEST(StatisticsPage, OneSeriesGraphHasOneLegendLineAndNoClosingBold) {
    Console console;
    Admin_Pair pair = console.Login();
    std::string flat = Flat(console.Post("kivo01.cgi", With_Pair(pair)).Body);
    std::smatch legend;
    ASSERT_TRUE(std::regex_search(flat, legend, std::regex("<td class=\"graph1\" colspan=12>(<b><img [^>]*> Ad Selling)</td>")));
    EXPECT_TRUE(Contains(legend[1], "/pics/bar1.jpg\" width=6px height=6px> Ad Selling"));
    EXPECT_FALSE(Contains(legend[1], "</b>"));
    EXPECT_TRUE(Contains(flat, "height=6px> Deleted Users &nbsp;&nbsp; </b></td>"));
}

// One request of the page: no statement twice, and the visit and login logs never read, their
// counts coming from the rows per day kept beside them.
TEST(StatisticsPage, NoStatementRunsTwiceAndNoVisitLogIsRead) {
    Console console;
    Admin_Pair pair = console.Login();
    Statement_Log log(console.Site, console.Db.Name);
    // The programs run in the console's folder, with the configuration the log wrote.
    std::filesystem::copy_file(console.Site.File("kivoaux.cgi"), console.Folder + "/kivoaux.cgi",
                               std::filesystem::copy_options::overwrite_existing);
    console.Db.Execute("INSERT INTO KIVO_PTC_Stats (Time, PTC, User) VALUES (NOW(), 'Ad', 'ann')");
    std::vector<std::string> statements;
    std::string body;
    // The server's log is shared by the whole run: a request whose statements another test's use
    // of it took away is made again.
    for (int attempt = 0; attempt < 3 && statements.empty(); ++attempt)
        statements = log.Of([&] { body = console.Post("kivo01.cgi", With_Pair(pair)).Body; });
    ASSERT_TRUE(Contains(body, "Last 10 days")) << body;
    EXPECT_GT(statements.size(), 30u);
    std::set<std::string> seen;
    for (const std::string& statement : statements) {
        EXPECT_TRUE(seen.insert(statement).second) << "twice: " << statement;
        for (const char* log_table : {"KIVO_PTC_Stats", "KIVO_PTR_Stats", "KIVO_PTS_Stats", "KIVO_Users_Login_Sessions",
                                      "KIVO_Advertisers_Login_Sessions", "KIVO_Online_Visitors"}) {
            std::string name = std::string(" ") + log_table + " ";
            EXPECT_FALSE(Contains(statement + " ", name) && !Contains(statement, "Logout_Time IS NULL") &&
                         !Contains(statement, "COUNT(DISTINCT IP)"))
                << statement;
        }
    }
}
