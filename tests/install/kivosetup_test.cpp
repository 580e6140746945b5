#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "harness.h"
#include "kivo/scramble.h"
#include "kivo/waits.h"

using namespace kivo_test;
namespace fs = std::filesystem;

namespace {

// An empty database, as a new installation has before its setup.
struct Empty_Database {
    std::string Name = "kivo_setup_" + std::to_string(getpid());
    Empty_Database() { Execute("", "DROP DATABASE IF EXISTS " + Name + "; CREATE DATABASE " + Name); }
    ~Empty_Database() {
        try {
            Execute("", "DROP DATABASE IF EXISTS " + Name);
        } catch (...) {
        }
    }
    std::string Value(const std::string& statement) const {
        Rows rows = Query(Name, statement);
        return rows.empty() ? std::string() : rows[0][0];
    }
};

std::map<std::string, std::string> Checksums(const std::string& database) {
    std::map<std::string, std::string> sums;
    for (const auto& row : Query(database, "SHOW TABLES"))
        sums[row[0]] = Query(database, "CHECKSUM TABLE " + row[0])[0][1];
    return sums;
}

bool Done(const Cgi_Response& page) { return Contains(page.Body, "<h4>Setup Done!</h4>"); }

// The setup page posted with a login by its own form, as the administrator reruns it on an
// installed site.
Cgi_Request Rerun(const std::string& user = Admin_User, const std::string& password = Admin_Password,
                  const std::string& address = "127.0.0.1") {
    return {.Method = "POST",
            .Body = "USERNAME=" + user + "&PASSWORD=" + password,
            .Env = {{"REMOTE_ADDR", address}, {"HTTP_SEC_FETCH_SITE", "same-origin"}}};
}

}  // namespace

