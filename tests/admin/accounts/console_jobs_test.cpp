// The members page's long jobs beside the site's own requests: "Refresh groups" changes the
// members and a counter's reset copies them in short steps by their key, so that paid-visit
// credits made meanwhile (their members two referral levels deep) are never refused and no group is
// refused for them; a reset keeps the table's indexes as they are, and the setup script removes the extra ones that
// resets once left. A reset never runs beside a refresh or another reset: the second waits, or is
// refused with the job in progress named.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include "accounts_fixture.h"
#include "web_server.h"

using namespace kivo_test;

namespace {

// The table's indexes, each with its columns in order.
std::string Indexes(const Test_Database& db, const std::string& table) {
    return db.Value("SELECT GROUP_CONCAT(Columns ORDER BY INDEX_NAME SEPARATOR ' ') FROM (SELECT INDEX_NAME,"
                    "CONCAT(INDEX_NAME,'(',GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX),')') AS Columns FROM "
                    "information_schema.STATISTICS WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME='" + table +
                    "' GROUP BY INDEX_NAME) AS Listed");
}

// The members m1..m<count>: m1..m10 at the top, m11..m110 each referred by one of them, the
// others each referred by one of m11..m110, so that every member past m110 has two uplines.
void Add_Referral_Tree(const Test_Database& db, int count) {
    Add_Levels(db, 2);
    db.Execute("INSERT INTO KIVO_Members (Username,E_Mail,Password,Referrer,Signup_Time,Status) SELECT CONCAT('m',seq),"
               "CONCAT('m',seq,'@example.com'),'pw',CASE WHEN seq<=10 THEN '' WHEN seq<=110 THEN CONCAT('m',(seq-1)%10+1)"
               " ELSE CONCAT('m',(seq-1)%100+11) END,NOW(),1 FROM seq_1_to_" + std::to_string(count) + ";"
               "INSERT INTO KIVO_Uplines (Username,Referrer_1,Referrer_2) SELECT Member.Username,Member.Referrer,"
               "IFNULL(Upline.Referrer,'') FROM KIVO_Members AS Member LEFT JOIN KIVO_Members AS Upline ON "
               "Upline.Username=Member.Referrer");
}

// Groups g1..g<count> with their flag columns and indexes, as the page adds them.
void Add_Groups(const Test_Database& db, int count) {
    std::string columns;
    for (int i = 1; i <= count; ++i) {
        std::string column = "`Group_g" + std::to_string(i) + "_Belonging`";
        db.Execute("INSERT INTO KIVO_Groups_of_Users (Name,Criteria) VALUES ('g" + std::to_string(i) + "','Cash>=" +
                   std::to_string(i % 3) + " AND Username LIKE \"m" + std::to_string(i % 10) + "%\"')");
        columns += std::string(columns.empty() ? "" : ",") + "ADD COLUMN " + column +
                   " TINYINT(1) UNSIGNED NOT NULL DEFAULT 0 AFTER Points,ADD INDEX " + column + " (" + column + ")";
    }
    db.Execute("ALTER TABLE KIVO_Members " + columns);
}

// The first refusal of a page, its line whole, or nothing.
// The first red paragraph of the page but the note of a refresh in progress, which another job's
// page shows while a refresh runs beside it.
std::string First_Refusal(const std::string& body) {
    for (std::size_t refusal = body.find("<p style=\"color:red\">"); refusal != std::string::npos;
         refusal = body.find("<p style=\"color:red\">", refusal + 1)) {
        std::string paragraph = body.substr(refusal, body.find("</p>", refusal) + 4 - refusal);
        if (!Contains(paragraph, "has not ended whole")) return paragraph;
    }
    return {};
}

// The members numbered 1..n with gaps, as deletions leave them: a reset has rows to move.
void Leave_Gaps(const Accounts_Console& page) {
    page.Execute("DELETE FROM KIVO_Members WHERE Username LIKE 'm7__'");
    page.Execute("UPDATE KIVO_Members SET Number=Number+10000 WHERE Number>600");
}

// Whether the members are numbered 1..n, each by one number, and the next one added takes n+1.
std::string Numbering(const Accounts_Console& page) {
    return page.Value("SELECT CONCAT(MIN(Number),'-',MAX(Number),'/',COUNT(*),'/',COUNT(DISTINCT Number),'/',"
                      "(SELECT AUTO_INCREMENT FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE() AND "
                      "TABLE_NAME='KIVO_Members')) FROM KIVO_Members");
}

// The members whose flag in a group differs from what its condition gives.
long long Misflagged(const Test_Database& db) {
    long long wrong = 0;
    for (const auto& group : db.Query("SELECT Name,Criteria FROM KIVO_Groups_of_Users"))
        wrong += std::stoll(db.Value("SELECT COUNT(*) FROM KIVO_Members WHERE `Group_" + group[0] + "_Belonging`<>IF((" +
                                     group[1] + "),1,0)"));
    return wrong;
}

}  // namespace

