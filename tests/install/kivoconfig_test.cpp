#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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

    // A second run with other arguments replaces the whole file. It sets the administrator's
    // password, which ends his console session in the database the file names: one that cannot be
    // reached is said, with a status other than 0.
    run = Run_Command({Program("kivoconfig"), "other", "x", "nobody", "y", "nodb", "second.test"}, site.Path);
    EXPECT_EQ(run.Exit_Status, 1);
    EXPECT_EQ(run.Body, "Creating config file...\nERROR: The file was written, but the database can't be reached: the "
                        "administrator's console sessions are not ended. Run this again where the database login of "
                        "the file works, with MYSQL_UNIX_PORT set to the database server's socket when it is not the "
                        "usual one, as the web server sets it for the programs.\n");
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

// A new file holds passwords: only its owner may read it, whatever the caller's umask.
TEST(Kivoconfig, ANewFileIsReadableByItsOwnerAlone) {
    Test_Database database;
    Site_Folder site(database.Name);
    fs::remove(site.File("kivoaux.cgi"));
    mode_t saved = umask(022);
    auto run = Run_Command({Program("kivoconfig"), "admin", "Adm1n pass", Db_User, Db_Password, database.Name, "s.test"},
                           site.Path);
    umask(saved);
    EXPECT_EQ(run.Exit_Status, 0) << run.Body;
    struct stat file;
    ASSERT_EQ(stat(site.File("kivoaux.cgi").c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 07777, 0600u);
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
    EXPECT_EQ(run.Body, "Updating the database login...\nERROR: Can't read CGI file " + site.File("kivoaux.cgi") +
                            " (No such file or directory).\nKIVO_SITE_DATA is not set, so it was looked for beside the "
                            "programs: a site whose web server sets KIVO_SITE_DATA keeps it in that folder; run "
                            "kivoconfig with the same KIVO_SITE_DATA.\n");
    EXPECT_FALSE(fs::exists(site.File("kivoaux.cgi")));
}

// A start's new address: the pages' and the guide's addresses that a start wrote (a loopback
// address and a port) follow it, path kept; one the administrator set elsewhere stays, and so does
// everything else of the file.
TEST(Kivoconfig, AStartsAddressesFollowItsNewAddress) {
    Test_Database database;
    Site_Folder site(database.Name);
    const struct {
        const char* Before;
        const char* After;
        const char* Address = "http://127.0.0.1:9305";  // the start's
    } cases[] = {
        {"http://127.0.0.1:9301/pages", "http://127.0.0.1:9305/pages"},
        // Taken as it is written: no part of it stands for what it replaces.
        {"http://127.0.0.1:9301/pages", "http://127.0.0.1:9305/a$&b$1/pages", "http://127.0.0.1:9305/a$&b$1"},
        {"http://127.0.0.2:80/docs", "http://127.0.0.1:9305/docs"},
        {"http://127.0.0.1:9301", "http://127.0.0.1:9305"},
        {"http://kept.test:9301/pages", "http://kept.test:9301/pages"},
        {"http://127.0.0.1.kept.test:9301/docs", "http://127.0.0.1.kept.test:9301/docs"},
        {"https://127.0.0.1:9301/pages", "https://127.0.0.1:9301/pages"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Before);
        kivo_test::Write_Config_File(site.File("kivoaux.cgi"), {"boss", kivo::Scramble("Boss pw", 0, 0), "user",
                                                                kivo::Scramble("pw", 1, 0), "db", "localhost", c.Before,
                                                                "http://kept.test/docs"});
        auto run = Run_Command({Program("kivoconfig"), "--site-address", c.Address}, site.Path);
        EXPECT_EQ(run.Exit_Status, 0) << run.Body << run.Errors;
        Read_Config_In(site.Path);
        EXPECT_EQ(kivo::Config_Pages_Url, c.After);
        EXPECT_EQ(kivo::Config_Docs_Url, "http://kept.test/docs");
        EXPECT_EQ(kivo::Config_Admin_Password, kivo::Scramble("Boss pw", 0, 0));
        EXPECT_EQ(kivo::Config_Db_Password, kivo::Scramble("pw", 1, 0));
    }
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
    EXPECT_EQ(run.Body, "Updating the administrator...\nThe failed logins at the administrator's door are cleared.\n");

    Read_Config_In(site.Path);
    EXPECT_EQ(kivo::Config_Admin_User, "chief");
    EXPECT_EQ(kivo::Config_Admin_Password, kivo::Scramble("Chief's pw #2", 0, 0));
    EXPECT_EQ(kivo::Config_Db_User, Db_User);
    EXPECT_EQ(kivo::Config_Db_Password, kivo::Scramble(Db_Password, 1, 0));
    EXPECT_EQ(kivo::Config_Db_Name, database.Name);
    EXPECT_EQ(kivo::Config_Pages_Url, "http://kept.test/pages");
    EXPECT_TRUE(Contains(Run_Cgi("kivo-db-probe.cgi", {}, site.Path).Body, "connected\nsite=")) << run.Body;
    // A site without its backup folder has no secret, so no device cookie to end: none is made.
    EXPECT_FALSE(fs::exists(site.Root + "/backup"));
}

// The slips of a hand at a live site's folder: the file stays byte for byte. A call that is not
// one of the forms gets the usage; an administrator without a password is refused on its own.
TEST(Kivoconfig, ASlipOverALiveFileWritesNothing) {
    Test_Database database;
    Site_Folder site(database.Name);
    const std::string before = Read_File(site.File("kivoaux.cgi"));
    const std::string refused_password =
        "Updating the administrator...\nERROR: No password given; an empty one would leave the console closed. "
        "Nothing was written.\n";
    struct Case {
        std::vector<std::string> Arguments;
        std::string Input;
        int Status;
        std::string Output;  // empty: the usage on standard error
    } cases[] = {
        {{"administrator", "newboss"}, "", 2, ""},
        {{"administrator"}, "", 2, ""},
        {{"admin", "pw", Db_User, Db_Password, database.Name}, "", 2, ""},
        {{"", "", "", "", ""}, "", 2, ""},
        {{"--administrator"}, "chief pw\n", 2, ""},
        {{"--administrator", ""}, "chief pw\n", 2, ""},
        {{"--database-login", "", database.Name}, "pw\n", 2, ""},
        {{"--administrator", "chief", "extra"}, "chief pw\n", 2, ""},
        {{"--database-login", Db_User}, "pw\n", 2, ""},
        {{"--database-login", Db_User, database.Name, "extra"}, "pw\n", 2, ""},
        {{"--administrator", "chief"}, "", 1, refused_password},
        {{"--administrator", "chief"}, "\nChief pw\n", 1, refused_password},
        {{"--administrator", "chief"}, " \t\r\n", 1, refused_password},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {Program("kivoconfig")};
        argv.insert(argv.end(), c.Arguments.begin(), c.Arguments.end());
        SCOPED_TRACE(c.Arguments[0] + " with " + std::to_string(c.Arguments.size()) + " arguments, input \"" +
                     c.Input + "\"");
        auto run = Run_Command(argv, site.Path, c.Input);
        EXPECT_EQ(run.Exit_Status, c.Status);
        EXPECT_EQ(run.Body, c.Output);
        EXPECT_EQ(Contains(run.Errors, "usage: kivoconfig <admin name> <admin password>"), c.Output.empty()) << run.Errors;
        EXPECT_EQ(Read_File(site.File("kivoaux.cgi")), before);
    }
    EXPECT_TRUE(Contains(Run_Cgi("kivo-db-probe.cgi", {}, site.Path).Body, "connected\nsite="));

    // A first installation may leave arguments out: the missing ones are empty.
    fs::remove(site.File("kivoaux.cgi"));
    auto run = Run_Command({Program("kivoconfig"), "administrator", "newboss"}, site.Path);
    EXPECT_EQ(run.Exit_Status, 0);
    EXPECT_EQ(run.Body, "Creating config file...\n");
    Read_Config_In(site.Path);
    EXPECT_EQ(kivo::Config_Admin_User, "administrator");
    EXPECT_EQ(kivo::Config_Db_User, "");
    EXPECT_EQ(kivo::Config_Pages_Url, "http://pages");
}

// A form that sets the administrator draws his stamp first: where it cannot be written (something
// else in the backup folder's place), it says so and writes nothing, so that no cookie given before
// outlives a setting.
TEST(Kivoconfig, AStampThatCannotBeWrittenWritesNothing) {
    Test_Database database;
    Site_Folder site(database.Name);
    { std::ofstream(site.Root + "/backup") << "not a folder"; }
    const std::string before = Read_File(site.File("kivoaux.cgi"));
    const std::string refused =
        "ERROR: Can't write the administrator's stamp in " + site.Root + "/backup (Not a directory). Nothing was written.\n";
    struct Case {
        std::vector<std::string> Arguments;
        std::string Output;
    } cases[] = {
        {{"--administrator", "chief"}, "Updating the administrator...\n" + refused},
        {{"chief", "pw", Db_User, Db_Password, database.Name, "site.test"}, "Creating config file...\n" + refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments[0]);
        std::vector<std::string> argv = {Program("kivoconfig")};
        argv.insert(argv.end(), c.Arguments.begin(), c.Arguments.end());
        auto run = Run_Command(argv, site.Path, "Chief pw\n");
        EXPECT_EQ(run.Exit_Status, 1);
        EXPECT_EQ(run.Body, c.Output);
        EXPECT_EQ(Read_File(site.File("kivoaux.cgi")), before);
    }
}

// A file that cannot be read is named in full, and whenever KIVO_SITE_DATA is not set, so is the
// variable: in the deploying layout (the programs' folder without the file, which the web server
// finds in the folder the variable names) and in a checkout's build served by ./kivoforge serve
// (whose site keeps the file in its run folder).
TEST(Kivoconfig, AFileThatCannotBeReadIsNamed) {
    Test_Database database;
    Site_Folder site(database.Name);
    const std::string checkout = site.File("checkout"), programs = checkout + "/build/cgi-bin";
    const std::string deployed = site.File("srv/kivoforge/cgi-bin"), site_data = site.File("var/lib/kivoforge");
    const std::string run_folder = checkout + "/run/site";
    fs::create_directories(programs);
    fs::create_directories(deployed);
    fs::create_directories(site_data);
    { std::ofstream(checkout + "/kivoforge") << "#!/bin/sh\n"; }
    { std::ofstream(site.File("kivoaux.cgi"), std::ios::trunc) << "not a configuration"; }
    { std::ofstream(programs + "/kivoaux.cgi", std::ios::trunc) << "not a configuration"; }
    const std::string served_hint =
        "A site served by ./kivoforge serve keeps it in its run folder: run kivoconfig with KIVO_SITE_DATA=<run "
        "folder>/site.\n";
    const std::string deployed_hint =
        "KIVO_SITE_DATA is not set, so it was looked for beside the programs: a site whose web server sets "
        "KIVO_SITE_DATA keeps it in that folder; run kivoconfig with the same KIVO_SITE_DATA.\n";
    struct Case {
        const char* What;
        std::string Folder;
        const char* Site_Data;  // KIVO_SITE_DATA, when given (empty too)
        std::string Output;
    } cases[] = {
        {"the deploying layout without the variable", deployed, nullptr,
         "ERROR: Can't read CGI file " + deployed + "/kivoaux.cgi (No such file or directory).\n" + deployed_hint},
        {"the deploying layout, the variable empty", deployed, "",
         "ERROR: Can't read CGI file " + deployed + "/kivoaux.cgi (No such file or directory).\n" + deployed_hint},
        {"the deploying layout with the variable", deployed, site_data.c_str(),
         "ERROR: Can't read CGI file " + site_data + "/kivoaux.cgi (No such file or directory).\n"},
        {"a file of something else", site.Path, nullptr,
         "ERROR: Can't read CGI file " + site.File("kivoaux.cgi") + " (not a configuration file).\n" + deployed_hint},
        {"a checkout's served build, its file of something else", programs, nullptr,
         "ERROR: Can't read CGI file " + programs + "/kivoaux.cgi (not a configuration file).\n" + served_hint},
        {"the variable given in a checkout", programs, run_folder.c_str(),
         "ERROR: Can't read CGI file " + run_folder + "/kivoaux.cgi (No such file or directory).\n"},
    };
    fs::path served_file = programs + "/kivoaux.cgi";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<std::string> argv = {"/usr/bin/env"};
        if (c.Site_Data) argv.push_back(std::string("KIVO_SITE_DATA=") + c.Site_Data);
        argv.insert(argv.end(), {Program("kivoconfig"), "--administrator", "chief"});
        auto run = Run_Command(argv, c.Folder, "Chief pw\n");
        EXPECT_EQ(run.Exit_Status, 1);
        EXPECT_EQ(run.Body, "Updating the administrator...\n" + c.Output);
    }
    // Without any file, the checkout's build names its run folder.
    fs::remove(served_file);
    auto run = Run_Command({"/usr/bin/env", Program("kivoconfig"), "--administrator", "chief"}, programs, "Chief pw\n");
    EXPECT_EQ(run.Body, "Updating the administrator...\nERROR: Can't read CGI file " + programs +
                            "/kivoaux.cgi (No such file or directory).\n" + served_hint);
    for (const auto& folder : {deployed, programs, site_data, run_folder})
        EXPECT_FALSE(fs::exists(folder + "/kivoaux.cgi")) << folder;
    EXPECT_EQ(Read_File(site.File("kivoaux.cgi")), "not a configuration");
}

