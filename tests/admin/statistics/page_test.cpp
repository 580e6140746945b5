// The statistics page as the administrator opens it from the menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <regex>
#include <set>

#include "console.h"
#include "statistics_writers.h"

using namespace kivo_test;

namespace {

// The page with its indentation and line ends taken out, so that cells read as one line.
std::string Flat(const std::string& page) { return std::regex_replace(page, std::regex("\n[ \t]*"), ""); }

}  // namespace

// Nothing but the administrator's login: every counter reads 0, every bar lies flat and each of
// the six graphs keeps its least scale of 5.
TEST(StatisticsPage, AFreshSiteShowsZerosAndFlatBars) {
    Console console;
    Admin_Pair pair = console.Login();
    // The statistics program posted with the administrator's pair, as the menu's link does.
    auto page = console.Post("kivo01.cgi", With_Pair(pair));
    ASSERT_EQ(page.Exit_Status, 0);
    std::string flat = Flat(page.Body);
    EXPECT_TRUE(Contains(flat, "<h3 class=\"inlineh\">Statistics</h3>"));
    for (const char* counter : {"Active: 0", "Inactive: 0", "Suspended: 0", "Vacation: 0", "Online users: 0",
                                "Online advertisers: 0", "Online visitors: 0", "PTC Campaigns: 0", "PTR Campaigns: 0",
                                "PTS Campaigns: 0", "Number of sales: 0", "Confirmed payments: 0",
                                "Started services: 0", "Number of requested payouts: 0", "Confirmed payouts: 0"})
        EXPECT_TRUE(Contains(flat, std::string("align=center>") + counter + "</td>")) << counter;
    // There is one status Total per account section, for the members and for the advertisers.
    EXPECT_EQ(Occurrences(flat, "align=center>Total: 0</td>"), 2);
    for (const char* title : {" Users Sign Up ", " Advertisers Sign Up ", " Login Sessions ", " Campaigns ",
                              " Ad Selling ", " Payouts "})
        EXPECT_TRUE(Contains(flat, std::string("<fieldset><legend>") + title + "</legend>")) << title;
    // Four graphs of three series and two of one, ten days each: every bar 1 px under the scale 5..1.
    EXPECT_EQ(Occurrences(flat, "height=1px"), 4 * 3 * 10 + 2 * 10);
    // Each graph's top scale label is the least maximum 5, and its bottom label is 1,
    // Scale_Label(5, 1).
    EXPECT_EQ(Occurrences(flat, "height=40px>5</td>"), 6);
    EXPECT_EQ(Occurrences(flat, "height=40px>1</td>"), 6);
    // The running totals of an empty table count 0 like the month counts: no month cell of any
    // table is left blank.
    auto month = console.Db.Query("SELECT CONCAT(LEFT(MONTHNAME(CURDATE()),3),' / ',YEAR(CURDATE()))")[0][0];
    // The current month's row of each of the four three-column tables reads 0 in every cell.
    EXPECT_EQ(Occurrences(flat, "<td class=\"data\">" + month + "</td><td class=\"data\">0</td><td class=\"data\">0</td>"
                                    "<td class=\"data\">0</td></tr>"),
              4);
    EXPECT_EQ(Occurrences(flat, "<td class=\"data\"></td>"), 0);
    // There are twelve month rows per table: four tables of three data columns and two of one,
    // with every cell 0.
    EXPECT_EQ(Occurrences(flat, "<td class=\"data\">0</td>"), 12 * (3 + 3 + 3 + 3 + 1 + 1));
    // The way back to the menu carries the pair that opened the page.
    EXPECT_TRUE(Contains(flat, "<form action=\"kivo00.cgi\" method=post><input type=hidden name=\"CP\" value=\"" +
                                   pair.CP + "\"><input type=hidden name=\"VC\" value=\"" + pair.VC +
                                   "\"><input type=hidden name=\"STEP\" value=\"2\">"));
}

