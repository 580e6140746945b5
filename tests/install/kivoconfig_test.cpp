#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "harness.h"
#include "kivo/config_file.h"
#include "kivo/request.h"
#include "kivo/scramble.h"
#include "site_url.h"

using namespace kivo_test;
namespace fs = std::filesystem;

namespace {

// Reads the folder's configuration file as every program reads it.
void Read_Config_In(const std::string& folder) {
    fs::path old = fs::current_path();
    fs::current_path(folder);
    kivo::Library_Init();
    kivo::Read_Config_File();
    fs::current_path(old);
}

}  // namespace

TEST(Kivoconfig, SiteAddressKeepsItsSchemeAndPath) {
    struct Case {
        const char* given;
        const char* stored;
    } cases[] = {
        {"HTTP://Example.COM/Path/", "http://example.com/Path"},
        {"https://Shop.Example.org", "https://shop.example.org"},
        {"example.com/PTC", "http://example.com/PTC"},
        {"http://site.test//", "http://site.test/"},
        {"Site.Test:8080/", "http://site.test:8080"},
        {"", "http:/"},
    };
    for (const auto& c : cases) EXPECT_EQ(kivo::Normalise_Site_Url(c.given), c.stored) << c.given;
}

TEST(Kivoconfig, WritesAFileThatAProgramReadsAndConnectsWith) {
    Test_Database database;
    Site_Folder site(database.Name);
    fs::remove(site.File("kivoaux.cgi"));
    auto run = Run_Command({Program("kivoconfig"), "admin", "Adm1n pass", Db_User, Db_Password, database.Name,
                            "HTTPS://My.Site.TEST/Paid/"},
                           site.Path);
    EXPECT_EQ(run.Exit_Status, 0);
    EXPECT_EQ(run.Body, "Creating config file...\n");

    auto probe = Run_Cgi("kivo-db-probe.cgi", {}, site.Path);
    EXPECT_TRUE(Contains(probe.Body, "connected\nsite=")) << probe.Body;
    EXPECT_TRUE(Contains(probe.Body, "pages=https://my.site.test/Paid/pages\n")) << probe.Body;

    // The stored values, read as every program reads them.
    Read_Config_In(site.Path);
    EXPECT_EQ(kivo::Config_Admin_User, "admin");
    EXPECT_EQ(kivo::Config_Admin_Password, kivo::Scramble("Adm1n pass", 0, 0));
    EXPECT_EQ(kivo::Config_Db_Password, kivo::Scramble(Db_Password, 1, 0));
    EXPECT_EQ(kivo::Config_Db_Host, "localhost");
    EXPECT_EQ(kivo::Config_Docs_Url, "https://my.site.test/Paid/docs");

    // A second run with other arguments replaces the whole file.
    run = Run_Command({Program("kivoconfig"), "other", "x", "nobody", "y", "nodb", "second.test"}, site.Path);
    EXPECT_EQ(run.Exit_Status, 0);
    probe = Run_Cgi("kivo-db-probe.cgi", {}, site.Path);
    EXPECT_EQ(probe.Body, "not connected\n");
    Read_Config_In(site.Path);
    EXPECT_EQ(kivo::Config_Pages_Url, "http://second.test/pages");
}

// A call with nothing, or with an option the tool does not know, in a live site's folder: the
// file stays byte for byte, and the tool says how to call it on standard error.
TEST(Kivoconfig, AWrongCallWritesNothing) {
    Test_Database database;
    Site_Folder site(database.Name);
    const std::string before = Read_File(site.File("kivoaux.cgi"));
    ASSERT_FALSE(before.empty());
    const std::vector<std::vector<std::string>> calls = {
        {},
        {"--help"},
        {"-h"},
        {"-x"},
        {"--verbose"},
        {"--administrator=chief"},
        {"--help", "b", "c", "d", "e", "f"},
        {"-", "pw", Db_User, Db_Password, database.Name, "site.test"},
    };
    for (const auto& call : calls) {
        std::vector<std::string> argv = {Program("kivoconfig")};
        argv.insert(argv.end(), call.begin(), call.end());
        SCOPED_TRACE(call.empty() ? std::string("(nothing)") : call[0]);
        auto run = Run_Command(argv, site.Path, "typed\n");
        EXPECT_EQ(run.Exit_Status, 2);
        EXPECT_EQ(run.Body, "");
        EXPECT_TRUE(Contains(run.Errors, "usage: kivoconfig <admin name> <admin password>")) << run.Errors;
        EXPECT_TRUE(Contains(run.Errors, "kivoconfig --administrator <admin name>")) << run.Errors;
        EXPECT_EQ(Read_File(site.File("kivoaux.cgi")), before);
    }
    EXPECT_TRUE(Contains(Run_Cgi("kivo-db-probe.cgi", {}, site.Path).Body, "connected\nsite="));
    // A name that merely holds a "-" is a name: the six-argument form takes it.
    auto run = Run_Command({Program("kivoconfig"), "chief-admin", "pw", Db_User, Db_Password, database.Name, "s.test"},
                           site.Path);
    EXPECT_EQ(run.Exit_Status, 0);
    EXPECT_EQ(run.Body, "Creating config file...\n");
    Read_Config_In(site.Path);
    EXPECT_EQ(kivo::Config_Admin_User, "chief-admin");
}

