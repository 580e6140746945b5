// kivo.cgi as the web server runs it: the road of a page, its rules in their order, the cookie
// logins, the visitor log, the page kinds and the temporary PHP scripts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>

#include "harness.h"
#include "kivo/scramble.h"
#include "public_site.h"

using namespace kivo_test;
namespace fs = std::filesystem;

namespace {

// Each page file below opens with the HTML kind line, so a page that passes every rule answers
// with just "the page". A refused request answers with "special:" and the refusal page's name, and
// the expected bodies compare against that.
const char* const Page_Text = "<!--^KIVO_HTML^-->the page";

// A member "Alice" (alice@example.com, "pw1") and an advertiser "Acme" (acme@example.com, "pw2").
void Add_Accounts(const Public_Site& site) {
    // Both accounts go in through one Execute call holding several statements. The passwords are
    // stored as plain text, and the cookies below must match them through kivo::Scramble.
    site.Database.Execute(
        "INSERT INTO KIVO_Members (Username,E_Mail,Password,Status) VALUES ('Alice','alice@example.com','pw1',2);"
        "INSERT INTO KIVO_Advertisers (Business_Name,E_Mail,Password,Status) VALUES "
        "('Acme','acme@example.com','pw2',1)");
}

// The cookie names the member in small letters while the row says 'Alice'. The name-mode cases
// further down show that names match in any letter case, so this string still logs her in. The
// password cookie carries Scramble's result for "pw1", not the plain password.
const std::string Member_Cookies = "KIVO_USERNAME=alice; KIVO_USER_PASSWORD=" + kivo::Scramble("pw1", 0, 1);
// Joined to Member_Cookies with "; ", this gives one request that is logged in as member and
// advertiser at the same time, as the rule test's good environment does.
const std::string Advertiser_Cookies = "KIVO_BUSINESS_NAME=Acme; KIVO_ADVERTISER_PASSWORD=" + kivo::Scramble("pw2", 0, 1);

}  // namespace

TEST(Front_Controller, MissingPagesGetThePageNotFoundPageRaw) {
    Public_Site site;
    // The page name holds a quote. The exact name finds the page, while the same name with a SQL
    // condition appended finds nothing, so the name reaches the registry lookup only as data.
    site.Page("O'Page", Page_Text);
    // A registry row whose file does not exist is answered like an unknown name: the refusal page
    // with exit status 0.
    site.Database.Execute("INSERT INTO KIVO_Pages_Locations (Name, Location) VALUES ('Gone', '/nonexistent/x.html')");
    struct Case {
        const char* query;
        const char* body;
    } cases[] = {
        {"", "special:Page_Not_Found"},
        {"page=Nope", "special:Page_Not_Found"},
        {"page=O%27Page", "the page"},
        {"page=O%27Page%27%20OR%20%271%27%3D%271", "special:Page_Not_Found"},
        {"page=x%5C", "special:Page_Not_Found"},
        {"page=Gone", "special:Page_Not_Found"},
    };
    // No query at all, an unknown name, a name ending in a backslash and a row without a file all
    // lead to the refusal page. Every answer, refused or not, carries Safety_Lines and the HTML
    // content type.
    for (const auto& c : cases) {
        auto response = site.Get(c.query);
        EXPECT_EQ(response.Exit_Status, 0) << c.query;
        EXPECT_EQ(response.Headers, Safety_Lines + "Content-Type: text/html\n") << c.query;
        EXPECT_EQ(response.Body, c.body) << c.query;
    }
    // A refusal page that is itself missing ends on the error page.
    site.Database.Execute("UPDATE KIVO_Pages_Locations SET Location='' WHERE Name='Page_Not_Found'");
    // With the refusal page's own location emptied, the program cannot read that page and falls
    // back to its built-in error text, checked here by two of its sentences.
    auto response = site.Get("page=Nope");
    EXPECT_TRUE(Contains(response.Body, "<h3>Page not found!</h3>")) << response.Body;
    EXPECT_TRUE(Contains(response.Body, "Please inform the site administrator about this error.")) << response.Body;
}