TEST(StatisticsPage, FiguresOfTodayOnlineSessionsAndVisitors) {
    Console console;
    Admin_Pair pair = console.Login();
    // Going by Account_Sections, ann is Active (1) and signed up today, while bob is Suspended (2)
    // and signed up 40 days ago, before the ten-day window.
    console.Db.Execute("INSERT INTO KIVO_Members (Username, E_Mail, Status, Signup_Time) VALUES "
                       "('ann', 'a@example.com', 1, NOW()), ('bob', 'b@example.com', 2, NOW() - INTERVAL 40 DAY)");
    // cid signed up and was deleted today. He counts among today's sign-ups and deletions but not
    // in the running total.
    console.Db.Execute("INSERT INTO KIVO_Deleted_Users (Username, Signup_Time, Unsubscribe_Time) VALUES "
                       "('cid', NOW(), NOW())");
    // Only ann's open session, 10 s old, is expected online. bob's session, open for 7200 s, is
    // expected not to count, and the closed one is not online.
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
    // This is the top scale label of the first graph after the Total Users legend, the members'
    // sign-up graph.
    ASSERT_TRUE(std::regex_search(flat, scale, std::regex("Total Users &nbsp;.*?height=40px>(\\d+)</td>")));
    EXPECT_EQ(scale[1], "5");
    // The oldest day's cell: the running total is 1 (bob) at 39 px, and no sign-ups gives 1 px.
    EXPECT_TRUE(std::regex_search(
        flat, std::regex("<td class=\"graph3\" rowspan=5><img src=\"[^\"]*/pics/bar1.jpg\" width=6px height=39px "
                         "style=\"margin-right:1px\"><img src=\"[^\"]*/pics/bar2.jpg\" width=6px height=1px>")));
    // Today's cell is the last before the padding cell. Running total 2 and sign-ups 2 (ann and
    // cid) give 78 px each, and the one deletion gives 39 px.
    EXPECT_TRUE(std::regex_search(
        flat, std::regex("<img src=\"[^\"]*/pics/bar1.jpg\" width=6px height=78px style=\"margin-right:1px\">"
                         "<img src=\"[^\"]*/pics/bar2.jpg\" width=6px height=78px><img src=\"[^\"]*/pics/bar3.jpg\" "
                         "width=6px height=39px valign=bottom style=\"margin-left:1px\"></td><td rowspan=5 "
                         "style=\"padding:4px\"></td>")));
    // Three logins today (one session per row, open or not), two visitor rows in the window.
    auto month = console.Db.Query("SELECT CONCAT(LEFT(MONTHNAME(CURDATE()),3),' / ',YEAR(CURDATE()))")[0][0];
    EXPECT_TRUE(Contains(flat, "<td class=\"data\">" + month + "</td><td class=\"data\">3</td><td class=\"data\">0</td>"
                                   "<td class=\"data\">3</td></tr>"));
    // The members' current month shows a running total of 2, sign-ups of 2 (kept plus deleted) and
    // 1 deletion.
    EXPECT_TRUE(Contains(flat, "<td class=\"data\">" + month + "</td><td class=\"data\">2</td><td class=\"data\">2</td>"
                                   "<td class=\"data\">1</td></tr>"));
    // Members but no advertisers: the advertisers' months (and the campaigns') count 0, none blank.
    EXPECT_EQ(Occurrences(flat, "<td class=\"data\">" + month + "</td><td class=\"data\">0</td><td class=\"data\">0</td>"
                                    "<td class=\"data\">0</td></tr>"),
              2);
    EXPECT_EQ(Occurrences(flat, "<td class=\"data\"></td>"), 0);

    // With a time-out that is not a number, the test expects the online user and advertiser
    // counters to show nothing after the colon.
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
    // A one-series graph's legend opens a bold tag and ends at the series name with no closing
    // tag.
    ASSERT_TRUE(std::regex_search(flat, legend, std::regex("<td class=\"graph1\" colspan=12>(<b><img [^>]*> Ad Selling)</td>")));
    EXPECT_TRUE(Contains(legend[1], "/pics/bar1.jpg\" width=6px height=6px> Ad Selling"));
    EXPECT_FALSE(Contains(legend[1], "</b>"));
    // A several-series legend closes its bold after the last series, here Deleted Users.
    EXPECT_TRUE(Contains(flat, "height=6px> Deleted Users &nbsp;&nbsp; </b></td>"));
}

