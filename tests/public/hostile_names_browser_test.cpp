// Names that are markup, shown on the pages of the accounts around them in headless Chromium:
// they appear as text, links carry them encoded, and none of them runs a script.
#include <gtest/gtest.h>

#include "browser.h"
#include "harness.h"
#include "kivo/scramble.h"
#include "web_server.h"

using namespace kivo_test;

namespace {

// A JSON text for the browser script.
std::string Json(const std::string& text) {
    // Puts a backslash before each double quote and backslash and passes every other character
    // unchanged. This keeps picture's leading quote inside the JSON string.
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string Sql_Text(const std::string& text) {
    // Quotes for MySQL the same way but with single quotes, so O'Hara&x=1 becomes 'O\'Hara&x=1'.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

}  // namespace

TEST(Hostile_Names_Browser, NamesOfOtherAccountsAreTextOnTheirReferrersPages) {
    // Each name is markup of one kind. One is a script element, one holds a quote, an ampersand
    // and an equals sign that mean something in a query string, and one is a quote closing an
    // attribute, followed by an image whose error handler alerts.
    const std::string script = "<script>alert(1)</script>", quote = "O'Hara&x=1",
                      picture = "\"><img src=x onerror=alert(2)>";
    const std::string ad_script = "<script>alert(3)</script>", ad_quote = "O'Hara&y=2",
                      ad_picture = "\"><img src=x onerror=alert(4)>";
    Test_Database db;
    // Name login is set for both account kinds because the cookies below carry names. Rita refers
    // the script and picture members, and the picture member refers the quote member. Zeta refers
    // the three ad_ advertisers with Referrer_Type 1.
    db.Execute(
        "UPDATE KIVO_Default_Config SET Val='0' WHERE Opt IN ('User_Login_With_EMail','Advertiser_Login_With_EMail');"
        "UPDATE KIVO_Default_Config SET Val='http://kivo.test' WHERE Opt='Site_URL';"
        "ALTER TABLE KIVO_Uplines ADD Referrer_1 VARCHAR(32) NOT NULL DEFAULT '', ADD KEY (Referrer_1);"
        "INSERT INTO KIVO_Members (Username,E_Mail,Password,Referrer,Signup_Time,Status) VALUES "
        "('Rita','rita@example.com','pw1','','2026-01-01',1)," 
        "(" + Sql_Text(script) + ",'a@example.com','pw2','Rita','2026-01-02',1),"
        "(" + Sql_Text(quote) + ",'b@example.com','pw3'," + Sql_Text(picture) + ",'2026-01-03',1),"
        "(" + Sql_Text(picture) + ",'c@example.com','pw4','Rita','2026-01-04',1);"
        "INSERT INTO KIVO_Uplines (Username,Referrer_1) VALUES ('Rita',''),(" + Sql_Text(script) + ",'Rita'),"
        "(" + Sql_Text(quote) + "," + Sql_Text(picture) + "),(" + Sql_Text(picture) + ",'Rita');"
        "INSERT INTO KIVO_Advertisers (Business_Name,E_Mail,Password,Referrer,Referrer_Type,Signup_Time,Status) VALUES "
        "('Zeta','z@example.com','pw5','',0,'2026-01-01',1),"
        "(" + Sql_Text(script) + ",'d@example.com','pw6','Rita',0,'2026-01-02',1),"
        "(" + Sql_Text(quote) + ",'e@example.com','pw7','Rita',0,'2026-01-03',1),"
        "(" + Sql_Text(picture) + ",'f@example.com','pw8','Rita',0,'2026-01-04',1),"
        "(" + Sql_Text(ad_script) + ",'g@example.com','pw9','Zeta',1,'2026-01-02',1),"
        "(" + Sql_Text(ad_quote) + ",'h@example.com','pw10','Zeta',1,'2026-01-03',1),"
        "(" + Sql_Text(ad_picture) + ",'i@example.com','pw11','Zeta',1,'2026-01-04',1);");
    Web_Server site(db.Name);
    auto member = [](const std::string& name, const std::string& password) {
        return "{\"KIVO_USERNAME\":" + Json(name) + ",\"KIVO_USER_PASSWORD\":" +
               Json(kivo::Scramble(password, 0, 1)) + "}";
    };
    std::string names = Json(script) + "," + Json(quote) + "," + Json(picture);
    // Each case tells the browser script which page to open with which cookies, which texts must
    // appear in the body and which link fragments must be present. The quote name encodes as
    // O%27Hara%26x%3D1: %27 for the quote, %26 for the ampersand and %3D for the equals sign.
    std::string cases =
        "["
        // The referrer sees his members and advertisers by name.
        "{\"page\":\"Member_Referrals\",\"where\":\"body\",\"cookies\":" + member("Rita", "pw1") +
        ",\"texts\":[" + names + "]},"
        // The member named with a quote and an ampersand sees his referrer's name and his own link.
        "{\"page\":\"Member_Referrals\",\"where\":\"body\",\"cookies\":" + member(quote, "pw3") +
        ",\"texts\":[" + Json(picture) + "],\"links\":[\"Referrer=O%27Hara%26x%3D1\"]},"
        // The advertiser sees the advertisers he referred.
        "{\"page\":\"Advertiser_Area\",\"where\":\"body\",\"cookies\":{\"KIVO_BUSINESS_NAME\":\"Zeta\","
        "\"KIVO_ADVERTISER_PASSWORD\":" + Json(kivo::Scramble("pw5", 0, 1)) + "},\"texts\":[" +
        Json(ad_script) + "," + Json(ad_quote) + "," + Json(ad_picture) + "]}"
        "]";
    auto run = Run_Browser_Script("hostile_names.mjs", {site.Url(""), cases});
    EXPECT_EQ(run.Exit_Status, 0) << run.Output;
    // The run passes only with exit status 0 and a line reading PASS in its output.
    EXPECT_TRUE(Contains(run.Output, "\nPASS\n")) << run.Output;
}
