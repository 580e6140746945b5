#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "browser.h"
#include "harness.h"
#include "web_server.h"

using namespace kivo_test;

TEST(AdminBrowserRoad, LoginMenuDatabasePageLogoutAndTimeOutInABrowser) {
    Test_Database db;
    Web_Server site(db.Name);
    auto run = Run_Browser_Script("admin_road.mjs", {site.Url(""), Admin_User, Admin_Password, "road.sql"});
    EXPECT_EQ(run.Exit_Status, 0) << run.Output;
    EXPECT_TRUE(Contains(run.Output, "\nPASS\n")) << run.Output;
    // The road's backup lies beside the programs, where the web server serves nothing.
    EXPECT_TRUE(std::filesystem::exists(site.Root + "/backup/road.sql"));
    EXPECT_EQ(Http_Get(site.Port, "/backup/road.sql").Status, 404);
    EXPECT_EQ(Http_Get(site.Port, "/pages/../backup/road.sql").Status, 404);
    EXPECT_EQ(Http_Get(site.Port, "/cgi-bin/../backup/road.sql").Status, 404);
}

// A page of another origin (another port of the host: the same site to his cookies) sends the
// administrator's browser to his login eight times by links and twice by forms, each with a wrong
// password and its full address as the referrer: nothing is counted, and his own login works.
TEST(AdminBrowserRoad, APageElsewhereCannotHoldHimOutOfHisConsole) {
    Test_Database db;
    Web_Server site(db.Name);
    Web_Server other(db.Name, Web_Server::Kind::Foreign);
    std::string html = "<!DOCTYPE html>\n<html><head><meta name=\"referrer\" content=\"unsafe-url\">"
                       "<title>Read this</title></head><body>\n";
    std::vector<std::string> ids;
    const std::string door = site.Url("/cgi-bin/kivo00.cgi");
    for (int i = 1; i <= 10; ++i) {
        std::string id = "trap" + std::to_string(i), fields = std::string("STEP=2&LOGIN=YES&KIVO_USERNAME=") + Admin_User +
                                                             "&KIVO_PASSWORD=trap" + std::to_string(i);
        ids.push_back(id);
        if (i <= 8) {
            html += "<p><a id=\"" + id + "\" href=\"" + door + "?" + fields + "\">Read on</a></p>\n";
            continue;
        }
        html += "<form id=\"" + id + "\" method=\"post\" action=\"" + door + "\">";
        for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
                 {"STEP", "2"}, {"LOGIN", "YES"}, {"KIVO_USERNAME", Admin_User}, {"KIVO_PASSWORD", "trap" + std::to_string(i)}})
            html += "<input type=\"hidden\" name=\"" + name + "\" value=\"" + value + "\">";
        html += "<input type=\"submit\" value=\"Read on\"></form>\n";
    }
    std::string page_file = Write_Page_File(other.Cgi_Bin(), "trap.html", html + "</body></html>\n");
    db.Execute("INSERT INTO KIVO_Pages_Locations (Name,Location) VALUES ('Trap','" + page_file + "')");

    std::vector<std::string> arguments = {site.Url(""), other.Url("/cgi-bin/kivo.cgi?page=Trap"), Admin_User, Admin_Password};
    arguments.insert(arguments.end(), ids.begin(), ids.end());
    auto run = Run_Browser_Script("admin_door_trap.mjs", arguments);
    EXPECT_EQ(run.Exit_Status, 0) << run.Output;
    EXPECT_TRUE(Contains(run.Output, "\nPASS\n")) << run.Output;
    EXPECT_EQ(db.Value("SELECT COUNT(*) FROM KIVO_Login_Failures WHERE Door LIKE 'admin%'"), "0");
}