// One request of the page: no statement twice, and the visit and login logs and the account
// tables never read (but whether an account table has a row at all), their counts coming from
// the rows per day and per status kept beside them.
TEST(StatisticsPage, NoStatementRunsTwiceAndNoVisitLogIsRead) {
    Console console;
    Admin_Pair pair = console.Login();
    // Collects the statements the database server ran while a given callback runs. Of returns
    // them, and returns them empty when they were lost to another test's use of the log.
    Statement_Log log(console.Site, console.Db.Name);
    // The programs run in the console's folder, with the configuration the log wrote.
    std::filesystem::copy_file(console.Site.File("kivoaux.cgi"), console.Folder + "/kivoaux.cgi",
                               std::filesystem::copy_options::overwrite_existing);
    // A row in a log table, so that the page has a PTC figure to show. Reading the table itself
    // would show up in the statements checked below.
    console.Db.Execute("INSERT INTO KIVO_PTC_Stats (Time, PTC, User) VALUES (NOW(), 'Ad', 'ann')");
    std::vector<std::string> statements;
    std::string body;
    // The server's log is shared by the whole run: a request whose statements another test's use
    // of it took away is made again.
    for (int attempt = 0; attempt < 3 && statements.empty(); ++attempt)
        statements = log.Of([&] { body = console.Post("kivo01.cgi", With_Pair(pair)).Body; });
    ASSERT_TRUE(Contains(body, "Last 10 days")) << body;
    // This lower bound only checks that the log caught a whole request rather than a few
    // statements of it.
    EXPECT_GT(statements.size(), 30u);
    std::set<std::string> seen;
    for (const std::string& statement : statements) {
        // insert reports false for a statement already seen, so each repeat fails once more.
        EXPECT_TRUE(seen.insert(statement).second) << "twice: " << statement;
        for (const char* log_table : {"KIVO_PTC_Stats", "KIVO_PTR_Stats", "KIVO_PTS_Stats", "KIVO_Users_Login_Sessions",
                                      "KIVO_Advertisers_Login_Sessions", "KIVO_Online_Visitors", "KIVO_Members",
                                      "KIVO_Advertisers"}) {
            // The spaces around the name keep KIVO_Members from matching KIVO_Members_Days. The
            // space appended to the statement lets a name at its very end match.
            std::string name = std::string(" ") + log_table + " ";
            // Statements for open sessions (Logout_Time IS NULL) and for distinct visitor
            // addresses are let through, since the online counters read the logs directly.
            EXPECT_FALSE(Contains(statement + " ", name) && !Contains(statement, "Logout_Time IS NULL") &&
                         !Contains(statement, "COUNT(DISTINCT IP)"))
                << statement;
        }
    }
}