// Sixteen workers credit paid clicks of members two levels deep, each credit paying the member 1
// and each of his uplines 0.1, for as long as the console refreshes the groups three times and
// resets the members' counter: every credit goes through once, no job refuses anything, every
// balance is exact, every member keeps one number of 1..n and every group's flags follow its
// condition.
TEST(ConsoleJobs, RefreshesAndACounterResetBesideParallelCreditsRefuseNothing) {
    // Enough members for a refresh to take three steps of 500.
    constexpr int Members = 1100, Groups = 10, Workers = 16;
    Accounts_Console page;
    Add_Referral_Tree(page.Db(), Members);
    Add_Groups(page.Db(), Groups);
    Leave_Gaps(page);
    const std::string members = page.Value("SELECT COUNT(*) FROM KIVO_Members");
    const std::string indexes = Indexes(page.Db(), "KIVO_Members");
    // A paid-click visit of each member with two uplines, its timer run out.
    page.Execute("INSERT INTO KIVO_PTC_Campaigns (Name,URL,Comission,Comission_Type,Credit_Upline,Validity_Start,"
                 "Validity_End,Timer) VALUES ('Ad','http://ads.test/Ad',1,0,1,NOW()-INTERVAL 1 DAY,NOW()+INTERVAL 1 DAY,2);"
                 "INSERT INTO KIVO_Timer_Verification (Session_ID,Code,Campaign,Campaign_Type,User,User_Type,IP,Domain,"
                 "Redirected_From,Created,Timer) SELECT Number,Number+7,'Ad',0,Username,'default','10.0.0.9','host.test',"
                 "'',NOW()-INTERVAL 30 SECOND,20 FROM KIVO_Members JOIN KIVO_Uplines USING (Username) WHERE Referrer_2<>''");
    const Rows visits = page.Query("SELECT CONCAT('sid=',Session_ID,'&vc=',Code) FROM KIVO_Timer_Verification");

    // The workers credit the visits one after another until the jobs have ended.
    std::atomic<bool> jobs_done{false};
    std::atomic<std::size_t> taken{0};
    std::atomic<int> sent{0}, refused{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < Workers; ++w)
        workers.emplace_back([&] {
            for (std::size_t visit; !jobs_done && (visit = taken++) < visits.size(); ++sent) {
                Cgi_Response credit = Run_Cgi("kivocrdt.cgi", {.Query = visits[visit][0]}, page.Site.Folder);
                if (Contains(credit.Body, "could not be credited") || credit.Exit_Status != 0) ++refused;
            }
        });
    std::vector<std::string> job_refusals;
    for (const Form& job : {Form{{"REFRESH_GROUPS", "YES"}}, Form{{"RESET_USERS_COUNTER", "YES"}},
                            Form{{"REFRESH_GROUPS", "YES"}}, Form{{"REFRESH_GROUPS", "YES"}}}) {
        std::string body = page.Post("kivo08.cgi", job).Body;
        std::size_t refusal = body.find("<p style=\"color:red\">");
        if (refusal != std::string::npos) job_refusals.push_back(body.substr(refusal, 200));
    }
    jobs_done = true;
    for (auto& worker : workers) worker.join();

    EXPECT_EQ(refused, 0);
    EXPECT_EQ(job_refusals, std::vector<std::string>{});
    // Every visit sent was credited once; the others wait for theirs.
    const std::string credited = std::to_string(sent);
    EXPECT_EQ(page.Value("SELECT CONCAT((SELECT COUNT(*) FROM KIVO_PTC_Stats),'/',(SELECT Clicks FROM KIVO_PTC_Campaigns),"
                         "'/',(SELECT COUNT(*) FROM KIVO_Timer_Verification))"),
              credited + "/" + credited + "/" + std::to_string(visits.size() - sent));
    // Each member: 1 for his own visit, 0.1 for each visit of a member he refers at either level.
    EXPECT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_Members AS Member WHERE Cash<>(SELECT COUNT(*) FROM KIVO_PTC_Stats "
                         "WHERE User=Member.Username)+0.1*(SELECT COUNT(*) FROM KIVO_PTC_Stats JOIN KIVO_Uplines ON "
                         "KIVO_Uplines.Username=KIVO_PTC_Stats.User WHERE Referrer_1=Member.Username OR "
                         "Referrer_2=Member.Username)"),
              "0");
    EXPECT_EQ(page.Value("SELECT SUM(Cash)=" + credited + "*1.2 FROM KIVO_Members"), "1");
    EXPECT_EQ(page.Value("SELECT CONCAT(MIN(Number),'-',MAX(Number),'/',COUNT(*)) FROM KIVO_Members"),
              "1-" + members + "/" + members);
    EXPECT_EQ(Indexes(page.Db(), "KIVO_Members"), indexes);
    // The credits moved balances after the last refresh: one more, alone, flags every member.
    page.Post("kivo08.cgi", {{"REFRESH_GROUPS", "YES"}});
    EXPECT_EQ(Misflagged(page.Db()), 0);
}