// Run from a root shell over the file of the programs' user, every form leaves it that user's,
// with its mode: the site still reads it. Each form that sets the administrator draws his stamp
// anew in the backup folder, a file the folder's owner alone reads; the database login keeps it.
TEST(Kivoconfig, RootKeepsTheOwnerAndModeOfTheSitesFile) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    Test_Database database;
    Site_Folder site(database.Name);
    const uid_t site_user = 65534;
    const gid_t site_group = 65534;
    const std::vector<std::vector<std::string>> calls = {
        {"--administrator", "chief"},
        {"--database-login", Db_User, database.Name},
        {"chief", "pw", Db_User, Db_Password, database.Name, "site.test"},
    };
    const std::string backup = site.Root + "/backup", stamp_file = backup + "/.administrator-stamp";
    ASSERT_TRUE(fs::create_directory(backup));
    ASSERT_EQ(chown(backup.c_str(), site_user, site_group), 0);
    ASSERT_EQ(chmod(backup.c_str(), 0700), 0);
    std::string stamp;
    for (const auto& call : calls) {
        SCOPED_TRACE(call[0]);
        ASSERT_EQ(chown(site.File("kivoaux.cgi").c_str(), site_user, site_group), 0);
        ASSERT_EQ(chmod(site.File("kivoaux.cgi").c_str(), 0640), 0);
        std::vector<std::string> argv = {Program("kivoconfig")};
        argv.insert(argv.end(), call.begin(), call.end());
        auto run = Run_Command(argv, site.Path, std::string(Db_Password) + "\n");
        ASSERT_EQ(run.Exit_Status, 0) << run.Body;
        struct stat file;
        ASSERT_EQ(stat(site.File("kivoaux.cgi").c_str(), &file), 0);
        EXPECT_EQ(file.st_uid, site_user);
        EXPECT_EQ(file.st_gid, site_group);
        EXPECT_EQ(file.st_mode & 07777, 0640u);
        ASSERT_EQ(stat(stamp_file.c_str(), &file), 0);
        EXPECT_EQ(file.st_uid, site_user);
        EXPECT_EQ(file.st_gid, site_group);
        EXPECT_EQ(file.st_mode & 07777, 0600u);
        std::string now = Read_File(stamp_file);
        EXPECT_EQ(now.size(), 32u);
        EXPECT_EQ(now.find_first_not_of("0123456789abcdef"), std::string::npos) << now;
        EXPECT_EQ(now != stamp, call[0] != "--database-login") << now;
        stamp = now;
    }
    Read_Config_In(site.Path);
    EXPECT_EQ(kivo::Config_Admin_User, "chief");
}