// A row of the page registry may name any path (stored by SQL, by an older database or a restore):
// an anonymous visitor gets only files of the site's page folder, never the configuration file,
// the site's secret or a file that a symbolic link of the folder leads out to.
TEST(Front_Controller, OnlyFilesOfThePageFolderAreSent) {
    Public_Site site;
    // Page files live in templates under the site root. Relative locations are written from a
    // folder one level below the root, as "../templates/good.html" reaching the page shows.
    const std::string root = site.Folder.Root, pages = root + "/templates";
    fs::create_directories(pages + "/sub");
    fs::create_directories(root + "/backup");
    // The secret and outside.html lie under the site root but outside templates, so their text
    // must never appear in a body.
    std::ofstream(root + "/backup/.site-secret") << "the-site-secret";
    std::ofstream(root + "/outside.html") << "<!--^KIVO_HTML^-->outside";
    std::ofstream(pages + "/good.html") << "<!--^KIVO_HTML^-->good";
    std::ofstream(pages + "/sub/inner.html") << "<!--^KIVO_HTML^-->inner";
    // Three links inside the page folder lead out of it: one to outside.html, one to the secret,
    // and a folder link named up that leads to the root. A path through any of them starts inside
    // templates yet must be refused.
    fs::create_symlink("../outside.html", pages + "/out-link.html");
    fs::create_symlink("../backup/.site-secret", pages + "/secret-link.html");
    fs::create_directory_symlink("..", pages + "/up");
    struct Case {
        std::string location, body;
    } cases[] = {
        {"../templates/good.html", "good"},
        {"../templates/sub/inner.html", "inner"},
        {pages + "/good.html", "good"},
        {"../templates/./sub/../good.html", "good"},
        {"/etc/passwd", "special:Page_Not_Found"},
        {"kivoaux.cgi", "special:Page_Not_Found"},
        {"../templates/../kivoaux.cgi", "special:Page_Not_Found"},
        {"../templates/../programs/kivoaux.cgi", "special:Page_Not_Found"},
        {"../backup/.site-secret", "special:Page_Not_Found"},
        {"../templates/../backup/.site-secret", "special:Page_Not_Found"},
        {"../outside.html", "special:Page_Not_Found"},
        {"../templates/out-link.html", "special:Page_Not_Found"},
        {"../templates/secret-link.html", "special:Page_Not_Found"},
        {"../templates/up/outside.html", "special:Page_Not_Found"},
        {"../templates/../programs/kivoaux.cgi", "special:Page_Not_Found"},
        {"../templates/sub", "special:Page_Not_Found"},
        {"../templates", "special:Page_Not_Found"},
    };
    // REPLACE overwrites the single row named Row, so each case is served only its own location.
    // Quoted turns the path into a SQL string literal.
    for (const auto& c : cases) {
        site.Database.Execute("REPLACE INTO KIVO_Pages_Locations (Name, Location) VALUES ('Row'," +
                              Public_Site::Quoted(c.location) + ")");
        auto response = site.Get("page=Row");
        EXPECT_EQ(response.Exit_Status, 0) << c.location;
        // Only locations whose resolved file lies inside templates pass, including ones that
        // wander with ./ and .. but end there. The folders templates and templates/sub are refused
        // like missing files.
        EXPECT_EQ(response.Body, c.body) << c.location;
    }
    // The special pages' own rows alike: the error page, not the file.
    for (const char* location : {"/etc/passwd", "../backup/.site-secret", "../templates/secret-link.html"}) {
        site.Database.Execute("UPDATE KIVO_Pages_Locations SET Location=" + Public_Site::Quoted(location) +
                              " WHERE Name='Page_Not_Found'");
        auto response = site.Get("page=Nope");
        EXPECT_TRUE(Contains(response.Body, "<h3>Page not found!</h3>")) << location << ": " << response.Body;
        EXPECT_FALSE(Contains(response.Body, "root:")) << location;
        EXPECT_FALSE(Contains(response.Body, "the-site-secret")) << location;
    }
}