TEST(Kivosetup, CreatesEveryTableAndItsFixedRowsThenKeepsThemOnASecondRun) {
    Empty_Database database;
    Site_Folder site(database.Name);
    auto page = Run_Cgi("kivosetup.cgi", {}, site.Path);
    ASSERT_TRUE(Done(page)) << page.Body.substr(0, 3000);
    EXPECT_TRUE(Contains(page.Body, "<title>Kivoforge Setup</title>"));
    EXPECT_TRUE(Contains(page.Body, "<a href=\"kivoforge.cgi\""));

    EXPECT_EQ(Query(database.Name, "SHOW TABLES LIKE 'KIVO\\_%'").size(), Site_Table_Count());
    EXPECT_EQ(database.Value("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA='" + database.Name +
                             "' AND (ENGINE<>'InnoDB' OR TABLE_COLLATION NOT LIKE 'latin1%')"),
              "0");
    struct Fixed {
        const char* statement;
        const char* expected;
    } fixed[] = {
        {"SELECT COUNT(*) FROM KIVO_Default_Messages WHERE ID BETWEEN 0 AND 6", "7"},
        {"SELECT COUNT(*) FROM KIVO_Default_Messages WHERE ID=0 AND Body LIKE '%<!--^CODE^-->%'", "1"},
        {"SELECT COUNT(*) FROM KIVO_Secure_Login_Code", "1"},
        {"SELECT LENGTH(Code) FROM KIVO_Secure_Login_Code", "16"},
        {"SELECT COUNT(*) FROM KIVO_Login_Stats", "1"},
        {"SELECT COUNT(*) FROM KIVO_Pages_Locations WHERE Required=1", "42"},
        {"SELECT COUNT(*) FROM KIVO_Pages_Locations WHERE Name IN ('Page_Not_Found','User_Not_Logged',"
         "'Turing_Number_Not_Match','Blocked_Country','Timer_Pos_Confirm','AutoSurf_No_Campaign')",
         "6"},
        {"SELECT COUNT(*) FROM KIVO_Default_Config WHERE Val IS NULL", "0"},
        {"SELECT Val FROM KIVO_Default_Config WHERE Opt='Admin_Session_Time_Out'", "3600"},
        {"SELECT COUNT(*) FROM KIVO_Default_Config WHERE Opt IN ('Site_URL','Site_Name','kivo.cgi_Alias',"
         "'kivoclick.cgi_Alias','Session_Time_Out','Point_Value','Minimum_Payout','PHP_Temp_Dir','PHP_Temp_URL',"
         "'Max_Mailer_Childs','Max_Mailer_Running_Time','Sendmail_Path','User_Login_With_EMail',"
         "'Advertiser_Login_With_EMail','Max_Login_Interval','Delete_Suspended_Users','Free_Referrals_Redistribution')",
         "17"},
        {"SELECT COUNT(*) FROM KIVO_Signup_Config WHERE Opt IN ('Verify_Member_EMail','Suspend_Members_Signup',"
         "'Suspend_Advertisers_Signup','Max_Members_Signup','Max_Advertisers_Signup','Same_IP_Blocking_interval',"
         "'Members_Signup_Bonus','Members_Signup_Bonus_Type','Advertisers_Signup_Bonus','Send_Welcome_Mail_To_Member',"
         "'Send_Welcome_Mail_To_Advertiser','Inform_About_New_Member','Inform_About_New_Advertiser')",
         "13"},
        // 8.8.8.8 and a country whose name holds a quote.
        {"SELECT Two_Digit FROM KIVO_Countries_Info WHERE IP_From<=134744072 AND IP_To>=134744072", "US"},
        {"SELECT COUNT(*) > 100000 FROM KIVO_Countries_Info", "1"},
        {"SELECT COUNT(*) > 0 FROM KIVO_Countries_Info WHERE Country_Name LIKE 'C_te d''Ivoire'", "1"},
    };
    for (const auto& f : fixed) EXPECT_EQ(database.Value(f.statement), f.expected) << f.statement;
    // Every page file the registry names is there.
    for (const auto& row : Query(database.Name, "SELECT Location FROM KIVO_Pages_Locations"))
        EXPECT_TRUE(fs::exists(fs::path(Cgi_Bin()) / row[0])) << row[0];

    // The site changes some rows; a second run keeps them and adds nothing.
    Execute(database.Name,
            "UPDATE KIVO_Default_Config SET Val='My Site' WHERE Opt='Site_Name';"
            "UPDATE KIVO_Secure_Login_Code SET Code=1234567890123456;"
            "UPDATE KIVO_Login_Stats SET Current_Login=NOW();"
            "UPDATE KIVO_Default_Messages SET Subject='Hello' WHERE ID=1;"
            "UPDATE KIVO_Pages_Locations SET Location='../templates/mine.html' WHERE Name='Blocked_Browser';"
            "INSERT INTO KIVO_Members (Username,E_Mail) VALUES ('ann','ann@example.com')");
    auto before = Checksums(database.Name);
    page = Run_Cgi("kivosetup.cgi", Rerun(), site.Path);
    ASSERT_TRUE(Done(page)) << page.Body.substr(0, 3000);
    EXPECT_EQ(Checksums(database.Name), before);
    EXPECT_EQ(database.Value("SELECT Val FROM KIVO_Default_Config WHERE Opt='Site_Name'"), "My Site");
    EXPECT_EQ(database.Value("SELECT Code FROM KIVO_Secure_Login_Code"), "1234567890123456");
}

TEST(Kivosetup, AFailingScriptIsNotReportedAsDone) {
    Test_Database database;  // already holds every table
    Site_Folder site(database.Name);
    fs::remove(site.File("kivo.sql"));
    { std::ofstream(site.File("kivo.sql")) << "SELECT '<b>shown</b>' AS Text;\nSELECT nonsense FROM;\n"; }
    auto page = Run_Cgi("kivosetup.cgi", Rerun(), site.Path);
    EXPECT_FALSE(Done(page));
    EXPECT_TRUE(Contains(page.Body, "<h4>Kivoforge&trade; seems to be improperly installed</h4>"));
    EXPECT_TRUE(Contains(page.Body, "&lt;b&gt;shown&lt;/b&gt;"));
    EXPECT_FALSE(Contains(page.Body, "<b>shown</b>"));
    EXPECT_TRUE(Contains(page.Body, "ERROR"));
}

