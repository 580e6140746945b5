// The help page as the administrator follows it: its link, served by the web server, leads to the
// operator's guide, and every page the guide links answers too.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "console.h"
#include "web_server.h"

using namespace kivo_test;

TEST(HelpPage, TheDocumentationLinkAnswersWithTheGuide) {
    Test_Database database;
    Web_Server site(database.Name);
    // The same Referer, the login page on this server, goes with each console request below.
    std::string referrer = "Referer: " + site.Url("/cgi-bin/kivo00.cgi?STEP=1") + "\r\n";
    auto menu = Http_Post(site.Port, "/cgi-bin/kivo00.cgi", Encode(Console_Login_Form()), referrer);
    // The menu carries the session pair; an empty CP means the login did not succeed.
    Admin_Pair pair = Pair_From_Menu(menu.Body);
    ASSERT_FALSE(pair.CP.empty()) << menu.Body;

    auto help = Http_Get(site.Port, "/cgi-bin/kivo16.cgi?" + Encode({{"CP", pair.CP}, {"VC", pair.VC}}), referrer);
    std::smatch link;
    // The first link that opens a new window is taken as the documentation link.
    ASSERT_TRUE(std::regex_search(help.Body, link, std::regex("<a href=\"([^\"]*)\" target=\"_BLANK\""))) << help.Body;
    std::string address = link[1];
    ASSERT_EQ(address, site.Url("/docs/index.html"));
    auto guide = Http_Get(site.Port, "/docs/index.html");
    EXPECT_EQ(guide.Status, 200);
    EXPECT_EQ(guide.Headers["content-type"], "text/html");
    EXPECT_TRUE(Contains(guide.Body, "<title>Kivoforge operator's guide</title>"));

    // The guide's own pages and stylesheet, each with the anchors its links name.
    std::regex reference("href=\"([^\"#]*)(#([^\"]*))?\"");
    std::map<std::string, std::string> pages = {{"index.html", guide.Body}};
    std::vector<std::string> to_read = {"index.html"};
    // A depth-first walk: the pages map both keeps each body and marks its file as seen, so each
    // file is fetched once. Only .html files are searched for links, so the stylesheet is fetched
    // but never read.
    while (!to_read.empty()) {
        std::string name = to_read.back(), body = pages[name];
        to_read.pop_back();
        for (std::sregex_iterator it(body.begin(), body.end(), reference), end; it != end; ++it) {
            std::string file = (*it)[1].str().empty() ? name : (*it)[1].str(), anchor = (*it)[3];
            if (!pages.count(file)) {
                auto linked = Http_Get(site.Port, "/docs/" + file);
                EXPECT_EQ(linked.Status, 200) << name << " links " << file;
                pages[file] = linked.Body;
                if (file.ends_with(".html")) to_read.push_back(file);
            }
            // The anchor must be an id in the linked file, which was fetched above if it was new.
            if (!anchor.empty()) {
                EXPECT_TRUE(Contains(pages[file], "id=\"" + anchor + "\"")) << name << " links " << file << "#" << anchor;
            }
        }
    }
    // These show that the walk went past the index.
    EXPECT_TRUE(pages.count("admin-pages.html"));
    EXPECT_TRUE(pages.count("docs.css"));
}
