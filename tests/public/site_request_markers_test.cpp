// The markers of the site settings, the clock and the visitor's country, of request values and
// cookies, and of the browser scripts: each marker alone on a page served by kivo.cgi, with the
// exact text that it writes from a known database and request; and request values on a PHP page
// that the web server runs.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "harness.h"
#include "public_site.h"
#include "web_server.h"

using namespace kivo_test;

namespace {

struct Marker_Case {
    std::string Marker;    // the text between "<!--^" and "^-->"
    std::string Expected;  // what the page shows; "<N>" stands for one window number throughout
};

const std::string Script_Open = "<script language=\"javascript\" type=\"text/javascript\" defer>\n  <!--\n";
const std::string Script_Close = "  //-->\n</script>";

std::string Script(std::initializer_list<std::string> lines) {
    std::string block = Script_Open;
    for (const auto& line : lines) block += line + "\n";
    return block + Script_Close;
}

// The marker as written, for markers that stay in the page.
std::string Unchanged(const std::string& marker) { return "<!--^" + marker + "^-->"; }

// Serves each marker on a page of its own, between two bars, and compares what it writes.
void Expect_Markers(const Public_Site& site, const std::vector<Marker_Case>& cases, const std::string& query = "",
                    const std::map<std::string, std::string>& env = {}) {
    for (const auto& c : cases) {
        site.Page("M", "<!--^KIVO_HTML^-->|" + Unchanged(c.Marker) + "|");
        auto response = site.Get("page=M" + query, env);
        ASSERT_EQ(response.Exit_Status, 0) << c.Marker;
        std::string body = response.Body;
        ASSERT_TRUE(body.size() >= 2 && body.front() == '|' && body.back() == '|') << c.Marker << "\n" << body;
        body = body.substr(1, body.size() - 2);
        std::size_t number = c.Expected.find("<N>");
        if (number == std::string::npos) {
            EXPECT_EQ(body, c.Expected) << c.Marker;
            continue;
        }
        // Window numbers: decimal without leading zeros, below 1000000, the same within one marker.
        std::string pattern;
        for (std::size_t at = 0, n = 0; at <= c.Expected.size(); at = number + 3, ++n) {
            number = c.Expected.find("<N>", at);
            std::string part = c.Expected.substr(at, number == std::string::npos ? std::string::npos : number - at);
            pattern += std::regex_replace(part, std::regex(R"([\^$.|?*+()\[\]{}\\])"), R"(\$&)");
            if (number == std::string::npos) break;
            pattern += n == 0 ? "(0|[1-9][0-9]{0,5})" : "\\1";
        }
        EXPECT_TRUE(std::regex_match(body, std::regex(pattern))) << c.Marker << "\n" << body << "\n" << c.Expected;
    }
}

}  // namespace

TEST(Site_Markers, SettingsAsStoredWithoutEscaping) {
    Public_Site site;
    site.Database.Execute("UPDATE KIVO_Default_Config SET Val='Kivo''s <b>Site</b>' WHERE Opt='Site_Name'");
    Expect_Markers(site, {
        {"SITE_NAME", "Kivo's <b>Site</b>"},
        {"site_name", "Kivo's <b>Site</b>"},
        {"Site_Email", "webmaster@example.com"},
        {"SITE_REPLY_EMAIL", "support@example.com"},
        {"site_url", "http://127.0.0.1:8080"},
        {"SITE_COPYRIGHT_NOTICE", "Copyright &copy; Kivoforge. All rights reserved."},
        {"SITE_ADMINISTRATOR", "MR Administrator"},
        {"SITE_ADMINISTRATOR_EMAIL", "admin@example.com"},
        {"SITE_URL ", Unchanged("SITE_URL ")},
        {" SITE_URL", Unchanged(" SITE_URL")},
        {"SITE_NAME(1)", Unchanged("SITE_NAME(1)")},
        {"SITE_NAMES", Unchanged("SITE_NAMES")},
        {"SITE", Unchanged("SITE")},
    });
    // A missing setting writes nothing; without a title the name stands alone, with its blank.
    site.Database.Execute("DELETE FROM KIVO_Default_Config WHERE Opt IN ('Site_Reply_EMail','Administrator_Title')");
    Expect_Markers(site, {{"SITE_REPLY_EMAIL", ""}, {"SITE_ADMINISTRATOR", "Administrator "}});
}

