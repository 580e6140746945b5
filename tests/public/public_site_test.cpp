// The public engine as lighttpd serves it: a PHP page through its temporary script and php-cgi,
// pages and refusals, and the data files beside the programs.
#include <gtest/gtest.h>

#include <filesystem>

#include "harness.h"
#include "web_server.h"

using namespace kivo_test;
namespace fs = std::filesystem;

TEST(Public_Site, PhpPageRunsOnceThroughItsTemporaryScript) {
    Test_Database database;
    Web_Server site(database.Name);
    std::string php_file = Write_Page_File(site.Cgi_Bin(), "test-php.html",
                                           "<!--^KIVO_PHP^-->\n<p><?php echo 6*7; ?></p><!--^NO_SUCH_MARKER^--><?php "
                                           "echo getcwd() === __DIR__ ? 'here' : 'elsewhere'; ?>");
    std::string html_file =
        Write_Page_File(site.Cgi_Bin(), "test-html.html", "<!--^KIVO_HTML^--><p>plain <?php echo 1; ?></p>");
    database.Execute("UPDATE KIVO_Default_Config SET Val='" + site.Url("/php-temp") + "' WHERE Opt='PHP_Temp_URL';"
                     "INSERT INTO KIVO_Pages_Locations (Name, Location) VALUES ('PhpPage', '" + php_file +
                     "'), ('HtmlPage', '" + html_file + "')");

    auto redirect = Http_Get(site.Port, "/cgi-bin/kivo.cgi?page=PhpPage");
    EXPECT_EQ(redirect.Status, 302);
    std::string location = redirect.Headers["location"];
    ASSERT_EQ(location.rfind(site.Url("/php-temp/"), 0), 0u) << location;
    std::string path = location.substr(site.Url("").size());
    std::string script = site.Root + path;
    EXPECT_TRUE(fs::exists(script)) << "the script is written before the browser comes";

    auto page = Http_Get(site.Port, path);
    EXPECT_EQ(page.Status, 200);
    // PHP takes the line end after the page's last "?>", as it does after any.
    EXPECT_EQ(page.Body, "\n<p>42</p><!--^NO_SUCH_MARKER^-->here");
    EXPECT_FALSE(fs::exists(script)) << "the script removes itself";
    EXPECT_EQ(Http_Get(site.Port, path).Status, 404);
    EXPECT_TRUE(fs::is_empty(site.Root + "/php-temp"));

    // An HTML page is sent as it is, its PHP never run.
    auto html = Http_Get(site.Port, "/cgi-bin/kivo.cgi?page=HtmlPage");
    EXPECT_EQ(html.Status, 200);
    EXPECT_EQ(html.Headers["content-type"], "text/html");
    EXPECT_EQ(html.Body, "<p>plain <?php echo 1; ?></p>");

    // The site's own PHP page, from the page files beside the programs.
    auto own = Http_Get(site.Port, "/cgi-bin/kivo.cgi?page=Php_Check");
    ASSERT_EQ(own.Status, 302);
    auto shown = Http_Get(site.Port, own.Headers["location"].substr(site.Url("").size()));
    EXPECT_TRUE(Contains(shown.Body, "PHP ran this page on 20")) << shown.Body;
    EXPECT_TRUE(fs::is_empty(site.Root + "/php-temp"));

    // The site's own refusal page.
    auto missing = Http_Get(site.Port, "/cgi-bin/kivo.cgi?page=Nothing");
    EXPECT_EQ(missing.Status, 200);
    EXPECT_TRUE(Contains(missing.Body, "<h2>Page not found</h2>")) << missing.Body;

    // The digit archive and the configuration file are data, never served.
    for (const char* data : {"/cgi-bin/kivotndig.cgi", "/cgi-bin/kivoaux.cgi"})
        EXPECT_EQ(Http_Get(site.Port, data).Status, 403) << data;
}