// The paired cases at the end fix parts of the order: login comes before referrer, image code
// before country, and address before browser.
TEST(Front_Controller, RulesRunInTheirOrderAndTheFirstFailingOneDecides) {
    Public_Site site;
    Add_Accounts(site);
    site.Database.Execute(
        "INSERT INTO KIVO_Blocked_IPs (IP) VALUES ('^10\\\\.9\\\\.');"
        "INSERT INTO KIVO_Blocked_Domains (Domain) VALUES ('evil\\\\.example$');"
        "INSERT INTO KIVO_Blocked_Browsers (Browser) VALUES ('BadBot');"
        "INSERT INTO KIVO_Countries_Info VALUES (169082880,169148415,'O''Land','ol','olx');"  // 10.20.0.0/16
        "INSERT INTO KIVO_Countries_Info VALUES (169148416,169213951,'Freeland','fl','flx');"  // 10.21.0.0/16
        // The table keeps names unique; without its key a name may stand twice and still blocks.
        "ALTER TABLE KIVO_Blocked_Countries DROP PRIMARY KEY;"
        "INSERT INTO KIVO_Blocked_Countries (Country) VALUES ('O''Land'),('O''Land');"
        "INSERT INTO KIVO_Turing_Number_Sessions VALUES (4242,'4071',600,NOW())");
    // Page_Rules fields are strings. Every rule is on for All, and Member and Advertiser copy it
    // and add Login 1 and Login 2.
    Page_Rules all;
    all.Turing = "1";
    // A referrer containing from-here in this letter case passes; one with FROM-HERE, or an empty
    // referrer, gets Bad_Referrer_Page.
    all.Referrer = "'from-here'";
    all.Ip = all.Domain = all.Browser = "1";
    Page_Rules member = all, advertiser = all, by_host = all;
    member.Login = "1";
    advertiser.Login = "2";
    // Country 2 judges the host name's ending against each country's second column: shop.ol is
    // blocked, while shop.olx is not, though olx is O'Land's third column. All's Country 1 judges
    // the address range instead.
    by_host.Country = "2";
    all.Country = "1";
    site.Page("All", Page_Text, all);
    site.Page("Member", Page_Text, member);
    site.Page("Advertiser", Page_Text, advertiser);
    site.Page("ByHost", Page_Text, by_host);

    // Everything that passes every rule; each case spoils one or two things.
    const std::map<std::string, std::string> good = {
        {"HTTP_COOKIE", Member_Cookies + "; " + Advertiser_Cookies},
        {"HTTP_REFERER", "http://site/from-here/x"},
        {"REMOTE_ADDR", "10.21.0.5"},
        {"REMOTE_HOST", "friend.fl"},
        {"HTTP_USER_AGENT", "GoodBrowser"},
    };
    // The code is sent with a leading zero and still matches the stored '4071' of session 4242, so
    // codes compare as numbers. The session's 600 seconds outlast every case here.
    const std::string code = "TURING_NUMBER=04071&TURING_NUMBER_SESSION_ID=4242";
    struct Case {
        const char* what;
        const char* page;
        std::map<std::string, std::string> spoil;
        bool with_code;
        const char* body;
    } cases[] = {
        {"nothing fails", "Member", {}, true, "the page"},
        {"advertiser page passes", "Advertiser", {}, true, "the page"},
        {"member not logged", "Member", {{"HTTP_COOKIE", Advertiser_Cookies}}, true, "special:User_Not_Logged"},
        {"advertiser not logged", "Advertiser", {{"HTTP_COOKIE", Member_Cookies}}, true,
         "special:Advertiser_Not_Logged"},
        {"no image code", "Member", {}, false, "special:Turing_Number_Not_Match"},
        {"referrer in other case", "All", {{"HTTP_REFERER", "http://site/FROM-HERE/"}}, true,
         "special:Bad_Referrer_Page"},
        {"no referrer", "All", {{"HTTP_REFERER", ""}}, true, "special:Bad_Referrer_Page"},
        {"blocked address", "All", {{"REMOTE_ADDR", "10.9.1.1"}}, true, "special:Blocked_IP"},
        {"pattern is anchored", "All", {{"REMOTE_ADDR", "110.9.1.1"}}, true, "the page"},
        {"blocked host", "All", {{"REMOTE_HOST", "www.evil.example"}}, true, "special:Blocked_Domain"},
        {"country by address, listed twice, quote in name", "All", {{"REMOTE_ADDR", "10.20.3.4"}}, true,
         "special:Blocked_Country"},
        {"address in no range", "All", {{"REMOTE_ADDR", "10.30.0.1"}}, true, "the page"},
        {"country by host", "ByHost", {{"REMOTE_HOST", "shop.ol"}}, true, "special:Blocked_Country"},
        {"host with a longer ending", "ByHost", {{"REMOTE_HOST", "shop.olx"}}, true, "the page"},
        {"blocked browser", "All", {{"HTTP_USER_AGENT", "Mozilla BadBot/2"}}, true, "special:Blocked_Browser"},
        {"login and referrer fail: login first", "Member", {{"HTTP_COOKIE", ""}, {"HTTP_REFERER", ""}}, true,
         "special:User_Not_Logged"},
        {"address and browser fail: address first", "All",
         {{"REMOTE_ADDR", "10.9.0.1"}, {"HTTP_USER_AGENT", "BadBot"}}, true, "special:Blocked_IP"},
        {"code and country fail: code first", "All", {{"REMOTE_ADDR", "10.20.0.1"}}, false,
         "special:Turing_Number_Not_Match"},
    };
    // Each case starts from the all-passing environment and overrides only its spoiled variables.
    // The body therefore names the one rule the change breaks, or the earlier one when two break.
    // The image code is appended only when with_code is set.
    for (const auto& c : cases) {
        auto env = good;
        for (const auto& [name, value] : c.spoil) env[name] = value;
        std::string query = std::string("page=") + c.page + (c.with_code ? "&" + code : "");
        auto response = site.Get(query, env);
        EXPECT_EQ(response.Exit_Status, 0) << c.what;
        EXPECT_EQ(response.Headers, Safety_Lines + "Content-Type: text/html\n") << c.what;
        EXPECT_EQ(response.Body, c.body) << c.what;
    }
}

