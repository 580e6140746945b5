// The page author's own statement (MYSQL_QUERY, MYSQL_RESULT) and the image-code widget
// (TURING_NUMBER) as kivo.cgi expands them, with the session rows the widget stores.
#include <gtest/gtest.h>

#include <regex>

#include "harness.h"
#include "public_site.h"

using namespace kivo_test;

namespace {

// Stores the text under the same page name on every call, after a KIVO_HTML marker, and returns
// the body kivo.cgi sends for that page. The expected bodies in these tests hold only the expanded
// text, so the leading marker adds nothing to the body.
std::string Expand(const Public_Site& site, const std::string& text) {
    site.Page("Markers", "<!--^KIVO_HTML^-->" + text);
    auto response = site.Get("page=Markers");
    // An EXPECT rather than an ASSERT, so the body is still returned and compared; the streamed
    // text names the page that failed.
    EXPECT_EQ(response.Exit_Status, 0) << text;
    return response.Body;
}

}  // namespace

TEST(Database_Markers, AuthorStatementAndItsFields) {
    Public_Site site;
    site.Database.Execute("INSERT INTO KIVO_Members (Username,E_Mail,Status) VALUES ('Ann','ann@example.com',1),"
                          "('Ben','ben@example.com',0)");
    // Reused as a prefix in several cases, so that cell (0,0) holds 2 before the later markers
    // run. This shows whether a failing statement empties the result and whether later markers
    // keep it. The quoted text with commas and parentheses checks that the marker's argument is
    // not cut at either.
    const std::string count = "<!--^MYSQL_QUERY(SELECT COUNT(*),CONCAT('a,b','(c)'),NULL FROM KIVO_Members)^-->";
    struct Case {
        const char* what;
        std::string page;
        std::string expected;
    } cases[] = {
        {"no statement yet: known, empty", "[<!--^MYSQL_RESULT(0,0)^-->]", "[]"},
        {"a count, a text with commas and parentheses, NULL",
         count + "<!--^MYSQL_RESULT(0,0)^-->|<!--^mysql_result(0,1)^-->|<!--^MYSQL_RESULT(0,2)^-->", "2|a,b(c)|"},
        {"rows in order, beyond the last row and column",
         "<!--^MYSQL_QUERY(SELECT Username FROM KIVO_Members ORDER BY Username)^-->"
         "<!--^MYSQL_RESULT(1,0)^-->|<!--^MYSQL_RESULT(0,0)^-->|<!--^MYSQL_RESULT(2,0)^-->|<!--^MYSQL_RESULT(0,1)^-->",
         "Ben|Ann||"},
        {"a failing statement writes nothing and empties the result",
         count + "<!--^MYSQL_QUERY(SELEC nothing)^-->[<!--^MYSQL_RESULT(0,0)^-->]", "[]"},
        {"a statement without a result set",
         "<!--^MYSQL_QUERY(UPDATE KIVO_Members SET Status=2 WHERE Username='Ben')^-->[<!--^MYSQL_RESULT(0,0)^-->]",
         "[]"},
        {"bad row or column: left as written",
         count + "<!--^MYSQL_RESULT(-1,0)^--><!--^MYSQL_RESULT(0,x)^--><!--^MYSQL_RESULT( 0,0)^-->"
                 "<!--^MYSQL_RESULT(0)^--><!--^MYSQL_RESULT(0,0^--><!--^MYSQL_RESULT(,)^-->",
         "<!--^MYSQL_RESULT(-1,0)^--><!--^MYSQL_RESULT(0,x)^--><!--^MYSQL_RESULT( 0,0)^-->"
         "<!--^MYSQL_RESULT(0)^--><!--^MYSQL_RESULT(0,0^--><!--^MYSQL_RESULT(,)^-->"},
        {"names that are not these markers", "<!--^MYSQL_QUERY^--><!--^MYSQL_RESULT (0,0)^--><!--^MYSQL_QUERYX(1)^-->",
         "<!--^MYSQL_QUERY^--><!--^MYSQL_RESULT (0,0)^--><!--^MYSQL_QUERYX(1)^-->"},
        {"the result outlives the ad and image-code markers, which use slot 1",
         count + "<!--^SHOW_PTC(None,html)^--><!--^TURING_NUMBER(0,1,1,1)^-->[<!--^MYSQL_RESULT(0,0)^-->]",
         "<!--^TURING_NUMBER(0,1,1,1)^-->[2]"},
    };
    // Every case runs on one site, so the UPDATE case's change to Ben's row outlives its page and
    // is checked below. The "no statement yet" case comes first, before any other case has run a
    // statement.
    for (const auto& c : cases) EXPECT_EQ(Expand(site, c.page), c.expected) << c.what;
    // Ben's Status is now 2, so the statement ran even though it gave no result set and the page
    // showed nothing.
    EXPECT_EQ(site.Database.Value("SELECT Status FROM KIVO_Members WHERE Username='Ben'"), "2");
}

