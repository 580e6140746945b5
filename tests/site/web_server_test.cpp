// The site as a web server serves it: programs run, data files stay private.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "harness.h"
#include "kivo/text.h"
#include "web_server.h"

using namespace kivo_test;

TEST(Web_Server, RunsTheSetupPageAndNeverServesDataFiles) {
    Test_Database database;
    Web_Server site(database.Name);
    Setup_Script_Without_Countries(site.Cgi_Bin());

    // The site is installed: the setup page reruns its script for the administrator only.
    auto asked = Http_Get(site.Port, "/cgi-bin/kivosetup.cgi");
    EXPECT_EQ(asked.Status, 200);
    EXPECT_TRUE(Contains(asked.Body, "<h4>Kivoforge&trade; is already installed</h4>"));
    auto setup = Http_Post(site.Port, "/cgi-bin/kivosetup.cgi", std::string("USERNAME=") + Admin_User + "&PASSWORD=" + Admin_Password,
                           "Sec-Fetch-Site: same-origin\r\n");
    EXPECT_EQ(setup.Status, 200);
    EXPECT_EQ(setup.Headers["content-type"], "text/html");
    EXPECT_TRUE(Contains(setup.Body, "<h4>Setup Done!</h4>")) << setup.Body.substr(0, 2000);

    struct Case {
        const char* path;
        int status;
    } cases[] = {
        {"/pages/styles/kivo.css", 200},
        {"/", 200},
        {"/cgi-bin/kivoaux.cgi", 403},
        {"/cgi-bin/%6bivoaux.cgi", 403},
        {"/cgi-bin/kivoaux.cgi.tmp", 403},
        {"/cgi-bin/kivo.sql", 403},
        {"/cgi-bin/kivoconfig", 403},
        {"/pages/../cgi-bin/kivoaux.cgi", 403},
        {"/templates/Page_Not_Found.html", 404},
        {"/php-temp/", 403},
    };
    for (const auto& c : cases) EXPECT_EQ(Http_Get(site.Port, c.path).Status, c.status) << c.path;
    // Nothing of the configuration file reaches a client, whatever the path.
    std::string config = Read_File(site.Cgi_Bin() + "/kivoaux.cgi");
    for (const char* path : {"/cgi-bin/kivoaux.cgi", "/cgi-bin/KIVOAUX.CGI", "/cgi-bin/./kivoaux.cgi"})
        EXPECT_FALSE(Contains(Http_Get(site.Port, path).Body, config.substr(184, 5))) << path;
}

// Every answer, pages, programs, PHP scripts and the web server's own refusals alike, keeps the
// site out of other sites' frames, its types as sent, and its links (which carry the console's
// session) out of other sites' logs; each header once, whether the program or the web server wrote it.
TEST(Web_Server, EveryAnswerCarriesTheSafetyHeaders) {
    Test_Database database;
    Web_Server site(database.Name);
    std::ofstream(site.Root + "/php-temp/plain.php") << "<?php echo 'php'; ?>";
    struct Case {
        const char* path;
        int status;
    } cases[] = {
        {"/pages/styles/kivo.css", 200},
        {"/docs/index.html", 200},
        {"/cgi-bin/kivo.cgi?page=Home", 200},
        {"/cgi-bin/kivo00.cgi?STEP=1", 302},
        {"/cgi-bin/kivoforge.cgi", 200},
        {"/cgi-bin/kivosignup.cgi?op=0&ut=0", 302},
        {"/php-temp/plain.php", 200},
        // The web server's own answers: a denied file and a missing one, among the programs and
        // elsewhere.
        {"/cgi-bin/kivo.sql", 403},
        {"/cgi-bin/kivoaux.cgi", 403},
        {"/cgi-bin/no-such-program.cgi", 404},
        {"/php-temp/", 403},
        {"/php-temp/no-such-script.php", 404},
        {"/pages/no-such-page.html", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto answer = Http_Get(site.Port, c.path);
        EXPECT_EQ(answer.Status, c.status);
        EXPECT_EQ(answer.Headers["x-frame-options"], "SAMEORIGIN");
        EXPECT_EQ(answer.Headers["x-content-type-options"], "nosniff");
        EXPECT_EQ(answer.Headers["referrer-policy"], "same-origin");
        for (const char* name : {"x-frame-options", "x-content-type-options", "referrer-policy"})
            EXPECT_EQ(answer.Header_Lines[name], 1) << name;
    }
}

// PHP pages go out in the site's single-byte character set: the trade mark and registered signs
// stay the bytes they are, and PHP's own escaping keeps them instead of dropping the text.
TEST(Web_Server, PhpPagesGoOutInTheSitesCharacterSet) {
    Test_Database database;
    Web_Server site(database.Name);
    std::ofstream(site.Root + "/php-temp/signs.php")
        << "Kivoforge\x99 MySQL\xAE [<?php echo htmlspecialchars(\"Kivoforge\\x99 & MySQL\\xAE\"); ?>]";
    auto page = Http_Get(site.Port, "/php-temp/signs.php");
    EXPECT_EQ(page.Status, 200);
    EXPECT_EQ(kivo::Lower_Case(page.Headers["content-type"]), "text/html; charset=windows-1252");
    EXPECT_EQ(page.Body, "Kivoforge\x99 MySQL\xAE [Kivoforge\x99 &amp; MySQL\xAE]");
}

// A program behind the web server runs with the test run's sanitizer settings, and a sanitizer's
// report in its error output fails the test that served it.
TEST(Web_Server, ProgramsGetTheSanitizerSettingsAndTheirReportsFailTheTest) {
    Test_Database database;
    // The settings of a sanitized run, or some given here in a run without them.
    bool given_here = !std::getenv("ASAN_OPTIONS");
    if (given_here) setenv("ASAN_OPTIONS", "detect_leaks=0:halt_on_error=1", 1);
    std::string settings = std::getenv("ASAN_OPTIONS");
    std::string body;
    auto serve = [&] {
        Web_Server site(database.Name);
        std::filesystem::create_symlink(Program("kivo-sanitizer-report.cgi"),
                                        site.Cgi_Bin() + "/kivo-sanitizer-report.cgi");
        body = Http_Get(site.Port, "/cgi-bin/kivo-sanitizer-report.cgi").Body;
    };
    EXPECT_NONFATAL_FAILURE(serve(), "ERROR: AddressSanitizer: heap-buffer-overflow");
    if (given_here) unsetenv("ASAN_OPTIONS");
    EXPECT_EQ(body, "ASAN_OPTIONS=" + settings + "\n");
}