TEST(Front_Controller, ImageCodesPassOnlyWhileTheirSessionLives) {
    Public_Site site;
    Add_Accounts(site);
    // The third column is the lifetime in seconds. Session 1 is 50 seconds into its 60 and passes,
    // session 2 is 70 seconds into its 60 and is expired, and session 3 is 3599 seconds into 7200.
    // Alice and Acme are exempt from the image code, but only on a page with a login rule and only
    // when truly logged in.
    site.Database.Execute(
        "INSERT INTO KIVO_Turing_Number_Sessions VALUES (1,'555',60,NOW()-INTERVAL 50 SECOND),"
        "(2,'555',60,NOW()-INTERVAL 70 SECOND),(3,'555',7200,NOW()-INTERVAL 3599 SECOND);"
        "INSERT INTO KIVO_Non_Turing_Number_Users (Username) VALUES ('Alice');"
        "INSERT INTO KIVO_Non_Turing_Number_Advertisers (Business_Name) VALUES ('Acme')");
    Page_Rules anyone, member, advertiser;
    anyone.Turing = member.Turing = advertiser.Turing = "1";
    member.Login = "1";
    advertiser.Login = "2";
    site.Page("Anyone", Page_Text, anyone);
    site.Page("Member", Page_Text, member);
    site.Page("Advertiser", Page_Text, advertiser);
    // Cookies that name the exempt member but carry a wrong password: not logged, so not exempt.
    const std::string forged = "KIVO_USERNAME=Alice; KIVO_USER_PASSWORD=" + kivo::Scramble("wrong", 0, 1);
    site.Database.Execute("INSERT INTO KIVO_Members (Username,E_Mail,Password,Status) VALUES ('Bob','bob@example.com','pw3',1)");
    struct Case {
        const char* what;
        const char* query;
        std::string cookies;
        bool passes;
    } cases[] = {
        {"valid code", "page=Anyone&TURING_NUMBER=555&TURING_NUMBER_SESSION_ID=1", "", true},
        {"leading zeros", "page=Anyone&TURING_NUMBER=000555&TURING_NUMBER_SESSION_ID=01", "", true},
        {"expired", "page=Anyone&TURING_NUMBER=555&TURING_NUMBER_SESSION_ID=2", "", false},
        {"an hour's lifetime, near its end", "page=Anyone&TURING_NUMBER=555&TURING_NUMBER_SESSION_ID=3", "", true},
        {"wrong code", "page=Anyone&TURING_NUMBER=556&TURING_NUMBER_SESSION_ID=1", "", false},
        {"one picture, one guess", "page=Anyone&TURING_NUMBER=555&TURING_NUMBER_SESSION_ID=1", "", false},
        {"no values", "page=Anyone", "", false},
        {"code not a number", "page=Anyone&TURING_NUMBER=555%20OR%201&TURING_NUMBER_SESSION_ID=1", "", false},
        {"session not a number", "page=Anyone&TURING_NUMBER=555&TURING_NUMBER_SESSION_ID=1%20OR%201=1", "", false},
        {"exempt member", "page=Member", Member_Cookies, true},
        {"exempt advertiser", "page=Advertiser", Advertiser_Cookies, true},
        {"exempt member on a page without login rule", "page=Anyone", Member_Cookies, false},
        {"forged exempt name", "page=Anyone", forged, false},
    };
    // The cases share session 1 and depend on this order. The right code passes twice, once with
    // leading zeros on both code and ID. After the wrong guess 556, the right code fails as well.
    // Values that are not whole numbers never pass.
    for (const auto& c : cases) {
        auto response = site.Get(c.query, {{"HTTP_COOKIE", c.cookies}});
        EXPECT_EQ(response.Body, c.passes ? "the page" : "special:Turing_Number_Not_Match") << c.what;
    }
    // The forged cookie on a member page meets the login rule first.
    EXPECT_EQ(site.Get("page=Member", {{"HTTP_COOKIE", forged}}).Body, "special:User_Not_Logged");
    // Bob, logged in by e-mail, is not exempt because a name cookie of the exempt member rides along.
    site.Database.Execute("UPDATE KIVO_Default_Config SET Val='1' WHERE Opt='User_Login_With_EMail'");
    std::string bob = "KIVO_USERNAME=Alice; KIVO_USER_EMAIL=bob@example.com; KIVO_USER_PASSWORD=" + kivo::Scramble("pw3", 0, 1);
    EXPECT_EQ(site.Get("page=Member", {{"HTTP_COOKIE", bob}}).Body, "special:Turing_Number_Not_Match");
    // With a valid code the same cookies reach the page, so Bob is logged in and only the
    // exemption is withheld. Session 3 still passes despite its earlier correct use.
    EXPECT_EQ(site.Get("page=Member&TURING_NUMBER=555&TURING_NUMBER_SESSION_ID=3", {{"HTTP_COOKIE", bob}}).Body,
              "the page");
}