// The widget of a 2-digit code as the browser gets it, its session id written ID and the cell
// alignments drawn at random written A and V.
const std::string Two_Digit_Widget =
    "<table id=\"turing_number\" border=0 width=200px height=0px cellpadding=0 cellspacing=0>\n"
    " <tr>\n"
    "  <td id=\"tur_nubr_td\" width=50% height=100% align=A valign=V>\n"
    "   <img name=\"turing_number_digit_1\" id=\"turing_number_digit_1\" "
    "src=\"/cgi-bin/kivoturnbr.cgi?SESSION_ID=ID&DIGIT=1\" width=0 height=0 style=\"border:0;display:none\" "
    "onLoad=\"self.setTimeout(function(){document.getElementById('turing_number_digit_2').src="
    "'/cgi-bin/kivoturnbr.cgi?SESSION_ID=ID&DIGIT=2'},100);return true\" >\n"
    "  </td>\n"
    "  <td id=\"tur_nubr_td\" width=50% height=100% align=A valign=V>\n"
    "   <img name=\"turing_number_digit_2\" id=\"turing_number_digit_2\" width=0 height=0 "
    "style=\"border:0;display:none\" >\n"
    "  </td>\n"
    " </tr>\n"
    "</table>\n"
    "<script language=\"javascript\" type=\"text/javascript\" defer>\n"
    "  <!--\n"
    "  self.setTimeout('document.images.turing_number_digit_1.height=0.6*50;document.images.turing_number_digit_1."
    "width=0.6*200/2;document.getElementById(\"turing_number_digit_1\").style.display=\"block\";"
    "document.getElementById(\"turing_number\").style.height=50',2000);\n"
    "  self.setTimeout('document.images.turing_number_digit_2.height=0.6*50;document.images.turing_number_digit_2."
    "width=0.6*200/2;document.getElementById(\"turing_number_digit_2\").style.display=\"block\";"
    "document.getElementById(\"turing_number\").style.height=50',2000);\n"
    "  function blockError()\n"
    "  {window.onerror = blockError;}\n"
    "  //-->\n"
    "</script>\n"
    "<input type=hidden name=\"TURING_NUMBER_SESSION_ID\" value=\"ID\">";

// Captures the digits of the hidden field's value, which is the session id the widget stored.
const std::regex Session_Field(R"re(name="TURING_NUMBER_SESSION_ID" value="(\d+)")re");
// The trailing space belongs to the valign group, so replacing a match with "align=A valign=V"
// leaves "valign=V>" exactly as in Two_Digit_Widget.
const std::regex Alignment(R"re(align=(center|left|right) valign=(middle |top |bottom ))re");

TEST(Image_Code_Marker, WidgetAndSessionRow) {
    Public_Site site;
    // A lower-case marker name is accepted. The arguments are 2 digits, width 200, height 50 and
    // 1200, which is the Expiration stored in the session row.
    std::string body = Expand(site, "<form><!--^turing_number(2,200,50,1200)^--></form>");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(body, match, Session_Field)) << body;
    std::string id = match[1];
    // Masks the random parts so the whole page can be compared exactly. The id is replaced only in
    // its "SESSION_ID=…&" and value="…" forms, so digits elsewhere stay untouched.
    std::string shown = std::regex_replace(body, Alignment, "align=A valign=V");
    shown = std::regex_replace(shown, std::regex("SESSION_ID=" + id + "&"), "SESSION_ID=ID&");
    shown = std::regex_replace(shown, std::regex("value=\"" + id + "\""), "value=\"ID\"");
    EXPECT_EQ(shown, "<form>" + Two_Digit_Widget + "</form>");

    // The session row of a 4-digit code: a code long enough never to stand in the page by chance.
    site.Database.Execute("DELETE FROM KIVO_Turing_Number_Sessions");
    // The table was emptied first, so this page leaves exactly one row to read back.
    body = Expand(site, "<form><!--^turing_number(4,200,50,1200)^--></form>");
    ASSERT_TRUE(std::regex_search(body, match, Session_Field)) << body;
    id = match[1];
    // The fourth column is 1 when the session started less than 60 seconds ago.
    auto rows = site.Database.Query("SELECT ID, Code, Expiration, TIMESTAMPDIFF(SECOND,Session_Start,NOW()) < 60 "
                                    "FROM KIVO_Turing_Number_Sessions");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], id);
    EXPECT_TRUE(std::regex_match(rows[0][1], std::regex("[0-9]{4}"))) << rows[0][1];
    EXPECT_EQ(rows[0][2], "1200");
    EXPECT_EQ(rows[0][3], "1");
    // The code never stands in the page as a number of its own (the session's ID may hold its digits).
    std::string without_id = std::regex_replace(body, std::regex(id), "ID");
    // The id is masked first because it may contain the code's digits. The code must be bounded by
    // non-digits to count, so it is not matched inside a longer number.
    EXPECT_FALSE(std::regex_search(without_id, std::regex("(^|[^0-9])" + rows[0][1] + "([^0-9]|$)")))
        << "the code never stands in the page";

    // The cells share the width: 100/N rounded, ties to even.
    const char* percents[] = {"100", "50", "33", "25", "20", "17", "14", "12", "11"};
    // Each cell width is round(100/n) with ties to even, for example n=8 gives 12.5, written 12,
    // and n=6 gives 16.67, written 17. An expiration of 0 is accepted here, while -1 is rejected
    // in the next test.
    for (int n = 1; n <= 9; ++n) {
        std::string widget = Expand(site, "<!--^TURING_NUMBER(" + std::to_string(n) + ",90,30,0)^-->");
        std::string cell = "width=" + std::string(percents[n - 1]) + "% ";
        std::size_t cells = 0;
        // Steps one character past each hit, so overlapping hits would also be counted.
        for (std::size_t at = widget.find(cell); at != std::string::npos; at = widget.find(cell, at + 1)) ++cells;
        EXPECT_EQ(cells, static_cast<std::size_t>(n)) << n;
        // After every allowed align/valign pair is removed, no "align=" may remain, so each cell
        // drew one of the allowed pairs.
        EXPECT_EQ(std::regex_replace(widget, Alignment, "").find("align="), std::string::npos) << widget;
    }
}