// A refresh says why each group it leaves is left: the database's error for a condition it
// refuses, and for a member held by another connection past the step's waiting, its tries
// included, that the table is in use; that group's flags stay as they were until a refresh finds
// the member free.
TEST(ConsoleJobs, ARefreshNamesWhyItLeavesAGroup) {
    Accounts_Console page;
    Add_Member(page.Db(), "ann");
    Add_Member(page.Db(), "bob");
    page.Execute("INSERT INTO KIVO_Groups_of_Users (Name,Criteria) VALUES ('bad','No_Such_Column=1'),('gold','Status=1');"
                 "ALTER TABLE KIVO_Members ADD COLUMN Group_bad_Belonging TINYINT(1) UNSIGNED NOT NULL DEFAULT 0,"
                 "ADD COLUMN Group_gold_Belonging TINYINT(1) UNSIGNED NOT NULL DEFAULT 0");
    const auto start = std::chrono::steady_clock::now();
    std::string body;
    {
        Held_Rows bob(page.Db().Name, "SELECT * FROM KIVO_Members WHERE Username='bob' FOR UPDATE");
        body = page.Post("kivo08.cgi", {{"REFRESH_GROUPS", "YES"}}).Body;
    }
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 15 + 1 + 5.0);
    EXPECT_TRUE(Contains(body, "<p style=\"color:red\">The condition of the group bad is refused: Unknown column "
                               "&#39;No_Such_Column&#39;"))
        << body.substr(0, 3000);
    EXPECT_TRUE(Contains(body, "<p style=\"color:red\">The group gold could not be refreshed: " + Table_In_Use_Text + "</p>"))
        << body.substr(0, 3000);
    EXPECT_EQ(page.Value("SELECT GROUP_CONCAT(Group_gold_Belonging ORDER BY Number) FROM KIVO_Members"), "0,0");
    body = page.Post("kivo08.cgi", {{"REFRESH_GROUPS", "YES"}}).Body;
    EXPECT_FALSE(Contains(body, "The group gold")) << body.substr(0, 3000);
    EXPECT_EQ(page.Value("SELECT GROUP_CONCAT(Group_gold_Belonging ORDER BY Number) FROM KIVO_Members"), "1,1");
}