namespace {

// The account sections' figures as their defining statements give them from the rows: the status
// counters, the ten days' bars (the running total, the sign-ups of the kept and the deleted
// accounts, the deletions) and the twelve months (running total, sign-ups, deletions).
struct Account_Section {
    // The table of kept accounts, whose Signup_Time drives the running totals and sign-ups.
    const char* Table;
    // The table of deleted accounts, with Signup_Time and Unsubscribe_Time.
    const char* Deleted;
    // Each status code paired with its counter's label on the page. A status not listed, such as
    // 5, is shown by no counter and left out of Total.
    std::vector<std::pair<int, const char*>> Statuses;
};
// Given in page order: the members' fieldset comes first, then the advertisers'.
const Account_Section Account_Sections[] = {
    {"KIVO_Members", "KIVO_Deleted_Users", {{1, "Active"}, {0, "Inactive"}, {2, "Suspended"}, {3, "Vacation"}}},
    {"KIVO_Advertisers", "KIVO_Deleted_Advertisers", {{1, "Active"}, {0, "Inactive"}}},
};

// Returns the first row of the result, or an empty vector when the query returns no rows.
std::vector<std::string> Row_Of(const Test_Database& db, const std::string& statement) {
    Rows rows = db.Query(statement);
    return rows.empty() ? std::vector<std::string>{} : rows[0];
}

// Per day of the window, oldest first: rows of that day, or before its end (a zero date is before
// every day).
std::vector<unsigned long long> Daily(const Test_Database& db, const std::string& table, const std::string& column,
                                      bool running) {
    // Builds one SELECT of ten sums, k = 9 first. For k = 9, non-running, the sum is
    // IFNULL(SUM(col>=CURDATE() - INTERVAL 9 DAY AND col<CURDATE() - INTERVAL 9 DAY + INTERVAL 1
    // DAY),0). SUM adds the true comparisons, and a NULL time adds nothing.
    std::string statement = "SELECT ";
    for (int k = 9; k >= 0; --k) {
        std::string start = "CURDATE() - INTERVAL " + std::to_string(k) + " DAY";
        // IFNULL turns the NULL that SUM gives over an empty table into 0. A running sum keeps
        // only the upper bound, so earlier days and zero dates count too.
        statement += "IFNULL(SUM(" + (running ? "" : column + ">=" + start + " AND ") + column + "<" + start +
                     " + INTERVAL 1 DAY),0)" + (k ? "," : "");
    }
    std::vector<unsigned long long> counts;
    // Every field is a number thanks to IFNULL, so stoull never sees a NULL. An empty row gives an
    // empty vector.
    for (const std::string& field : Row_Of(db, statement + " FROM " + table)) counts.push_back(std::stoull(field));
    return counts;
}

// Per month, this one first: rows of that month, or up to its day (empty cells for an empty table).
std::vector<std::string> Monthly(const Test_Database& db, const std::string& table, const std::string& column,
                                 bool running) {
    // Builds twelve sums for this month and the eleven before it, each matched by month name and
    // year.
    std::string statement = "SELECT ";
    for (int k = 0; k < 12; ++k) {
        std::string month = "CURDATE() - INTERVAL " + std::to_string(k) + " MONTH";
        // The running sum counts rows before the day after the same day k months back, e.g. up to
        // and including that day last month for k = 1. It has no IFNULL, so an empty table gives
        // NULL, turned into an empty cell below.
        statement += std::string(k ? "," : "") +
                     (running ? "SUM(" + column + "<" + month + " + INTERVAL 1 DAY)"
                              : "IFNULL(SUM(IF(MONTHNAME(" + column + ")=MONTHNAME(" + month + ") AND YEAR(" + column +
                                    ")=YEAR(" + month + "),1,0)),0)");
    }
    std::vector<std::string> cells = Row_Of(db, statement + " FROM " + table);
    for (auto& cell : cells)
        if (cell == "NULL") cell = "";
    return cells;
}

// Every figure of the two account sections of the page against the rows.
void Expect_Account_Figures(const Console& console, const Admin_Pair& pair) {
    const Test_Database& db = console.Db;
    // One request, whose page every figure below is read from.
    std::string flat = Flat(console.Post("kivo01.cgi", With_Pair(pair)).Body);
    for (std::size_t s = 0; s < std::size(Account_Sections); ++s) {
        const Account_Section& section = Account_Sections[s];
        SCOPED_TRACE(section.Table);
        // The section's own part of the page: the fieldsets come in order.
        std::size_t start = 0;
        // Finds the (s+1)th fieldset, e.g. the second one for s = 1. Each search starts one past
        // the previous find, and the first search starts at 1.
        for (std::size_t i = 0; i <= s; ++i) start = flat.find("<fieldset>", start + 1);
        ASSERT_NE(start, std::string::npos);
        std::string part = flat.substr(start, flat.find("</fieldset>", start) - start);

        long long total = 0;
        // Each status counter must match its COUNT. The sum over the listed statuses is the
        // expected Total.
        for (const auto& [status, label] : section.Statuses) {
            std::string count = db.Value("SELECT COUNT(*) FROM " + std::string(section.Table) +
                                         " WHERE Status=" + std::to_string(status));
            total += std::stoll(count);
            EXPECT_TRUE(Contains(part, "align=center>" + std::string(label) + ": " + count + "</td>")) << label;
        }
        EXPECT_TRUE(Contains(part, "align=center>Total: " + std::to_string(total) + "</td>"));

        // These are the same three series the graph draws: the running total, sign-ups of kept and
        // deleted accounts together, and deletions.
        std::vector<unsigned long long> running = Daily(db, section.Table, "Signup_Time", true);
        std::vector<unsigned long long> signups = Daily(db, section.Table, "Signup_Time", false);
        std::vector<unsigned long long> deleted_signups = Daily(db, section.Deleted, "Signup_Time", false);
        std::vector<unsigned long long> deletions = Daily(db, section.Deleted, "Unsubscribe_Time", false);
        std::vector<kivo::Day_Counts> series(3);
        for (std::size_t day = 0; day < 10; ++day) {
            series[0][day] = running[day];
            series[1][day] = signups[day] + deleted_signups[day];
            series[2][day] = deletions[day];
        }
        // The expected scale and heights come from the same kivo functions graph_test checks.
        unsigned long long maximum = kivo::Scale_Maximum(series);
        std::string bars;
        // Lists the heights in page order: day by day, oldest first, three bars per day.
        for (std::size_t day = 0; day < 10; ++day)
            for (std::size_t one = 0; one < 3; ++one)
                bars += std::to_string(kivo::Bar_Height(series[one][day], maximum)) + " ";
        std::string shown;
        // Starts at the scale's top label, so that only the graph's bars are collected.
        std::string graph = part.substr(part.find("<td class=\"graph2\" height=40px>"));
        const std::regex bar("bar\\d\\.jpg\" width=6px height=(\\d+)px");
        for (std::sregex_iterator at(graph.begin(), graph.end(), bar), end; at != end; ++at) shown += (*at)[1].str() + " ";
        EXPECT_EQ(shown, bars) << "the ten days' bars";
        // The top label is the scale maximum itself.
        EXPECT_TRUE(Contains(part, "<td class=\"graph2\" height=40px>" + std::to_string(maximum) + "</td>"));

        std::vector<std::string> month_totals = Monthly(db, section.Table, "Signup_Time", true);
        std::vector<std::string> kept = Monthly(db, section.Table, "Signup_Time", false);
        std::vector<std::string> gone = Monthly(db, section.Deleted, "Signup_Time", false);
        std::vector<std::string> month_deletions = Monthly(db, section.Deleted, "Unsubscribe_Time", false);
        // A month cell holds a name and " / year", followed by the three data cells.
        const std::regex month_row("<td class=\"data\">[^<]* / \\d+</td><td class=\"data\">([^<]*)</td>"
                                   "<td class=\"data\">([^<]*)</td><td class=\"data\">([^<]*)</td></tr>");
        std::size_t k = 0;
        // The fieldset must hold exactly twelve such rows in Monthly's order, this month first.
        // The assert stops before month_totals would be read past its end.
        for (std::sregex_iterator at(part.begin(), part.end(), month_row), end; at != end; ++at, ++k) {
            ASSERT_LT(k, 12u);
            SCOPED_TRACE("month " + std::to_string(k));
            EXPECT_EQ((*at)[1].str(), month_totals[k]);
            // The sign-ups column is kept plus deleted sign-ups, which both use IFNULL, so stoull
            // gets numbers.
            EXPECT_EQ((*at)[2].str(), std::to_string(std::stoull(kept[k]) + std::stoull(gone[k])));
            EXPECT_EQ((*at)[3].str(), month_deletions[k]);
        }
        EXPECT_EQ(k, 12u);
    }
    // Each line returned is reported as a failure of its own.
    for (const std::string& line : Log_Totals_Disagreements(db)) ADD_FAILURE() << line;
}

// A sign-up through the sign-up program, as a visitor's form sends it.
void Sign_Up(const Console& console, const std::string& form) {
    // The static counter runs 501, 502 and so on, and is shared by every call in the process.
    static int code = 500;
    ++code;
    // Stores a Turing number session with id code and answer code×7, which the form below then
    // sends back.
    console.Db.Execute("INSERT INTO KIVO_Turing_Number_Sessions VALUES (" + std::to_string(code) + ",'" +
                       std::to_string(code * 7) + "',600,NOW())");
    Cgi_Response response = Run_Cgi(
        "kivosignup.cgi",
        {.Method = "POST",
         .Body = "op=3&Password=pw&TURING_NUMBER_SESSION_ID=" + std::to_string(code) +
                 "&TURING_NUMBER=" + std::to_string(code * 7) + "&" + form,
         .Env = {{"REMOTE_ADDR", "10.1.2." + std::to_string(code % 200)},
                 {"HTTP_SEC_FETCH_SITE", "same-origin"}}},
        console.Folder);
    ASSERT_EQ(response.Exit_Status, 0) << response.Errors;
}

Form Task(const Admin_Pair& pair, const std::string& task, Form more = {}) {
    // MYSQL_TASK goes first in the form, and With_Pair then adds the pair.
    more.insert(more.begin(), {"MYSQL_TASK", task});
    return With_Pair(pair, more);
}

}  // namespace