TEST(Image_Code_Marker, BadArgumentsAreLeftAsWrittenAndStoreNothing) {
    Public_Site site;
    // The markers have 0 and 10 digits (outside the 1 to 9 range used above), zero width, zero
    // height, a negative expiration, a non-digit, a unit suffix, a missing parenthesis, three
    // arguments, a space before a number and an exponent.
    const char* markers[] = {
        "TURING_NUMBER(0,200,50,60)",  "TURING_NUMBER(10,200,50,60)", "TURING_NUMBER(4,0,50,60)",
        "TURING_NUMBER(4,200,0,60)",   "TURING_NUMBER(4,200,50,-1)",  "TURING_NUMBER(x,200,50,60)",
        "TURING_NUMBER(4,200px,50,60)", "TURING_NUMBER(4,200,50,60",  "TURING_NUMBER(4,200,50)",
        "TURING_NUMBER(4,200,50, 60)", "TURING_NUMBER(4,200,50,1e3)",
    };
    // Each marker is alone on the page and must come back verbatim.
    for (const char* marker : markers) {
        std::string text = std::string("<!--^") + marker + "^-->";
        EXPECT_EQ(Expand(site, text), text) << marker;
    }
    // No rejected marker stores a session row.
    EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Turing_Number_Sessions"), "0");
}

TEST(Image_Code_Marker, ATakenSessionIdIsDrawnAgain) {
    Public_Site site;
    // Every even id is taken: the new session must find an odd one, and keep the old rows.
    site.Database.Execute("INSERT INTO KIVO_Turing_Number_Sessions SELECT seq*2,'1',0,NOW() FROM seq_0_to_499999");
    for (int i = 0; i < 3; ++i) {
        std::string body = Expand(site, "<!--^TURING_NUMBER(3,60,20,600)^-->");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(body, match, Session_Field)) << body;
        std::string id = match[1];
        // Any even id is taken, so the drawn id must be odd.
        EXPECT_EQ(std::stoll(id) % 2, 1) << id;
        EXPECT_EQ(site.Database.Value("SELECT CONCAT(LENGTH(Code),'/',Expiration) FROM KIVO_Turing_Number_Sessions "
                                      "WHERE ID=" + id),
                  "3/600");
    }
    // 500000 old rows plus one new row per loop shows that no row was overwritten or removed.
    EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Turing_Number_Sessions"), "500003");
}

TEST(Image_Code_Marker, CodesAreNeverZerosOnlySinceNoPictureIsSentForThem) {
    Public_Site site;
    std::string page;
    // With 120 draws over 9 digits, a given digit is missing with chance (8/9)^120 ≈ 7.5e-7, so
    // missing any of the nine digits has a chance of about 7e-6.
    for (int i = 0; i < 120; ++i) page += "<!--^TURING_NUMBER(1,20,20,60)^-->";
    Expand(site, page);
    // Each marker in one page stores its own session row.
    EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Turing_Number_Sessions"), "120");
    EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Turing_Number_Sessions WHERE Code='0'"), "0");
    // Every digit 1 to 9 turns up: the draw is not stuck.
    EXPECT_EQ(site.Database.Value("SELECT COUNT(DISTINCT Code) FROM KIVO_Turing_Number_Sessions"), "9");
}