// Three resets of each counter leave its table's indexes as they were and number the rows 1..n in
// the order of their numbers; the extra indexes that resets once added (one each) are removed by
// the setup script run again, which a second run finds nothing more to do for.
TEST(ConsoleJobs, ACounterResetKeepsTheTablesIndexesAndTheSetupScriptRemovesTheExtraOnes) {
    Accounts_Console page;
    page.Execute("INSERT INTO KIVO_Members (Username) VALUES ('ann'),('bob'),('cid'),('dee');"
                 "INSERT INTO KIVO_Advertisers (Business_Name) VALUES ('Acme'),('Bolt'),('Crux');"
                 "INSERT INTO KIVO_Groups_of_Users (Name,Criteria) VALUES ('g1','1'),('g2','1'),('g3','1');"
                 "INSERT INTO KIVO_PTC_Campaigns (Name) VALUES ('p1'),('p2'),('p3');"
                 "DELETE FROM KIVO_Members WHERE Username='bob'; DELETE FROM KIVO_Advertisers WHERE Business_Name='Acme';"
                 "DELETE FROM KIVO_Groups_of_Users WHERE Name='g2'; DELETE FROM KIVO_PTC_Campaigns WHERE Name='p1'");
    const struct {
        const char* program;
        const char* flag;
        const char* table;
        const char* name;  // the column that names a row
        const char* numbered;
    } cases[] = {
        {"kivo08.cgi", "RESET_USERS_COUNTER", "KIVO_Members", "Username", "1:ann,2:cid,3:dee,4:eve"},
        {"kivo09.cgi", "RESET_ADVERTISERS_COUNTER", "KIVO_Advertisers", "Business_Name", "1:Bolt,2:Crux,3:eve"},
        {"kivo08.cgi", "RESET_GROUPS_COUNTER", "KIVO_Groups_of_Users", "Name", "1:g1,2:g3,3:eve"},
        {"kivo04.cgi", "RESET_PTC_COUNTER", "KIVO_PTC_Campaigns", "Name", "1:p2,2:p3,3:eve"},
    };
    std::map<std::string, std::string> indexes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        indexes[c.table] = Indexes(page.Db(), c.table);
        for (int reset = 0; reset < 3; ++reset) {
            std::string body = page.Post(c.program, {{c.flag, "YES"}}).Body;
            EXPECT_FALSE(Contains(body, "The counter")) << body.substr(0, 3000);
        }
        EXPECT_EQ(Indexes(page.Db(), c.table), indexes[c.table]);
        // A row added next takes the number after the last one.
        page.Execute(std::string("INSERT INTO ") + c.table + " (" + c.name + ") VALUES ('eve')");
        EXPECT_EQ(page.Value(std::string("SELECT GROUP_CONCAT(Number,':',") + c.name + " ORDER BY Number) FROM " + c.table),
                  c.numbered);

        // As the resets of before left the table.
        for (int reset = 0; reset < 3; ++reset)
            page.Execute(std::string("ALTER TABLE ") + c.table +
                         " DROP COLUMN Number, ADD COLUMN Number INT UNSIGNED NOT NULL AUTO_INCREMENT UNIQUE FIRST");
        EXPECT_EQ(page.Value(std::string("SELECT COUNT(DISTINCT INDEX_NAME) FROM information_schema.STATISTICS WHERE "
                                         "TABLE_SCHEMA=DATABASE() AND COLUMN_NAME='Number' AND TABLE_NAME='") + c.table + "'"),
                  "4");
    }
    for (int run = 0; run < 2; ++run) {
        Cgi_Response script = Run_Setup_Script(page.Db().Name);
        EXPECT_EQ(script.Exit_Status, 0) << script.Raw;
        for (const auto& c : cases) EXPECT_EQ(Indexes(page.Db(), c.table), indexes[c.table]) << c.table;
    }
}

namespace {

// The members m1..m1100 in groups g1, g2 of every active member, their flags not yet set, numbered
// with a gap from 601 on (the reset has rows to move); the member m700, in the walk's second step,
// is held by another connection, for three seconds from now unless told otherwise: a job waits
// for him midway.
std::unique_ptr<Held_Rows> Members_With_One_Held(
    const Accounts_Console& page,
    std::optional<std::chrono::milliseconds> lets_go_after = std::chrono::seconds(3)) {
    Add_Referral_Tree(page.Db(), 1100);
    Add_Groups(page.Db(), 2);
    page.Execute("UPDATE KIVO_Groups_of_Users SET Criteria='Status=1'");
    page.Execute("UPDATE KIVO_Members SET Number=Number+10000 WHERE Number>600");
    return std::make_unique<Held_Rows>(page.Db().Name, "SELECT * FROM KIVO_Members WHERE Username='m700' FOR UPDATE",
                                       lets_go_after);
}

// The note of the groups section that a refresh has not ended whole.
const std::string Unfinished_Note = "has not ended whole: it is running still, or it was cut short or refused.";

}  // namespace