// A table that another connection keeps in use (a long query, an open transaction), or a row of it
// that the script writes, stops the script after its short wait: the page names that cause, not a
// faulty installation, and once the table is free the setup runs whole.
TEST(Kivosetup, ATableOrRowInUseIsNamedAsTheCause) {
    const struct {
        const char* what;
        const char* held;
    } cases[] = {
        {"a log in use", "SELECT COUNT(*) FROM KIVO_Creditings"},
        {"a fixed row held", "SELECT * FROM KIVO_Default_Config WHERE Opt='Site_Name' FOR UPDATE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Test_Database database;
        Site_Folder site(database.Name);
        Setup_Script_Without_Countries(site.Path);
        std::vector<std::unique_ptr<Held_Rows>> held;
        held.push_back(std::make_unique<Held_Rows>(database.Name, c.held));
        // Held well past the script's wait, then let go, so that a script that waits longer is seen to.
        auto answer = Send_While_Held({[&] { return Run_Cgi("kivosetup.cgi", Rerun(), site.Path); }}, held,
                                      std::chrono::seconds(kivo::Script_Wait_Seconds + 15))[0];
        const Cgi_Response& page = answer.Response;
        EXPECT_LT(answer.Seconds, kivo::Script_Wait_Seconds + 10.0);
        EXPECT_FALSE(Done(page));
        EXPECT_TRUE(Contains(page.Body, "Lock wait timeout exceeded")) << page.Body.substr(0, 3000);
        EXPECT_TRUE(Contains(page.Body, "<h4>Kivoforge&trade; setup stopped</h4>\n"));
        EXPECT_TRUE(Contains(page.Body, "<p>The setup script did not finish: a table is in use by another connection (a "
                                        "long query or an open transaction). Try again once it has ended.</p>"));
        EXPECT_FALSE(Contains(page.Body, "improperly installed"));
        EXPECT_FALSE(Contains(page.Body, "Check your MySQL info"));
        auto again = Run_Cgi("kivosetup.cgi", Rerun(), site.Path);
        EXPECT_TRUE(Done(again)) << again.Body.substr(0, 3000);
    }
}

// A database that cannot be reached is said to be so, to any visitor, and nothing more: not the
// server's socket that the client would name, nor the login.
TEST(Kivosetup, ReportsADatabaseItCannotReach) {
    Test_Database database;
    Site_Folder site(database.Name);
    const std::string socket = site.Path + "/no-server/sock";
    struct Case {
        const char* what;
        std::string password;
        std::map<std::string, std::string> env;
    } cases[] = {
        {"a wrong password", "wrong password", {}},
        {"the server down", kivo::Scramble(Db_Password, 1, 0), {{"MYSQL_UNIX_PORT", socket}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        site.Write_Config({"admin", "", Db_User, c.password, database.Name, "", "http://x/pages", "http://x/docs"});
        auto page = Run_Cgi("kivosetup.cgi", {.Env = c.env}, site.Path);
        EXPECT_TRUE(Contains(page.Body, "<h4>Can't connect to database</h4>")) << page.Body;
        EXPECT_FALSE(Done(page));
        for (const std::string& hidden : {std::string("wrong password"), socket, std::string("socket"), std::string("ERROR")})
            EXPECT_FALSE(Contains(page.Body, hidden)) << hidden << "\n" << page.Body;
    }
}

// On an installed site the script runs again only for the administrator; anyone else gets the
// login form, and guessing is slowed as at the console.
TEST(Kivosetup, AnInstalledSiteRerunsTheScriptOnlyForTheAdministrator) {
    Test_Database database;
    Site_Folder site(database.Name);
    Setup_Script_Without_Countries(site.Path);
    // A table the script would make again shows whether it ran.
    database.Execute("DROP TABLE KIVO_Contact");
    auto ran = [&] { return !database.Query("SHOW TABLES LIKE 'KIVO\\_Contact'").empty(); };
    struct Case {
        const char* What;
        Cgi_Request Request;
    } refused[] = {
        {"a visit", {}},
        {"a wrong password", Rerun(Admin_User, "Secret8")},
        {"a wrong name", Rerun("root", Admin_Password)},
        {"nothing typed", Rerun("", "")},
    };
    for (const auto& c : refused) {
        auto page = Run_Cgi("kivosetup.cgi", c.Request, site.Path);
        EXPECT_TRUE(Contains(page.Body, "<h4>Kivoforge&trade; is already installed</h4>")) << c.What;
        EXPECT_TRUE(Contains(page.Body, "name=\"PASSWORD\"")) << c.What;
        EXPECT_FALSE(Done(page)) << c.What;
        EXPECT_FALSE(ran()) << c.What;
    }
    // Past the free failures even the right login waits; another address does not.
    for (int i = 0; i < 3; ++i) Run_Cgi("kivosetup.cgi", Rerun(Admin_User, "guess"), site.Path);
    auto held = Run_Cgi("kivosetup.cgi", Rerun(), site.Path);
    EXPECT_TRUE(Contains(held.Body, "Too many failed logins")) << held.Body.substr(0, 3000);
    EXPECT_FALSE(ran());
    auto page = Run_Cgi("kivosetup.cgi", Rerun(Admin_User, Admin_Password, "198.51.100.7"), site.Path);
    EXPECT_TRUE(Done(page)) << page.Body.substr(0, 3000);
    EXPECT_TRUE(ran());
}

// A site set up before an index was widened gets the wider one from the setup's rerun, in place of
// the narrower: the queries that count on it stay served by an index alone.
TEST(Kivosetup, ASiteOfBeforeGetsTheWiderIndexes) {
    Test_Database database;
    struct Case {
        const char* table;
        const char* older;  // the index the site had
        const char* index;  // the one it gets
        const char* columns;
    } cases[] = {
        {"KIVO_Online_Visitors", "ADD KEY Action_Time (Action_Time)", "Action_Time_IP", "Action_Time,IP"},
        {"KIVO_Members", "ADD KEY Referrer (Referrer)", "Referrer_Signup_Time", "Referrer,Signup_Time"},
    };
    auto indexes = [&](const char* table) {
        return database.Value("SELECT GROUP_CONCAT(DISTINCT INDEX_NAME ORDER BY INDEX_NAME) FROM "
                              "information_schema.STATISTICS WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME='" +
                              std::string(table) + "' AND INDEX_NAME<>'PRIMARY'");
    };
    std::map<std::string, std::string> fresh;
    for (const auto& c : cases) {
        fresh[c.table] = indexes(c.table);
        database.Execute(std::string("ALTER TABLE ") + c.table + " DROP INDEX " + c.index + ", " + c.older);
    }
    Site_Folder site(database.Name);
    Setup_Script_Without_Countries(site.Path);
    ASSERT_TRUE(Done(Run_Cgi("kivosetup.cgi", Rerun(), site.Path)));
    for (const auto& c : cases) {
        EXPECT_EQ(indexes(c.table), fresh[c.table]) << c.table;
        EXPECT_EQ(database.Value("SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX) FROM information_schema.STATISTICS "
                                 "WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME='" + std::string(c.table) +
                                 "' AND INDEX_NAME='" + c.index + "'"),
                  c.columns)
            << c.table;
    }
}

// A site set up before accounts kept their password stamps gets the column from the setup's rerun,
// where a new site has it, every account the empty stamp (its browsers keep their cookies until its
// next password), and a second rerun finds it there.
TEST(Kivosetup, ASiteOfBeforeGetsThePasswordStamps) {
    Test_Database database;
    auto columns = [&](const char* table) {
        return database.Value("SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY ORDINAL_POSITION) FROM information_schema.COLUMNS "
                              "WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME='" + std::string(table) + "'");
    };
    const std::string members = columns("KIVO_Members"), advertisers = columns("KIVO_Advertisers");
    database.Execute("ALTER TABLE KIVO_Members DROP COLUMN Password_Stamp;"
                     "ALTER TABLE KIVO_Advertisers DROP COLUMN Password_Stamp;"
                     "INSERT INTO KIVO_Members (Username,Password) VALUES ('ann','pw');"
                     "INSERT INTO KIVO_Advertisers (Business_Name,Password) VALUES ('ann','pw')");
    Site_Folder site(database.Name);
    Setup_Script_Without_Countries(site.Path);
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        auto page = Run_Cgi("kivosetup.cgi", Rerun(), site.Path);
        ASSERT_TRUE(Done(page)) << page.Body.substr(0, 3000);
        for (const char* table : {"KIVO_Members", "KIVO_Advertisers"})
            EXPECT_EQ(database.Query(std::string("SELECT Password,Password_Stamp FROM ") + table), (Rows{{"pw", ""}})) << table;
        EXPECT_EQ(columns("KIVO_Members"), members);
        EXPECT_EQ(columns("KIVO_Advertisers"), advertisers);
    }
}

// A new site's settings name the address kivoconfig was given, not the setup script's local one:
// sign-up links, redirects, mails and PHP pages go to the site as deployed. A rerun keeps what the
// administrator set since, and an address that is not one leaves the script's and says so.
TEST(Kivosetup, ANewSiteNamesTheAddressGivenToKivoconfig) {
    const std::string local = "http://127.0.0.1:8080";
    struct Case {
        const char* given;
        std::string site;  // the address the settings name afterwards
    } cases[] = {
        {"HTTPS://Shop.Example.TEST:19310/Paid/", "https://shop.example.test:19310/Paid"},
        {"site.test/it's", "http://site.test/it's"},
        {"", local},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        Empty_Database database;
        Site_Folder site(database.Name);
        Setup_Script_Without_Countries(site.Path);
        fs::remove(site.File("kivoaux.cgi"));
        auto written = Run_Command({Program("kivoconfig"), Admin_User, Admin_Password, Db_User, Db_Password,
                                    database.Name, c.given},
                                   site.Path);
        ASSERT_EQ(written.Exit_Status, 0) << written.Body;
        auto page = Run_Cgi("kivosetup.cgi", {}, site.Path);
        ASSERT_TRUE(Done(page)) << page.Body.substr(0, 3000);
        EXPECT_EQ(Contains(page.Body, "<p>The site's addresses still name http://127.0.0.1:8080: set them on the main "
                                      "configuration page.</p>"),
                  c.site == local);
        auto setting = [&](const char* name) {
            return database.Value(std::string("SELECT Val FROM KIVO_Default_Config WHERE Opt='") + name + "'");
        };
        EXPECT_EQ(setting("Site_URL"), c.site);
        EXPECT_EQ(setting("Kivoforge_Pages_URL"), c.site + "/pages");
        EXPECT_EQ(setting("Kivoforge_Docs_URL"), c.site + "/docs");
        EXPECT_EQ(setting("PHP_Temp_URL"), c.site + "/php-temp");
        EXPECT_EQ(setting("kivo.cgi_Alias"), c.site + "/cgi-bin/kivo.cgi");
        EXPECT_EQ(database.Value("SELECT COUNT(*) FROM KIVO_Default_Config WHERE Val LIKE '%127.0.0.1%'"),
                  c.site == local ? "5" : "0");
        EXPECT_EQ(setting("Site_Name"), "Kivoforge");

        // "Join as a member" goes to the sign-up page of this site.
        auto join = Run_Cgi("kivosignup.cgi", {.Query = "op=0&ut=0"}, site.Path);
        EXPECT_TRUE(join.Header("Location").starts_with(c.site + "/cgi-bin/kivo.cgi?page=")) << join.Raw;

        // The administrator moves the site and puts one address back as the script had it; the
        // rerun keeps both.
        Execute(database.Name, "UPDATE KIVO_Default_Config SET Val='https://moved.example' WHERE Opt='Site_URL';"
                         "UPDATE KIVO_Default_Config SET Val='" + local + "/php-temp' WHERE Opt='PHP_Temp_URL'");
        page = Run_Cgi("kivosetup.cgi", Rerun(), site.Path);
        ASSERT_TRUE(Done(page)) << page.Body.substr(0, 3000);
        EXPECT_FALSE(Contains(page.Body, "still name"));
        EXPECT_EQ(setting("Site_URL"), "https://moved.example");
        EXPECT_EQ(setting("PHP_Temp_URL"), local + "/php-temp");
        EXPECT_EQ(setting("kivo.cgi_Alias"), c.site + "/cgi-bin/kivo.cgi");
    }
}