TEST(Site_Markers, TheDatabaseServersClockInItsOwnFormats) {
    Public_Site site;
    auto now = [&] {
        return site.Database.Query("SELECT CURTIME(), CURDATE(), NOW(), DAYNAME(NOW()), DAYOFMONTH(NOW()), MONTH(NOW()), "
                                   "MONTHNAME(NOW()), YEAR(NOW())")[0];
    };
    const char* const names[] = {"SYSTEM_TIME", "SYSTEM_DATE", "SYSTEM_DATETIME", "SYSTEM_DAY_OF_WEEK",
                                 "SYSTEM_DAY_OF_MONTH", "SYSTEM_MONTH", "SYSTEM_MONTH_NAME", "SYSTEM_YEAR"};
    std::string page = "<!--^KIVO_HTML^-->";
    for (const char* name : names) page += std::string("<!--^") + name + "^-->|";
    site.Page("Clock", page);
    // The page is read between two readings of the clock; a second may pass, so each value must
    // lie between them (equal texts for all but the time).
    auto before = now();
    auto response = site.Get("page=Clock");
    auto after = now();
    std::vector<std::string> values;
    for (std::size_t start = 0, bar; (bar = response.Body.find('|', start)) != std::string::npos; start = bar + 1)
        values.push_back(response.Body.substr(start, bar - start));
    ASSERT_EQ(values.size(), 8u) << response.Body;
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_TRUE(values[i] == before[i] || values[i] == after[i] || (before[i] < values[i] && values[i] < after[i]))
            << names[i] << ": " << values[i] << " not between " << before[i] << " and " << after[i];
        EXPECT_FALSE(values[i].empty()) << names[i];
    }
}