// From a terminal the administrator's password is asked for and not echoed.
TEST(Kivoconfig, AsksForThePasswordWithoutEchoOnATerminal) {
    Test_Database database;
    Site_Folder site(database.Name);
    const std::string program = Program("kivoconfig"), socket = Server_Socket();
    int terminal = -1;
    pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The site's database, where the door's count is cleared.
        setenv("MYSQL_UNIX_PORT", socket.c_str(), 1);
        if (chdir(site.Path.c_str()) == 0) execl(program.c_str(), program.c_str(), "--administrator", "chief", nullptr);
        _exit(127);
    }
    std::string shown;
    auto read_until = [&](const std::string& wanted) {
        char buffer[256];
        pollfd ready{terminal, POLLIN, 0};
        while (!Contains(shown, wanted) && poll(&ready, 1, 10000) > 0) {
            ssize_t got = read(terminal, buffer, sizeof buffer);
            if (got <= 0) break;
            shown.append(buffer, static_cast<std::size_t>(got));
        }
    };
    read_until("The administrator's password: ");
    ASSERT_TRUE(Contains(shown, "Updating the administrator...")) << shown;
    ASSERT_EQ(write(terminal, "Typed pw 7\n", 11), 11);
    int status = -1;
    waitpid(child, &status, 0);
    read_until("everything, up to the terminal's end");
    close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    EXPECT_FALSE(Contains(shown, "Typed pw")) << shown;
    Read_Config_In(site.Path);
    EXPECT_EQ(kivo::Config_Admin_User, "chief");
    EXPECT_EQ(kivo::Config_Admin_Password, kivo::Scramble("Typed pw 7", 0, 0));
}