TEST(Front_Controller, CookieLoginsByNameAndByEmail) {
    Public_Site site;
    Add_Accounts(site);
    Page_Rules member, advertiser;
    member.Login = "1";
    advertiser.Login = "2";
    site.Page("Member", Page_Text, member);
    site.Page("Advertiser", Page_Text, advertiser);
    const std::string user_pw = "KIVO_USER_PASSWORD=" + kivo::Scramble("pw1", 0, 1);
    const std::string adv_pw = "KIVO_ADVERTISER_PASSWORD=" + kivo::Scramble("pw2", 0, 1);
    struct Case {
        const char* what;
        const char* user_mode;
        const char* advertiser_mode;
        std::string cookies;
        bool member, advertiser;
    } cases[] = {
        {"name mode, any letter case", "0", "0", "KIVO_USERNAME=ALICE; " + user_pw, true, false},
        {"name mode, wrong password", "0", "0", "KIVO_USERNAME=Alice; KIVO_USER_PASSWORD=" + kivo::Scramble("PW1", 0, 1),
         false, false},
        {"name mode ignores the e-mail", "0", "0", "KIVO_USER_EMAIL=alice@example.com; " + user_pw, false, false},
        {"e-mail mode", "1", "1", "KIVO_USER_EMAIL=alice@example.com; " + user_pw, true, false},
        {"e-mail mode ignores a name left over", "1", "1", "KIVO_USERNAME=Alice; " + user_pw, false, false},
        {"empty mode means e-mail", "", "", "KIVO_USER_EMAIL=alice@example.com; " + user_pw, true, false},
        {"advertiser by name", "0", "0", "KIVO_BUSINESS_NAME=Acme; " + adv_pw, false, true},
        {"advertiser by e-mail", "0", "1", "KIVO_ADVERTISER_EMAIL=acme@example.com; " + adv_pw, false, true},
        {"both at once", "0", "0", "KIVO_USERNAME=Alice; " + user_pw + "; KIVO_BUSINESS_NAME=Acme; " + adv_pw, true,
         true},
        {"a quote in the cookie", "0", "0", "KIVO_USERNAME=x' OR '1'='1; " + user_pw, false, false},
        {"no cookies", "0", "0", "", false, false},
    };
    for (const auto& c : cases) {
        // Each case sets both login modes first. A mode of 0 reads the name cookie, while 1 or an
        // empty value reads the e-mail cookie, and the cookie of the other kind is then ignored.
        // The password must match exactly, so Scramble of "PW1" fails.
        site.Database.Execute(std::string("UPDATE KIVO_Default_Config SET Val='") + c.user_mode +
                              "' WHERE Opt='User_Login_With_EMail';UPDATE KIVO_Default_Config SET Val='" +
                              c.advertiser_mode + "' WHERE Opt='Advertiser_Login_With_EMail'");
        std::map<std::string, std::string> env = {{"HTTP_COOKIE", c.cookies}};
        // The same cookies go to both pages, so each case also proves that a member login does not
        // open the advertiser page, and the reverse. The quoted name logs in nobody.
        EXPECT_EQ(site.Get("page=Member", env).Body, c.member ? "the page" : "special:User_Not_Logged") << c.what;
        EXPECT_EQ(site.Get("page=Advertiser", env).Body, c.advertiser ? "the page" : "special:Advertiser_Not_Logged")
            << c.what;
    }
}

