// The site as a web server serves it: programs run, data files stay private.
#include <gtest/gtest.h>

#include "harness.h"
#include "web_server.h"

using namespace kivo_test;

TEST(Web_Server, RunsTheSetupPageAndNeverServesDataFiles) {
    Test_Database database;
    Web_Server site(database.Name);

    auto setup = Http_Get(site.Port, "/cgi-bin/kivosetup.cgi");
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
