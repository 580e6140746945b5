// The browser markers on pages served by lighttpd, their scripts in headless Chromium: cookies
// set, read and deleted, a country's flag, the pop-up and pop-under windows and the delayed
// redirect.
#include <gtest/gtest.h>

#include "browser.h"
#include "harness.h"
#include "web_server.h"

using namespace kivo_test;

TEST(Marker_Browser_Road, CookiesWindowsAndRedirectInABrowser) {
    Test_Database db;
    Web_Server site(db.Name);
    // Two pages of the road's own among the site's pages.
    struct Page {
        const char* name;
        const char* text;
    } pages[] = {
        {"Road_Cookies", "<!--^KIVO_HTML^-->\n<html><body><p id=\"road\"><!--^GET_COOKIE(KIVO_ROAD)^--></p>\n"
                         "<p id=\"flag\"><!--^COUNTRY_FLAG^--></p>\n"
                         "<!--^SET_COOKIE(KIVO_ROAD,hello,60,/,0,0)^-->\n</body></html>\n"},
        {"Road_Windows", "<!--^KIVO_HTML^-->\n<html><body><p>windows</p>\n"
                         "<!--^POPUP(/pages/blank.html?up,300,200,10,20)^-->\n"
                         "<!--^POPUNDER(/pages/blank.html?under,320,240,0,0)^-->\n</body></html>\n"},
    };
    for (const auto& page : pages) {
        std::string file = Write_Page_File(site.Cgi_Bin(), std::string(page.name) + ".html", page.text);
        db.Execute(std::string("INSERT INTO KIVO_Pages_Locations (Name, Location) VALUES ('") + page.name + "','" +
                   file + "')");
    }
    // The browser comes from 127.0.0.1: a country for it, whose flag the cookie page shows.
    db.Execute("INSERT INTO KIVO_Countries_Info (IP_From,IP_To,Country_Name,Two_Digit,Three_Digit) VALUES "
               "(2130706432,2147483647,'Australia','AU','AUS')");
    auto run = Run_Browser_Script("marker_road.mjs", {site.Url("")});
    EXPECT_EQ(run.Exit_Status, 0) << run.Output;
    EXPECT_TRUE(Contains(run.Output, "\nPASS\n")) << run.Output;
}