TEST(Front_Controller, VisitorLogKeepsOneRowPerAnonymousAddress) {
    Public_Site site;
    Add_Accounts(site);
    site.Page("Home", Page_Text);
    for (int i = 0; i < 3; ++i)
        site.Get("page=Home", {{"REMOTE_ADDR", "10.1.1.1"}, {"HTTP_USER_AGENT", "Agent 'quoted' \\ back"}});
    site.Get("page=Home", {{"REMOTE_ADDR", "10.1.1.2"}, {"HTTP_COOKIE", Member_Cookies}});
    site.Get("page=Home", {{"REMOTE_ADDR", "10.1.1.3"}, {"HTTP_COOKIE", Advertiser_Cookies}});
    auto rows = site.Database.Query(
        "SELECT IP, Browser, TIMESTAMPDIFF(SECOND, Action_Time, NOW()) < 60 FROM KIVO_Online_Visitors ORDER BY IP");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"10.1.1.1", "Agent 'quoted' \\ back", "1"}));
    // A visit 1500 seconds after the newest row starts a new one.
    site.Database.Execute("UPDATE KIVO_Online_Visitors SET Action_Time=NOW()-INTERVAL 1500 SECOND");
    site.Get("page=Home", {{"REMOTE_ADDR", "10.1.1.1"}});
    // After 1500 seconds the old row stays and the visit adds a second one, so the count is 2.
    EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Online_Visitors"), "2");
}

TEST(Front_Controller, PageKindsByTheFirstLine) {
    Public_Site site;
    struct Case {
        const char* what;
        std::string file;
        std::string body;
    } cases[] = {
        {"HTML kind line in small letters", "<!--^kivo_html^-->\n<p>x</p>", "\n<p>x</p>"},
        {"kind line only", "<!--^KIVO_HTML^-->", ""},
        {"kind line and a line end", "<!--^KIVO_HTML^-->\n", "\n"},
        {"unknown markers stay", "<!--^KIVO_HTML^--><!--^NO_SUCH^--> <!--^site_url ^-->", "<!--^NO_SUCH^--> <!--^site_url ^-->"},
        {"PHP kind line on the second line: raw", "\n<!--^KIVO_PHP^-->x", "\n<!--^KIVO_PHP^-->x"},
        {"raw file of five bytes", "ab<^c", "ab<^c"},
        {"raw file, markers untouched", "<html><!--^NO_SUCH^--></html>", "<html><!--^NO_SUCH^--></html>"},
        {"almost an HTML kind line", "<!--^KIVO_HTML^->x", "<!--^KIVO_HTML^->x"},
        {"empty file", "", ""},
        {"binary bytes", std::string("\0\x99\xff\n", 4), std::string("\0\x99\xff\n", 4)},
    };
    // The kind line counts only at the very start of the file, in any letter case. It is cut off,
    // and the rest goes out with unknown or misspelled markers unchanged. Any other file, empty or
    // binary included, is sent byte for byte and still typed as HTML.
    for (const auto& c : cases) {
        site.Page("P", c.file);
        auto response = site.Get("page=P");
        EXPECT_EQ(response.Headers, Safety_Lines + "Content-Type: text/html\n") << c.what;
        EXPECT_EQ(response.Body, c.body) << c.what;
    }
}

