// The paid-visit programs with a database they cannot reach, or lose midway: each tells the
// database, as the site's other programs do, never an empty page, "not logged in" or "no such
// campaign".
#include <gtest/gtest.h>
#include <mysql.h>

#include <chrono>
#include <thread>

#include "visit_site.h"

using namespace kivo_test;

namespace {

const std::string Cant_Connect_Page = "<h3>Can't connect to database.</h3>";
const std::string Cant_Connect_Line = "Can't to connect to database!";  // the timer frame's own
const std::string Cant_Connect_Script =
    "document.writeln('<span style=\"border:1px solid black\">Can\\'t connect to database.</span>');\n";

// Max is logged in with an open session; Shop is a paid click and an ad of members' sites, Park
// a surfed site. Max has a ripe pending click (11, 22) and a ripe pending surf (33, 44).
struct Reached_Site : Visit_Site {
    Reached_Site() {
        Member("Max");
        Login_Session("Max");
        Ptc_Campaign("Shop", "1", "0", "0",
                     {{"Aff_Site_Click_Comission", "0.1"}, {"Clicks_Until_Expiration", "100"},
                      {"Exposures_Until_Expiration", "100"}, {"HTML_Ad", "'<b>Sale</b>'"}});
        Campaign("KIVO_PTS_Campaigns", "Park", "0.5", "0", "0", {{"URL", "'http://sites.test/Park'"}, {"Timer", "3"}});
        Pending_Timer(11, 22, "Shop", "Max");
        Database.Execute("INSERT INTO KIVO_Surf_Verification (Session_ID,Code,PTS,User,User_Type,IP,Domain,Created,Timer) "
                         "VALUES (33,44,'Park','Max','default','10.0.0.9','host.test',NOW()-INTERVAL 1 HOUR,3)");
    }
};

struct Visit_Request {
    const char* What;
    std::string Program, Query;
    const std::string& Answer;  // what it says of the database
};

const Visit_Request Visit_Requests[] = {
    {"a paid click", "kivoclick.cgi", "id=Shop&type=ptc", Cant_Connect_Page},
    {"the manual surf's first site", "kivonvcrdtm.cgi", "", Cant_Connect_Page},
    {"the automatic surf's first site", "kivonvcrdt.cgi", "", Cant_Connect_Page},
    {"the surf's next site", "kivonvcrdt.cgi", "sid=33&vc=44", Cant_Connect_Page},
    {"the automatic surf's frameset", "kivoautosurf.cgi", "", Cant_Connect_Page},
    {"the timer's credit", "kivocrdt.cgi", "sid=11&vc=22", Cant_Connect_Line},
    {"a click on a member's site", "kivoshowad.cgi", "op=1&ptc=Shop&type=html&aff=Max", Cant_Connect_Page},
    {"an ad on a member's site", "kivoshowad.cgi", "op=0&type=html&aff=Max", Cant_Connect_Script},
};

Cgi_Response Ask(const Visit_Site& site, const Visit_Request& request, const std::map<std::string, std::string>& env = {}) {
    std::map<std::string, std::string> all = {{"HTTP_COOKIE", Member_Cookies("Max")}, {"REMOTE_ADDR", "10.4.4.4"}};
    for (const auto& [name, value] : env) all[name] = value;
    return site.Run(request.Program, request.Query, all);
}

// Told as the database: the program's answer of it, once, and no refusal nor page of a visit.
void Expect_Told(const Cgi_Response& response, const Visit_Request& request) {
    EXPECT_EQ(response.Exit_Status, 0);
    EXPECT_EQ(response.Header("Location"), "") << response.Raw.substr(0, 2000);
    EXPECT_TRUE(Contains(response.Body, request.Answer)) << response.Raw.substr(0, 2000);
    EXPECT_FALSE(Contains(response.Body, "<frameset")) << response.Raw.substr(0, 2000);
    std::size_t first = response.Raw.find("Content-Type:");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(response.Raw.find("Content-Type:", first + 1), std::string::npos) << response.Raw.substr(0, 2000);
}

// Nothing was credited, counted or spent.
void Expect_Nothing_Done(const Reached_Site& site) {
    EXPECT_EQ(site.Cash("Max"), "0");
    EXPECT_EQ(site.Count("KIVO_Creditings"), 0);
    EXPECT_EQ(site.Count("KIVO_Timer_Verification WHERE Session_ID=11"), 1);
    EXPECT_EQ(site.Count("KIVO_Surf_Verification WHERE Session_ID=33"), 1);
    EXPECT_EQ(site.Value("SELECT CONCAT(Clicks,' ',Exposures) FROM KIVO_PTC_Campaigns WHERE Name='Shop'"), "0 0");
}

// A connection of the database user that the test holds open.
struct Open_Connection {
    MYSQL* Connection = mysql_init(nullptr);
    Open_Connection(const std::string& user, const std::string& database) {
        if (!mysql_real_connect(Connection, "localhost", user.c_str(), Db_Password, database.c_str(), 0,
                                Server_Socket().c_str(), 0))
            ADD_FAILURE() << mysql_error(Connection);
    }
    ~Open_Connection() { mysql_close(Connection); }
};

// Runs the request while another connection holds the table locked; once the program is seen
// waiting for it, its connection is killed, as a server ends a connection midway.
Cgi_Response Lost_While_Waiting(const Reached_Site& site, const std::string& table, const Visit_Request& request) {
    Held_Rows lock(site.Database.Name, "LOCK TABLES " + table + " WRITE");
    Cgi_Response response;
    std::thread run([&] { response = Ask(site, request); });
    std::string waiting;
    for (int i = 0; i < 400 && waiting.empty(); ++i) {
        Rows rows = Query("", "SELECT ID FROM information_schema.PROCESSLIST WHERE USER='" + std::string(Db_User) +
                                  "' AND DB='" + site.Database.Name + "' AND STATE LIKE 'Waiting for table%'");
        if (rows.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        else waiting = rows[0][0];
    }
    EXPECT_NE(waiting, "") << "the program never waited for " << table;
    if (!waiting.empty()) Execute("", "KILL CONNECTION " + waiting);
    run.join();
    lock.Release();
    return response;
}

}  // namespace

// The server down, or the site's user's connections all taken (as a full server refuses them).
TEST(Unreached_Database, EveryVisitProgramTellsADatabaseItCannotReach) {
    Reached_Site site;
    Execute("", "CREATE USER IF NOT EXISTS 'kivo_full'@'localhost' IDENTIFIED BY '" + std::string(Db_Password) +
                    "' WITH MAX_USER_CONNECTIONS 1;GRANT ALL PRIVILEGES ON `" + site.Database.Name +
                    "`.* TO 'kivo_full'@'localhost'");
    for (const auto& request : Visit_Requests) {
        SCOPED_TRACE(request.What);
        Expect_Told(Ask(site, request, {{"MYSQL_UNIX_PORT", site.Folder.File("no-server.sock")}}), request);
    }
    Write_Test_Config(site.Folder.File("kivoaux.cgi"), site.Database.Name, "http://127.0.0.1", "kivo_full");
    {
        Open_Connection taken("kivo_full", site.Database.Name);
        for (const auto& request : Visit_Requests) {
            SCOPED_TRACE(std::string(request.What) + ", connections full");
            Expect_Told(Ask(site, request), request);
        }
    }
    Execute("", "DROP USER 'kivo_full'@'localhost'");
    Expect_Nothing_Done(site);
}

// The connection ended while the program waits for a table: after the login was read (the
// session's table), or before the pending visit (its table) or the campaign could be.
TEST(Unreached_Database, AVisitWhoseDatabaseIsLostMidwayIsToldSo) {
    struct Lost_Case {
        std::size_t Request;  // of Visit_Requests
        const char* Table;
    } cases[] = {
        {0, "KIVO_Users_Login_Sessions"}, {1, "KIVO_Users_Login_Sessions"}, {2, "KIVO_Users_Login_Sessions"},
        {3, "KIVO_Surf_Verification"},    {5, "KIVO_Timer_Verification"},   {6, "KIVO_PTC_Campaigns"},
    };
    Reached_Site site;
    for (const auto& c : cases) {
        const Visit_Request& request = Visit_Requests[c.Request];
        SCOPED_TRACE(std::string(request.What) + ", " + c.Table);
        Expect_Told(Lost_While_Waiting(site, c.Table, request), request);
    }
    Expect_Nothing_Done(site);
}

// A table the login needs cannot be read while the database answers: a failed statement is no
// account and no session, and no database out of reach either; the visit is refused as such.
TEST(Unreached_Database, ALoginThatCannotBeReadRefusesTheVisit) {
    static const std::string refusal = "Nothing was changed: please try again in a moment.";
    struct Unreadable_Case {
        std::size_t Request;
        const char* Table;
    } cases[] = {{0, "KIVO_Members"}, {0, "KIVO_Users_Login_Sessions"}, {1, "KIVO_Members"},
                 {2, "KIVO_Users_Login_Sessions"}, {0, "KIVO_PTC_Campaigns"}};
    for (const auto& c : cases) {
        const Visit_Request& request = Visit_Requests[c.Request];
        SCOPED_TRACE(std::string(request.What) + ", " + c.Table);
        Reached_Site site;
        site.Database.Execute(std::string("RENAME TABLE ") + c.Table + " TO Unreadable");
        auto response = Ask(site, request);
        Expect_Told(response, {request.What, request.Program, request.Query, refusal});
        EXPECT_FALSE(Contains(response.Body, "Can't connect")) << response.Raw.substr(0, 2000);
        // No password was compared: no failure is counted on the member.
        EXPECT_EQ(site.Count("KIVO_Login_Failures WHERE Failures>0"), 0);
    }
}