// A refresh of the groups and a reset of the members' counter write their page as they go: the
// page's head and a first line before the job ends, a line of how far it got while it waits for a
// member, and an end line that says it is done. A reader that leaves midway (its browser closed)
// ends neither: the job goes on to its end, every member flagged or numbered, and nothing is left
// marked unfinished.
TEST(ConsoleJobs, AJobsPageIsReadAsItIsWrittenAndItsJobEndsWhenTheReaderLeaves) {
    using namespace std::chrono_literals;
    const struct {
        const char* what;
        const char* flag;
        std::string line, end;
        bool leave;
        const char* after_held;  // the rows done at the step after the held member, if the page shows them
    } cases[] = {
        {"refresh read", "REFRESH_GROUPS", " of 1100 members refreshed.<br>", "The groups were refreshed.<br>", false,
         "1000"},
        {"refresh left", "REFRESH_GROUPS", " of 1100 members refreshed.<br>", "The groups were refreshed.<br>", true,
         "1000"},
        // The reset waits for the lock of its first step while the member is held, its page saying
        // how far it got meanwhile (nothing yet), then renumbers the members in a few quick steps:
        // their lines may come too soon after the last to be written.
        {"reset read", "RESET_USERS_COUNTER", " of 1100 rows renumbered.<br>", "The rows were renumbered.<br>", false,
         ""},
        {"reset left", "RESET_USERS_COUNTER", " of 1100 rows renumbered.<br>", "The rows were renumbered.<br>", true,
         ""},
    };
    for (const auto& c : cases) {
        Accounts_Console page;
        std::unique_ptr<Held_Rows> held = Members_With_One_Held(page);
        auto job = page.Site.Post_Streamed("kivo08.cgi", With_Pair(page.Pair, {{c.flag, "YES"}}));
        EXPECT_TRUE(job->Read_Until("0" + c.line, 2s)) << c.what << "\n" << job->So_Far();
        EXPECT_TRUE(Contains(job->So_Far(), "Content-Type: text/html\n\n")) << c.what;
        EXPECT_FALSE(job->Ended()) << c.what;
        if (c.leave) job->Leave();
        Cgi_Response answer = job->Finish();
        EXPECT_EQ(answer.Exit_Status, 0) << c.what;
        if (!c.leave) {
            // A line while the job waits for the held member or once he was let go, then the end.
            std::size_t lines = 0;
            for (std::size_t at = answer.Body.find(c.line); at != std::string::npos; at = answer.Body.find(c.line, at + 1))
                ++lines;
            EXPECT_GE(lines, 2u) << c.what << "\n" << answer.Body;
            EXPECT_TRUE(Contains(answer.Body, c.after_held + c.line)) << c.what << "\n" << answer.Body;
            EXPECT_TRUE(Contains(answer.Body, c.end)) << c.what;
            EXPECT_TRUE(Contains(answer.Body, "</html>")) << c.what;
            EXPECT_FALSE(Contains(answer.Body, Unfinished_Note)) << c.what;
        }
        EXPECT_EQ(page.Value("SELECT CONCAT(MIN(Number),'-',MAX(Number),'/',COUNT(*)) FROM KIVO_Members"),
                  c.flag == std::string("RESET_USERS_COUNTER") ? "1-1100/1100" : "1-11100/1100")
            << c.what;
        if (c.flag == std::string("REFRESH_GROUPS")) {
            EXPECT_EQ(Misflagged(page.Db()), 0) << c.what;
        }
        EXPECT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_Default_Config WHERE Opt LIKE 'Groups\\_Refresh%'"), "0")
            << c.what;
    }
}