TEST(Front_Controller, PhpPagesBecomeNewScriptsThatRemoveThemselves) {
    Public_Site site;
    std::string folder = site.Folder.File("php");
    fs::create_directory(folder);
    // The script folder and the URL it is reached by come from these two settings. The redirect
    // below is that URL plus "/" plus the script's name.
    site.Database.Execute("UPDATE KIVO_Default_Config SET Val='" + folder + "' WHERE Opt='PHP_Temp_Dir';"
                          "UPDATE KIVO_Default_Config SET Val='http://example.test/php-temp' WHERE Opt='PHP_Temp_URL'");
    site.Page("Php", "<!--^kivo_php^-->\n<?php echo 6*7; ?><!--^NO_SUCH^-->");
    // Old scripts that nobody fetched go; fresh ones and other files stay.
    const std::string stale = std::string(32, '1') + ".php", fresh = std::string(32, '2') + ".php";
    for (const auto& name : {stale, fresh, std::string("other.php")}) site.Write("php/" + name, "x");
    // utime sets both access and modification time an hour back for the stale script and
    // other.php.
    utimbuf old{std::time(nullptr) - 3600, std::time(nullptr) - 3600};
    utime((folder + "/" + stale).c_str(), &old);
    utime((folder + "/other.php").c_str(), &old);

    auto first = site.Get("page=Php");
    auto second = site.Get("page=Php");
    // A PHP page answers with no body, only a redirect. Each request writes a new script, so the
    // second Location differs from the first.
    EXPECT_EQ(first.Body, "");
    std::string location = first.Header("Location");
    // The name is 36 characters: 32 digits and ".php". find_first_not_of confirms this by finding
    // the first non-digit at position 32.
    ASSERT_EQ(location.size(), std::string("http://example.test/php-temp/").size() + 36) << first.Raw;
    std::string name = location.substr(location.size() - 36);
    EXPECT_EQ(location, "http://example.test/php-temp/" + name);
    EXPECT_EQ(name.find_first_not_of("0123456789"), 32u);
    EXPECT_NE(second.Header("Location"), location);
    // The script holds the text after the kind line, with markers not expanded. A line end
    // follows, then a PHP line that unlinks the script by its own name.
    EXPECT_EQ(Read_File(folder + "/" + name),
              "\n<?php echo 6*7; ?><!--^NO_SUCH^-->\n<?php $dumping = @unlink('" + name + "'); ?>");
    struct stat info{};
    ASSERT_EQ(stat((folder + "/" + name).c_str(), &info), 0);
    // None of the execute bits is set on the written script.
    EXPECT_EQ(info.st_mode & 0111, 0u);
    // The stale script is gone after these two requests, so the cleanup runs while a PHP page is
    // served.
    EXPECT_FALSE(fs::exists(folder + "/" + stale));
    EXPECT_TRUE(fs::exists(folder + "/" + fresh));
    EXPECT_TRUE(fs::exists(folder + "/other.php"));

    // A page that ends inside PHP code gets the code closed before the last line.
    site.Page("Open", "<!--^KIVO_PHP^--><?php echo 1;");
    // The page ends inside PHP after "<?php echo 1;", so "\n?>" is inserted before the unlinking
    // line. The first page ended outside PHP and got only a line end.
    std::string open_name = site.Get("page=Open").Header("Location");
    open_name = open_name.substr(open_name.size() - 36);
    EXPECT_EQ(Read_File(folder + "/" + open_name), "<?php echo 1;\n?><?php $dumping = @unlink('" + open_name + "'); ?>");

    // A folder that is missing is made; without a usable folder there is no script and no redirect.
    site.Database.Execute("UPDATE KIVO_Default_Config SET Val='" + folder + "/missing' WHERE Opt='PHP_Temp_Dir'");
    // A missing script folder is created during the request, and the script lands in it.
    std::string made = site.Get("page=Php").Header("Location");
    ASSERT_GE(made.size(), 36u);
    EXPECT_TRUE(fs::exists(folder + "/missing/" + made.substr(made.size() - 36))) << made;
    // taken is a plain file, so no folder can be made at that path. The answer has no Location and
    // shows the text "Page not available!".
    site.Write("php/taken", "x");
    site.Database.Execute("UPDATE KIVO_Default_Config SET Val='" + folder + "/taken' WHERE Opt='PHP_Temp_Dir'");
    auto refused = site.Get("page=Php");
    EXPECT_EQ(refused.Header("Location"), "");
    EXPECT_TRUE(Contains(refused.Body, "Page not available!")) << refused.Raw;
}