TEST(Kivoconfig, SaysSoWhenItCannotWrite) {
    auto run = Run_Command({Program("kivoconfig"), "a", "b", "c", "d", "e", "f"}, "/proc");
    EXPECT_NE(run.Exit_Status, 0);
    EXPECT_EQ(run.Body, "Creating config file...\nERROR: Can't write CGI file.\n");
}

// The database login alone, its password from standard input: the administrator and the two
// addresses of the file stay as they were, and the programs connect with the new login.
TEST(Kivoconfig, WritesTheDatabaseLoginOfAnInstalledSite) {
    Test_Database database;
    Site_Folder site(database.Name);
    kivo_test::Write_Config_File(site.File("kivoaux.cgi"),
                                 {"boss", kivo::Scramble("Boss pw", 0, 0), "old_user", kivo::Scramble("old pw", 1, 0),
                                  "old_db", "db.example", "http://kept.test/pages", "http://kept.test/docs"});
    auto run = Run_Command({Program("kivoconfig"), "--database-login", Db_User, database.Name}, site.Path,
                           std::string(Db_Password) + "\n");
    EXPECT_EQ(run.Exit_Status, 0) << run.Body;
    EXPECT_EQ(run.Body, "Updating the database login...\n");
    EXPECT_TRUE(Contains(Run_Cgi("kivo-db-probe.cgi", {}, site.Path).Body, "connected\nsite=")) << run.Body;

    Read_Config_In(site.Path);
    EXPECT_EQ(kivo::Config_Admin_User, "boss");
    EXPECT_EQ(kivo::Config_Admin_Password, kivo::Scramble("Boss pw", 0, 0));
    EXPECT_EQ(kivo::Config_Db_User, Db_User);
    EXPECT_EQ(kivo::Config_Db_Password, kivo::Scramble(Db_Password, 1, 0));
    EXPECT_EQ(kivo::Config_Db_Host, "localhost");
    EXPECT_EQ(kivo::Config_Pages_Url, "http://kept.test/pages");
    EXPECT_EQ(kivo::Config_Docs_Url, "http://kept.test/docs");

    // Without a file there is nothing to keep: none is made.
    fs::remove(site.File("kivoaux.cgi"));
    run = Run_Command({Program("kivoconfig"), "--database-login", Db_User, database.Name}, site.Path, "pw\n");
    EXPECT_NE(run.Exit_Status, 0);
    EXPECT_EQ(run.Body, "Updating the database login...\nERROR: Can't read CGI file.\n");
    EXPECT_FALSE(fs::exists(site.File("kivoaux.cgi")));
}

// The administrator alone, his password from standard input: the database login and the two
// addresses stay, and the console takes the new login.
TEST(Kivoconfig, WritesTheAdministratorOfAnInstalledSite) {
    Test_Database database;
    Site_Folder site(database.Name);
    kivo_test::Write_Config_File(site.File("kivoaux.cgi"),
                                 {"boss", kivo::Scramble("Boss pw", 0, 0), Db_User, kivo::Scramble(Db_Password, 1, 0),
                                  database.Name, "localhost", "http://kept.test/pages", "http://kept.test/docs"});
    auto run = Run_Command({Program("kivoconfig"), "--administrator", "chief"}, site.Path, "Chief's pw #2\n");
    EXPECT_EQ(run.Exit_Status, 0) << run.Body;
    EXPECT_EQ(run.Body, "Updating the administrator...\n");

    Read_Config_In(site.Path);
    EXPECT_EQ(kivo::Config_Admin_User, "chief");
    EXPECT_EQ(kivo::Config_Admin_Password, kivo::Scramble("Chief's pw #2", 0, 0));
    EXPECT_EQ(kivo::Config_Db_User, Db_User);
    EXPECT_EQ(kivo::Config_Db_Password, kivo::Scramble(Db_Password, 1, 0));
    EXPECT_EQ(kivo::Config_Db_Name, database.Name);
    EXPECT_EQ(kivo::Config_Pages_Url, "http://kept.test/pages");
    EXPECT_TRUE(Contains(Run_Cgi("kivo-db-probe.cgi", {}, site.Path).Body, "connected\nsite=")) << run.Body;

    // A form with a missing or extra argument changes nothing.
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{Program("kivoconfig"), "--administrator"},
                                                   {Program("kivoconfig"), "--administrator", "a", "b"}}) {
        run = Run_Command(wrong, site.Path, "x\n");
        EXPECT_NE(run.Exit_Status, 0);
        EXPECT_EQ(run.Body, "Updating the administrator...\nERROR: Can't read CGI file.\n");
    }
    Read_Config_In(site.Path);
    EXPECT_EQ(kivo::Config_Admin_User, "chief");
}