// A refresh ended midway by its web server (a TERM, then a KILL, as a server ends a request it
// gives up on) leaves some members flagged anew and others not: the groups section says so until
// a refresh ends whole, which flags every member.
TEST(ConsoleJobs, ARefreshCutShortIsNamedOnTheGroupsPageUntilOneEndsWhole) {
    using namespace std::chrono_literals;
    Accounts_Console page;
    std::unique_ptr<Held_Rows> held = Members_With_One_Held(page);
    {
        auto job = page.Site.Post_Streamed("kivo08.cgi", With_Pair(page.Pair, {{"REFRESH_GROUPS", "YES"}}));
        ASSERT_TRUE(job->Read_Until(" of 1100 members refreshed.", 2s)) << job->So_Far();
        // Killed once it has begun to flag (its mark is written just before), while it waits for m700.
        auto begun = [&] {
            return page.Value("SELECT COUNT(*) FROM KIVO_Default_Config WHERE Opt='Groups_Refresh_Unfinished'") == "1";
        };
        for (auto end = std::chrono::steady_clock::now() + 2s; !begun() && std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(begun());
        job->Signal(SIGKILL);
        job->Finish();
    }
    held.reset();
    EXPECT_GT(Misflagged(page.Db()), 0);
    std::string body = page.Post("kivo08.cgi", {}).Body;
    EXPECT_TRUE(Contains(body, Unfinished_Note)) << body.substr(0, 4000);
    body = page.Post("kivo08.cgi", {{"REFRESH_GROUPS", "YES"}}).Body;
    EXPECT_TRUE(Contains(body, "The groups were refreshed.")) << body.substr(0, 4000);
    EXPECT_FALSE(Contains(body, Unfinished_Note));
    EXPECT_EQ(Misflagged(page.Db()), 0);
}

// Through the site's own web server: the refresh's page reaches the browser as it is written, its
// first line while the job waits for a member, the rest once he is let go.
TEST(ConsoleJobs, ThroughTheWebServerARefreshsPageArrivesAsItIsWritten) {
    using namespace std::chrono_literals;
    Accounts_Console page;
    std::unique_ptr<Held_Rows> held = Members_With_One_Held(page, std::nullopt);
    Web_Server site(page.Db().Name);
    const std::string form = Encode(With_Pair(page.Pair, {{"REFRESH_GROUPS", "YES"}}));
    const std::string request = "POST /cgi-bin/kivo08.cgi HTTP/1.0\r\nHost: 127.0.0.1\r\nReferer: " +
                                site.Url("/cgi-bin/kivo00.cgi?STEP=1") +
                                "\r\nSec-Fetch-Site: same-origin\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form;
    int browser = Loopback_Connect(site.Port);
    ASSERT_GE(browser, 0);
    ASSERT_EQ(write(browser, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    // Reads until the answer holds the part or the server closes; whether it holds the part.
    std::string got;
    auto read_until = [&](const std::string& part) {
        for (auto end = std::chrono::steady_clock::now() + 20s;
             !Contains(got, part) && std::chrono::steady_clock::now() < end;) {
            pollfd ready = {browser, POLLIN, 0};
            char buffer[4096];
            ssize_t read_now = poll(&ready, 1, 200) > 0 ? read(browser, buffer, sizeof buffer) : 0;
            if (read_now < 0 || (read_now == 0 && ready.revents)) break;
            got.append(buffer, static_cast<std::size_t>(read_now));
        }
        return Contains(got, part);
    };
    EXPECT_TRUE(read_until("0 of 1100 members refreshed.<br>")) << got;
    EXPECT_TRUE(Contains(got, "HTTP/1.0 200 OK")) << got;
    EXPECT_FALSE(Contains(got, "The groups were refreshed."));
    held.reset();
    EXPECT_TRUE(read_until("</html>")) << got;
    EXPECT_TRUE(Contains(got, "The groups were refreshed.<br>")) << got;
    close(browser);
    EXPECT_EQ(Misflagged(page.Db()), 0);
}

// A reset sent together with a refresh, or with another reset, waits for it (or it for the reset):
// both pages say they are done and are, every member is numbered 1..n and flagged as the
// conditions say. The refresh ends flagging by the members' numbers after or before the reset's
// renumbering, never across it.
TEST(ConsoleJobs, AResetSentWithARefreshOrAnotherResetWaitsForItAndLeavesFlagsAndNumbersRight) {
    // Enough members and groups for a refresh of several steps that lasts as long as the reset.
    constexpr int Members = 5000, Groups = 20;
    for (const char* other : {"REFRESH_GROUPS", "RESET_USERS_COUNTER"}) {
        SCOPED_TRACE(other);
        Accounts_Console page;
        Add_Referral_Tree(page.Db(), Members);
        Add_Groups(page.Db(), Groups);
        Leave_Gaps(page);
        const std::string members = page.Value("SELECT COUNT(*) FROM KIVO_Members");
        std::string first, second;
        std::thread together([&] { first = page.Post("kivo08.cgi", {{other, "YES"}}).Body; });
        second = page.Post("kivo08.cgi", {{"RESET_USERS_COUNTER", "YES"}}).Body;
        together.join();
        EXPECT_EQ(First_Refusal(first), "");
        EXPECT_EQ(First_Refusal(second), "");
        EXPECT_EQ(Numbering(page), "1-" + members + "/" + members + "/" + members + "/" +
                                       std::to_string(std::stoll(members) + 1));
        if (std::string(other) == "REFRESH_GROUPS") {
            EXPECT_EQ(Misflagged(page.Db()), 0);
        }
    }
}

// A reset and a refresh refuse while the other job stays in progress past their wait (the
// programs' waits cut short here), each naming the job in progress, and change nothing.
TEST(ConsoleJobs, AResetOrARefreshRefusesNamingTheJobInProgress) {
    const struct {
        const char* what;
        const char* held;  // the named lock the job in progress holds
        const char* flag;
        const char* refusal;
    } cases[] = {
        {"a refresh beside a reset", "numbers of KIVO_Members", "REFRESH_GROUPS",
         "The groups could not be refreshed: a reset of the counter is in progress. Try again once it has ended."},
        {"a reset beside a reset", "numbers of KIVO_Members", "RESET_USERS_COUNTER",
         "The counter could not be reset: another reset of the counter is in progress. Try again once it has ended."},
        {"a reset beside a refresh", "numbers of KIVO_Members refreshed 0", "RESET_USERS_COUNTER",
         "The counter could not be reset: a refresh of the groups is in progress. Try again once it has ended."},
        {"a reset beside a mailer run", "numbers of KIVO_Members mailed 5", "RESET_USERS_COUNTER",
         "The counter could not be reset: a mailer run is in progress. Try again once it has ended."},
    };
    Accounts_Console page;
    Add_Referral_Tree(page.Db(), 20);
    Add_Groups(page.Db(), 2);
    page.Execute("DELETE FROM KIVO_Members WHERE Username='m5'");
    page.Site.Use_Impatient_Waits();
    const std::string members = Checksum_All(page.Db());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string body;
        {
            Held_Rows job(page.Db().Name, std::string("SELECT GET_LOCK(MD5(CONCAT(DATABASE(),'/','") + c.held + "')),0)");
            body = page.Post("kivo08.cgi", {{c.flag, "YES"}}).Body;
        }
        EXPECT_EQ(First_Refusal(body), std::string("<p style=\"color:red\">") + c.refusal + "</p>");
        EXPECT_EQ(Checksum_All(page.Db()), members);
    }
}

// Members signing up while the counter is reset take the numbers after the others': none keeps a
// number from before, and the next one takes the number after the last.
TEST(ConsoleJobs, MembersAddedDuringAResetTakeTheNextNumbers) {
    Accounts_Console page;
    Add_Referral_Tree(page.Db(), 2000);
    Leave_Gaps(page);
    std::atomic<bool> reset_done{false};
    std::atomic<int> added{0};
    std::thread signups([&] {
        for (int i = 0; !reset_done; ++i, ++added)
            page.Execute("INSERT INTO KIVO_Members (Username) VALUES ('new" + std::to_string(i) + "')");
    });
    std::string body = page.Post("kivo08.cgi", {{"RESET_USERS_COUNTER", "YES"}}).Body;
    reset_done = true;
    signups.join();
    EXPECT_EQ(First_Refusal(body), "");
    EXPECT_GT(added, 0);
    const std::string members = page.Value("SELECT COUNT(*) FROM KIVO_Members");
    EXPECT_EQ(Numbering(page), "1-" + members + "/" + members + "/" + members + "/" +
                                   std::to_string(std::stoll(members) + 1));
}