TEST(Site_Markers, TheVisitorsCountryByTheClientAddress) {
    Public_Site site;
    // 1.0.0.0-1.0.0.255 and 2.0.0.0-2.255.255.255; a code stored in small letters makes a capital file name.
    site.Database.Execute("DELETE FROM KIVO_Countries_Info;"
                          "INSERT INTO KIVO_Countries_Info (IP_From,IP_To,Country_Name,Two_Digit,Three_Digit) VALUES "
                          "(16777216,16777471,'Australia','AU','AUS'),(33554432,50331647,'Cote d''Ivoire','ci','CIV')");
    struct Case {
        const char* address;
        std::vector<Marker_Case> markers;
    } cases[] = {
        {"1.0.0.5",
         {{"COUNTRY_NAME", "Australia"},
          {"country_two_digit_code", "AU"},
          {"COUNTRY_THREE_DIGIT_CODE", "AUS"},
          {"COUNTRY_FLAG", "<img src=\"http://127.0.0.1/pages/pics/flags/AU.gif\">"}}},
        {"2.200.0.1",
         {{"COUNTRY_NAME", "Cote d&#39;Ivoire"},
          {"COUNTRY_TWO_DIGIT_CODE", "ci"},
          {"Country_Flag", "<img src=\"http://127.0.0.1/pages/pics/flags/CI.gif\">"}}},
        {"1.0.1.0",
         {{"COUNTRY_NAME", ""}, {"COUNTRY_TWO_DIGIT_CODE", ""}, {"COUNTRY_THREE_DIGIT_CODE", ""}, {"COUNTRY_FLAG", ""}}},
        {"", {{"COUNTRY_NAME", ""}, {"COUNTRY_FLAG", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        Expect_Markers(site, c.markers, "", {{"REMOTE_ADDR", c.address}});
    }
}

// The request's values are written as text: the visitor's, or anybody's who sends him a link.
TEST(Request_Markers, ValuesOfTheEnvironmentTheRequestAndTheCookies) {
    Public_Site site;
    Expect_Markers(site,
                   {
                       {"GET_ENV(REMOTE_ADDR)", "10.1.2.3"},
                       {"get_env(HTTP_USER_AGENT)", "Agent &lt;b&gt;&quot;x&quot;&lt;/b&gt;"},
                       {"GET_ENV(remote_addr)", ""},
                       {"GET_ENV(KIVO_NOT_SET)", ""},
                       {"GET_VALUE(page)", "M"},
                       {"Get_Value(Name)", "a&lt;b&gt;&#39;"},
                       {"GET_VALUE(NAME)", "upper"},
                       {"GET_VALUE(none)", ""},
                       {"GET_COOKIE(KIVO_USERNAME)", "Alice"},
                       {"GET_COOKIE(KIVO_USER_EMAIL)", ""},
                       {"GET_COOKIE(other)", "&lt;i&gt;&amp;&#39;"},
                       {"GET_COOKIE(KIVO_USERNAME))", ""},
                       {"GET_ENV", Unchanged("GET_ENV")},
                       {"GET_ENV (REMOTE_ADDR)", Unchanged("GET_ENV (REMOTE_ADDR)")},
                   },
                   "&Name=a%3Cb%3E%27&NAME=upper",
                   {{"REMOTE_ADDR", "10.1.2.3"},
                    {"HTTP_USER_AGENT", "Agent <b>\"x\"</b>"},
                    {"HTTP_COOKIE", "KIVO_USERNAME=Alice; other=<i>&'"}});
}

// A link that carries markup or a script in a request value puts none into the page, in page
// text or in a quoted attribute of the page file.
TEST(Request_Markers, ARequestValueNeverBecomesMarkup) {
    Public_Site site;
    site.Page("Echo", "<!--^KIVO_HTML^--><a title=\"<!--^GET_VALUE(t)^-->\"><!--^GET_VALUE(t)^--></a>");
    struct Case {
        const char* query;
        std::string shown;  // the value as the page writes it, twice
    } cases[] = {
        {"&t=%22%3E%3Cscript%3Ealert(1)%3C%2Fscript%3E", "&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"&t=%27%20onmouseover%3D%27x", "&#39; onmouseover=&#39;x"},
        {"&t=Tom%20%26%20Jerry", "Tom &amp; Jerry"},
        {"&t=plain", "plain"},
    };
    for (const auto& c : cases) {
        auto response = site.Get(std::string("page=Echo") + c.query);
        EXPECT_EQ(response.Body, "<a title=\"" + c.shown + "\">" + c.shown + "</a>") << c.query;
    }
}

// The minutes that the single-message sender passes on when a mail was held: a number within the
// limits' window says when a mail can go again; anything else shows nothing.
TEST(Request_Markers, TheWaitOfAHeldMail) {
    Public_Site site;
    const std::string sentence = "<p class=\"wait\">No mail went out this time: that address, or the address you "
                                 "asked from, has had its mails for now. A mail can go again in ";
    struct Case {
        const char* query;
        std::string shown;
    } cases[] = {
        {"&wait=14", sentence + "14 minutes.</p>"},
        {"&wait=1", sentence + "1 minute.</p>"},
        {"&wait=15", sentence + "15 minutes.</p>"},
        {"", ""},
        {"&wait=0", ""},
        {"&wait=16", ""},
        {"&wait=-3", ""},
        {"&wait=5%3Cscript%3E", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        Expect_Markers(site, {{"MAIL_WAIT", c.shown}}, c.query);
    }
}

TEST(Request_Markers, CookieAndRedirectScripts) {
    Public_Site site;
    const std::string expiry = "    var ExpirationDate = new Date(DateVar.getTime()+1000*";
    const std::string long_name(240, 'n');
    Expect_Markers(site, {
        {"SET_COOKIE(KIVO_T,hello,60,/,0,0)",
         Script({"    var DateVar = new Date();", expiry + "60);",
                 "    document.cookie = \"KIVO_T=hello; expires=\" + ExpirationDate.toGMTString() + \";\" + \" path=/;\";"})},
        {"SET_COOKIE(a,b,2.5,0,0,0)",
         Script({"    var DateVar = new Date();", expiry + "2.5);",
                 "    document.cookie = \"a=b; expires=\" + ExpirationDate.toGMTString() + \";\";"})},
        // An empty path is no "0" and is written; only one character after the fifth comma counts.
        {"set_cookie(a,b,1,,example.com,1xyz)",
         Script({"    var DateVar = new Date();", expiry + "1);",
                 "    document.cookie = \"a=b; expires=\" + ExpirationDate.toGMTString() + \";\" + \" path=;\" + "
                 "\" domain=example.com;\" + \" secure;\";"})},
        {"SET_COOKIE(a,b,1,/,0)", Unchanged("SET_COOKIE(a,b,1,/,0)")},
        {"SET_COOKIE(a,b,1,/,0,", Unchanged("SET_COOKIE(a,b,1,/,0,")},
        // Deleting: an expiry in the past and the login cookies' path.
        {"DELETE_COOKIE(KIVO_USERNAME)",
         Script({"    document.cookie = \"KIVO_USERNAME=null; expires=Thu, 01 Jan 1970 00:00:00 GMT; path=/;\";"})},
        {"DELETE_COOKIE(" + long_name + ")",
         Script({("    document.cookie = \"" + long_name + "=null; expires=Thu, 01 Jan 1970 00:00:00 GMT; path=/;\";")
                     .substr(0, 255)})},
        {"HTTP_REDIRECT(/cgi-bin/kivo.cgi?page=Home,5)",
         Script({"    self.setTimeout('document.location = \"/cgi-bin/kivo.cgi?page=Home\"',1000*5);"})},
        {"HTTP_REDIRECT(http://example.com/,0.5)and more",
         Script({"    self.setTimeout('document.location = \"http://example.com/\"',1000*0.5);"})},
        {"HTTP_REDIRECT(/x,)", Script({"    self.setTimeout('document.location = \"/x\"',1000*);"})},
        {"HTTP_REDIRECT(/x)", Unchanged("HTTP_REDIRECT(/x)")},
        {"HTTP_REDIRECT(/x,5", Unchanged("HTTP_REDIRECT(/x,5")},
    });
}

TEST(Browser_Markers, ScriptsThatDriveTheWindow) {
    Public_Site site;
    const std::string long_text(230, 't');
    const std::string features = ",location=no,resizable=no,status=no,toolbar=no,scrollbars=no\");";
    Expect_Markers(site, {
        {"ALERT(Hello there,3)", Script({"    self.setTimeout('alert(\"Hello there\")',1000*3);"})},
        {"alert(" + long_text + ",3)",
         Script({("    self.setTimeout('alert(\"" + long_text + "\")',1000*3);").substr(0, 255)})},
        {"ALERT(Hello)", Unchanged("ALERT(Hello)")},
        {"STATUS(Welcome,0)", Script({"    self.setTimeout('window.status = \"Welcome\"',1000*0);"})},
        {"BLUR(2)", Script({"    self.setTimeout('window.blur()',1000*2);"})},
        {"FOCUS(1,5)", Script({"    self.setTimeout('window.focus()',1000*1,5);"})},
        {"CLOSE(10]", Script({"    self.setTimeout('window.close()',1000*10);"})},
        {"REFRESH(0)", Script({"    var CurrentURL = unescape(window.location);",
                               "    self.setTimeout('window.location = CurrentURL',1000*0);"})},
        {"NEW_WINDOW(http://example.com/,2)",
         Script({"    self.setTimeout('window.open(\"http://example.com/\",\"<N>\",\"location=yes,menubar=yes,status=yes,"
                 "toolbar=yes,resizable=yes\")',1000*2);"})},
        {"NEW_WINDOW(http://example.com/)", Unchanged("NEW_WINDOW(http://example.com/)")},
        {"POPUP(/pages/blank.html,300,200,10,20)",
         Script({"    window.open(\"/pages/blank.html\",\"<N>\",\"width=300,height=200,left=10,top=20" + features})},
        {"POPUP(/pages/blank.html,300,200)", Unchanged("POPUP(/pages/blank.html,300,200)")},
        {"POPUNDER(/pages/blank.html,320,240,0,0)",
         Script({"    window<N> = window.open(\"/pages/blank.html\",\"<N>\",\"width=320,height=240,left=0,top=0" + features,
                 "    window<N>.blur();", "    window.focus();"})},
        {"POPUNDER(/pages/blank.html,1,2,3,4", Unchanged("POPUNDER(/pages/blank.html,1,2,3,4")},
    });
}

TEST(Browser_Markers, EveryNewWindowHasANameOfItsOwn) {
    Public_Site site;
    site.Page("Two", "<!--^KIVO_HTML^--><!--^POPUP(/a,1,1,0,0)^--><!--^POPUP(/b,1,1,0,0)^-->"
                     "<!--^POPUNDER(/c,1,1,0,0)^--><!--^NEW_WINDOW(/d,0)^-->");
    std::string body = site.Get("page=Two").Body;
    std::regex name(R"(\("/[a-d]\",\"([0-9]+)\")");
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), name); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    EXPECT_EQ(names.size(), 4u) << body;
}

// Values from the request, a cookie and the environment land in the temporary PHP script as text
// that PHP shows and never runs, in page text and in a string of the page's own code alike.
TEST(Request_Markers_Served, RequestValuesOnAPhpPageNeverRunAsPhp) {
    Test_Database db;
    Web_Server site(db.Name);
    std::string file = Write_Page_File(site.Cgi_Bin(), "php.html",
                                       "<!--^KIVO_PHP^-->\n<p><!--^GET_VALUE(v)^--></p><p><!--^GET_COOKIE(c)^--></p>"
                                       "<p><!--^GET_ENV(HTTP_USER_AGENT)^--></p><?php echo '[<!--^GET_VALUE(v)^-->]'; ?>");
    db.Execute("UPDATE KIVO_Default_Config SET Val='" + site.Url("/php-temp") + "' WHERE Opt='PHP_Temp_URL';"
               "INSERT INTO KIVO_Pages_Locations (Name, Location) VALUES ('Road_Php','" + file + "')");
    auto redirect = Http_Get(site.Port, "/cgi-bin/kivo.cgi?page=Road_Php&v=%3C%3Fphp%20echo%206*7%3B%20%3F%3E",
                             "Cookie: c=<?=7*6?>\r\nUser-Agent: <? echo 40+2; ?>\r\n");
    ASSERT_EQ(redirect.Status, 302);
    auto page = Http_Get(site.Port, redirect.Headers["location"].substr(site.Url("").size()));
    EXPECT_EQ(page.Status, 200);
    EXPECT_EQ(page.Body, "\n<p>&lt;?php echo 6*7; ?&gt;</p><p>&lt;?=7*6?&gt;</p><p>&lt;? echo 40+2; ?&gt;</p>"
                         "[&lt;?php echo 6*7; ?&gt;]");
}