// The sign-up and status counts of members and advertisers come from the totals the database
// keeps beside their tables: after every kind of change, each figure of their sections is the
// one their rows give.
TEST(StatisticsPage, AccountFiguresAreTheRowsAfterEveryChange) {
    Console console;
    Admin_Pair pair = console.Login();
    const Test_Database& db = console.Db;
    // Set to 0 before the sign-ups, which all run within moments of each other.
    console.Db.Execute("UPDATE KIVO_Signup_Config SET Val='0' WHERE Opt='Same_IP_Blocking_Interval'");
    struct Change {
        const char* Name;
        std::function<void()> Make;
    };
    const Change changes[] = {
        {"sign-ups through the sign-up program",
         [&] {
             // A member signs up with an address he has confirmed.
             db.Execute("INSERT INTO KIVO_EMail_Verification (E_Mail,Code,Verified) VALUES ('ann@example.com',1,1),"
                        "('bob@example.com',2,1)");
             // ut=0 signs up a member by Username, and ut=1 an advertiser by Business_Name.
             Sign_Up(console, "ut=0&Username=ann&E_Mail=ann@example.com");
             Sign_Up(console, "ut=0&Username=bob&E_Mail=bob@example.com");
             Sign_Up(console, "ut=1&Business_Name=shop&E_Mail=shop@example.com");
             // The two counts are joined as strings: "2" members and "1" advertiser read "21".
             EXPECT_EQ(db.Value("SELECT COUNT(*) FROM KIVO_Members") + db.Value("SELECT COUNT(*) FROM KIVO_Advertisers"),
                       "21");
         }},
        {"accounts written by hand over days, months and years, of every status, one without a time",
         [&] {
             // m4, 10 days back, falls just before the oldest day of the window, while m3, 9 days
             // back, is that day. m6 is older than twelve months. m7 has no time, m8 has a zero
             // date and m9's status 5 has no counter.
             db.Execute("INSERT INTO KIVO_Members (Username,Status,Signup_Time) VALUES ('m1',1,NOW()),"
                        "('m2',0,NOW()-INTERVAL 1 DAY),('m3',2,NOW()-INTERVAL 9 DAY),('m4',3,NOW()-INTERVAL 10 DAY),"
                        "('m5',1,NOW()-INTERVAL 40 DAY),('m6',1,NOW()-INTERVAL 400 DAY),('m7',2,NULL),"
                        "('m8',1,'0000-00-00 00:00:00'),('m9',5,NOW()-INTERVAL 3 DAY)");
             db.Execute("INSERT INTO KIVO_Advertisers (Business_Name,Status,Signup_Time) VALUES ('a1',1,NOW()),"
                        "('a2',0,NOW()-INTERVAL 2 DAY),('a3',1,NOW()-INTERVAL 70 DAY),('a4',0,NULL)");
             // d1 counts among the sign-ups five days back and among the deletions yesterday.
             db.Execute("INSERT INTO KIVO_Deleted_Users (Username,Signup_Time,Unsubscribe_Time) VALUES "
                        "('d1',NOW()-INTERVAL 5 DAY,NOW()-INTERVAL 1 DAY)");
         }},
        {"statuses changed on the members page and by hand",
         [&] {
             // Sets m1 to status 3 through the members page, as its form would.
             auto stored = console.Post(
                 "kivo08.cgi", With_Pair(pair, {{"STORE_NEW_USER_IN_DB", "YES"}, {"STORE_OP", "STORE_USER_DETAILS"},
                                                {"USER", "m1"}, {"USERNAME", "m1"}, {"EMAIL", "m1@example.com"},
                                                {"PASSWORD", "pw"}, {"USER_TYPE", "default"}, {"STATUS", "3"},
                                                {"VACATION_END", ""}, {"NOTES", ""}}));
             EXPECT_EQ(db.Value("SELECT Status FROM KIVO_Members WHERE Username='m1'"), "3") << stored.Body;
             db.Execute("UPDATE KIVO_Members SET Status=2 WHERE Username IN ('m2','m5')");
             db.Execute("UPDATE KIVO_Advertisers SET Status=1 WHERE Business_Name='a2'");
         }},
        {"sign-up times moved by hand, to and from none",
         [&] {
             // Moves m1 out of today and m3 out of the window, since m3 was on the oldest day.
             db.Execute("UPDATE KIVO_Members SET Signup_Time=Signup_Time-INTERVAL 1 DAY WHERE Username IN ('m1','m3')");
             db.Execute("UPDATE KIVO_Members SET Signup_Time=NOW()-INTERVAL 2 DAY WHERE Username='m7'");
             db.Execute("UPDATE KIVO_Members SET Signup_Time=NULL WHERE Username='m6'");
             db.Execute("UPDATE KIVO_Advertisers SET Signup_Time=NOW() WHERE Business_Name='a4'");
         }},
        {"deletions on the members and advertisers pages, and by the menu's sweep",
         [&] {
             // Deletes m4 on the members page and a3 on the advertisers page. Both counts are then
             // "0", joined as "00".
             console.Post("kivo08.cgi", With_Pair(pair, {{"DEL_USER", "YES"}, {"USER", "m4"}}));
             console.Post("kivo09.cgi", With_Pair(pair, {{"DEL_ADVERTISER", "YES"}, {"ADVERTISER", "a3"}}));
             EXPECT_EQ(db.Value("SELECT COUNT(*) FROM KIVO_Members WHERE Username='m4'") +
                           db.Value("SELECT COUNT(*) FROM KIVO_Advertisers WHERE Business_Name='a3'"),
                       "00");
             // With this option on, opening the menu is expected to remove every status 2 member.
             db.Execute("UPDATE KIVO_Default_Config SET Val='1' WHERE Opt='Delete_Suspended_Users'");
             ASSERT_TRUE(Is_Menu(console.Post("kivo00.cgi", With_Pair(pair, {{"STEP", "2"}}))));
             EXPECT_EQ(db.Value("SELECT COUNT(*) FROM KIVO_Members WHERE Status=2"), "0");
         }},
        {"a backup restored after more changes",
         [&] {
             // The figures after the restore must be those of the backed-up rows, without late,
             // a1's deletion or the mass status change.
             auto backup = console.Post("kivo03.cgi", Task(pair, "BACKUP_DB", {{"BACKUP_DEST_FILE", "accounts.sql"}}));
             EXPECT_TRUE(Contains(backup.Body, "Backup done.")) << backup.Body;
             db.Execute("INSERT INTO KIVO_Members (Username,Status,Signup_Time) VALUES ('late',1,NOW())");
             db.Execute("DELETE FROM KIVO_Advertisers WHERE Business_Name='a1'");
             db.Execute("UPDATE KIVO_Members SET Status=0");
             auto restore = console.Post("kivo03.cgi", Task(pair, "RESTORE_DB", {{"BACKUP_SOURCE_FILE", "accounts.sql"}}));
             EXPECT_TRUE(Contains(restore.Body, "restored successfully")) << restore.Body;
             EXPECT_EQ(db.Value("SELECT COUNT(*) FROM KIVO_Members WHERE Username='late'"), "0");
         }},
        {"the site's writes after the restore",
         [&] {
             db.Execute("INSERT INTO KIVO_Members (Username,Status,Signup_Time) VALUES ('after',0,NOW()-INTERVAL 4 DAY)");
             db.Execute("UPDATE KIVO_Advertisers SET Status=0 WHERE Business_Name='a1'");
         }},
        {"totals made wrong by hand, counted again by the setup script",
         [&] {
             // Makes the per-day totals wrong and drops the status totals and their Counted_Logs
             // rows. After the setup script runs, the figures must match the rows again.
             db.Execute("UPDATE KIVO_Members_Days SET Entries=Entries+3");
             db.Execute("DELETE FROM KIVO_Advertisers_Statuses");
             db.Execute("DELETE FROM KIVO_Counted_Logs WHERE Log IN ('KIVO_Members','KIVO_Advertisers')");
             Cgi_Response setup = Run_Setup_Script(db.Name);
             ASSERT_EQ(setup.Exit_Status, 0) << setup.Errors;
         }},
        {"a site set up before the totals, upgraded by the setup script",
         [&] {
             // Drops the plain and Restoring_ triggers for each of added, changed and deleted on
             // both account tables.
             for (const char* table : {"KIVO_Members", "KIVO_Advertisers"})
                 for (const char* trigger : {"_Added", "_Changed", "_Deleted"})
                     for (const char* prefix : {"", "Restoring_"})
                         db.Execute("DROP TRIGGER IF EXISTS " + std::string(prefix) + table + trigger);
             db.Execute("DROP TABLE KIVO_Members_Days, KIVO_Members_Statuses, KIVO_Advertisers_Days, "
                        "KIVO_Advertisers_Statuses");
             // This row is added with no trigger and no totals table in place, so only the setup
             // script's counting can show it.
             db.Execute("INSERT INTO KIVO_Members (Username,Status,Signup_Time) VALUES ('untold',1,NOW())");
             Cgi_Response setup = Run_Setup_Script(db.Name);
             ASSERT_EQ(setup.Exit_Status, 0) << setup.Errors;
         }},
    };
    // The changes run in order, each on the state the previous ones left, and every figure is
    // checked after each.
    for (const Change& change : changes) {
        SCOPED_TRACE(change.Name);
        change.Make();
        Expect_Account_Figures(console, pair);
    }
}
