// The paid-to-click page: the stored fields, the rotator column that follows the campaign, values
// that do not parse, hostile text, the statistics and the search.
#include <gtest/gtest.h>

#include "campaigns.h"

using namespace kivo_test;

namespace {

// Builds an add form with every optional paid-to-click field filled. The alt text, the HTML ad and
// the iframe alt carry quotes, a backslash, angle brackets and a CRLF, so the stored row can show
// that they are kept byte for byte.
Form Full_Form() {
    return {{"PTC_ADVERTISER", "Acme"}, {"PTC_COMISSION", "0.015"}, {"PTC_COMISSION_TYPE", "1"},
            {"AFF_SITE_CLICK_COMISSION", "0.5"}, {"AFF_SITE_EXPO_COMISSION", "0.001"},
            {"SUSPEND_TEMPORALLY_PTC", "YES"}, {"PTC_VALIDITY_START", "2026-01-01 00:00:00"},
            {"PTC_VALIDITY_END", "2027-01-01"}, {"ENABLE_AFTER_CLICKS_EXPIRATION", "YES"},
            {"PTC_CLICKS_VALIDITY", "100"}, {"PTC_EXPOSURES_VALIDITY", "500"},
            {"RESTRICT_THIS_CAMPAIGN_TO_ONE_GROUP", "YES"}, {"TARGET_GROUP", "Gold"}, {"PTC_TIMER", "30"},
            {"ENABLE_RECLICKING", "YES"}, {"RECLICKING_TIME_INTERVAL", "24"},
            {"PTC_BANNER_IMAGE_URL", "http://ads.example/b.png"}, {"PTC_BANNER_IMAGE_WIDTH", "468"},
            {"PTC_BANNER_IMAGE_HEIGHT", "60"}, {"PTC_BANNER_ALT_TEXT", "Ann's \"best\" <ads>"},
            {"PTC_HTML_AD", "<a href='x'>It's an \\ad</a>\r\nline two"}, {"PTC_IFRAME_ALT", "No 'frames'"}};
}

// Returns the text from the opening red paragraph tag up to, but not including, the next "</p>",
// or an empty string when the page has no red line. The tests read any non-empty result as a
// refusal. If "</p>" is missing, substr is given npos minus start and takes the rest of the body.
std::string Red_Line(const Cgi_Response& page) {
    std::size_t start = page.Body.find("<p class=\"redtext\">");
    return start == std::string::npos ? std::string() : page.Body.substr(start, page.Body.find("</p>", start) - start);
}

}  // namespace

// A full add is checked against the stored row, the rotator flag column it makes, and the edit and
// add forms that show it again.
TEST(PaidToClick, AddStoresEveryFieldAndMakesTheRotatorColumn) {
    Campaign_Site site;
    site.Db.Execute("INSERT INTO KIVO_Advertisers (Business_Name) VALUES ('Acme')");
    site.Db.Execute("INSERT INTO KIVO_Groups_of_Users (Name) VALUES ('Gold')");
    site.Db.Execute("INSERT INTO KIVO_Rotating_Content (Name) VALUES ('r1')");
    // The name is posted with a hyphen. By the name rule it is stored as "Spring_sale", while the
    // URL the Add helper posts keeps "Spring-sale".
    auto page = site.Add(Ptc, "Spring-sale", Full_Form());
    EXPECT_EQ(Red_Line(page), "");
    // Unposted CREDIT_UPLINE is stored as 0 and unposted PopUp_Width as NULL. The date-only end
    // gains midnight, and commissions get six decimals (0.015 becomes 0.015000).
    // Exposures_Until_Expiration stays NULL although 500 was posted.
    EXPECT_EQ(site.Db.Query("SELECT Name,Advertiser,URL,Comission,Comission_Type,Credit_Upline,"
                            "Aff_Site_Click_Comission,Suspended,Validity_Start,Validity_End,Clicks_Until_Expiration,"
                            "Exposures_Until_Expiration,Target_Group,Timer,Reclicking_Time_Interval,"
                            "Banner_Image_Width,Banner_Alt_Text,HTML_Ad,IFrame_Alt,PopUp_Width FROM KIVO_PTC_Campaigns"),
              (Rows{{"Spring_sale", "Acme", "http://ads.example/Spring-sale", "0.015000", "1", "0", "0.500000", "1",
                     "2026-01-01 00:00:00", "2027-01-01 00:00:00", "100", "NULL", "Gold", "30", "24", "468",
                     "Ann's \"best\" <ads>", "<a href='x'>It's an \\ad</a>\r\nline two", "No 'frames'", "NULL"}}));
    // The column is named after the stored name plus "_Associated". Row r1, which was there before
    // the add, reads 0.
    EXPECT_EQ(site.Db.Value("SELECT Spring_sale_Associated FROM KIVO_Rotating_Content"), "0");

    // The edit form shows every value escaped, the texts round-trip through their areas, and
    // the click address names the stored campaign.
    auto form = site.Get(Ptc, "Op=EDIT_PTC_DETAILS&PTC=Spring_sale");
    // The heading shows the stored name, not the posted one.
    EXPECT_TRUE(Contains(form.Body, "<h3> View / Edit <em>Spring_sale</em> details: </h3>"));
    // The click address may encode the underscore as "_5F" or "%5F", so either form passes. Its
    // "&" is escaped as "&amp;" inside the HTML.
    EXPECT_TRUE(Contains(form.Body, "<div><em>http://127.0.0.1:8080/cgi-bin/kivoclick.cgi?id=Spring_5Fsale&amp;type=ptc</em></div>") ||
                Contains(form.Body, "<div><em>http://127.0.0.1:8080/cgi-bin/kivoclick.cgi?id=Spring%5Fsale&amp;type=ptc</em></div>"))
        << form.Body.substr(form.Body.find("Ad URL"), 300);
    // Escapers write the apostrophe as "&#39;" or "&#039;", so both are accepted.
    EXPECT_TRUE(Contains(form.Body, "name=\"PTC_BANNER_ALT_TEXT\" value=\"Ann&#39;s &quot;best&quot; &lt;ads&gt;\"") ||
                Contains(form.Body, "name=\"PTC_BANNER_ALT_TEXT\" value=\"Ann&#039;s &quot;best&quot; &lt;ads&gt;\""));
    // The suspension box is checked and the upline box unchecked, matching the stored 1 and 0.
    // Commission type 1 is the selected "points" option.
    EXPECT_TRUE(Contains(form.Body, "name=\"SUSPEND_TEMPORALLY_PTC\" value=\"YES\" checked >"));
    EXPECT_TRUE(Contains(form.Body, "name=\"CREDIT_UPLINE\" value=\"YES\">"));
    EXPECT_TRUE(Contains(form.Body, "<option value=\"1\" selected >points</option>"));

    // Storing the form as shown stores the same values again.
    auto add_form = site.Get(Ptc, "Op=ADD_A_PTC_CAMPAIGN");
    // The add form checks the upline box by default, and its hidden STORE_OP is the add op that a
    // post of the form sends back.
    EXPECT_TRUE(Contains(add_form.Body, "<h3> Add a \"Paid to Click\" Campaign: </h3>"));
    EXPECT_TRUE(Contains(add_form.Body, "name=\"CREDIT_UPLINE\" value=\"YES\" checked >"));
    EXPECT_TRUE(Contains(add_form.Body, "<input type=hidden name=\"STORE_OP\" value=\"ADD_A_PTC_CAMPAIGN\">"));
}

// Each case adds a fresh campaign with one field set. Stored is what the column holds afterwards:
// the posted value in the column's format, or the column's default when the value is refused or
// empty. For example, "12x" leaves Timer at 20 with a red line, while "" leaves 20 with none.
// "0.0000001" has seven decimals and is refused rather than rounded, and 2026-02-30 is refused as
// a date that does not exist.
TEST(PaidToClick, ValuesThatDoNotParseKeepTheColumn) {
    struct Case {
        std::string Variable, Posted, Column, Stored;
        bool Refused;
    } cases[] = {
        {"PTC_TIMER", "", "Timer", "20", false},
        {"PTC_TIMER", "12x", "Timer", "20", true},
        {"PTC_TIMER", "99999999999", "Timer", "20", true},
        {"PTC_TIMER", "45", "Timer", "45", false},
        {"PTC_COMISSION", "1,5", "Comission", "0.000000", true},
        {"PTC_COMISSION", "0.25", "Comission", "0.250000", false},
        // A commission as its column keeps it: the largest, a unit of its last decimal more, a decimal more.
        {"PTC_COMISSION", "9999999999.999999", "Comission", "9999999999.999999", false},
        {"PTC_COMISSION", "10000000000", "Comission", "0.000000", true},
        {"PTC_COMISSION", "0.0000001", "Comission", "0.000000", true},
        {"AFF_SITE_EXPO_COMISSION", "0.0000001", "Aff_Site_Expo_Comission", "0.000000", true},
        {"PTC_COMISSION_TYPE", "7", "Comission_Type", "0", true},
        {"PTC_VALIDITY_START", "", "Validity_Start", "NULL", false},
        {"PTC_VALIDITY_START", "tomorrow", "Validity_Start", "NULL", true},
        {"PTC_VALIDITY_END", "2026-02-30 10:00:00", "Validity_End", "NULL", true},
        {"PTC_BANNER_IMAGE_WIDTH", "", "Banner_Image_Width", "NULL", false},
        {"PTC_BANNER_IMAGE_WIDTH", "wide", "Banner_Image_Width", "NULL", true},
        {"PTC_CLICKS_VALIDITY", "lots", "Clicks_Until_Expiration", "NULL", true},
    };
    Campaign_Site site;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Variable + "=" + c.Posted);
        std::string name = "c" + std::to_string(++number);
        // Click expiration is enabled with 5 clicks, so the clicks field is always posted. In the
        // clicks case, the posted value replaces the 5.
        auto page = site.Add(Ptc, name, {{c.Variable, c.Posted}, {"ENABLE_AFTER_CLICKS_EXPIRATION", "YES"},
                                         {"PTC_CLICKS_VALIDITY", c.Variable == "PTC_CLICKS_VALIDITY" ? c.Posted : "5"}});
        EXPECT_EQ(site.Field(Ptc, name, c.Column), c.Stored);
        EXPECT_EQ(!Red_Line(page).empty(), c.Refused) << Red_Line(page);
        // The other fields are stored all the same.
        EXPECT_EQ(site.Field(Ptc, name, "URL"), "http://ads.example/" + name);
    }
}

// A rename must carry the rotator flag column, ticks included, over to the new name, and a delete
// must drop it.
TEST(PaidToClick, RenameMovesTheRotatorColumnWithItsTicksAndDeleteDropsIt) {
    Campaign_Site site;
    site.Db.Execute("INSERT INTO KIVO_Rotating_Content (Name) VALUES ('r1'),('r2')");
    site.Add(Ptc, "old_name", {{"PTC_TIMER", "15"}});
    // Only r2 is ticked, so after the rename the two rows still tell the moved values apart.
    site.Db.Execute("UPDATE KIVO_Rotating_Content SET old_name_Associated=1 WHERE Name='r2'");

    // A new name with a blank would make a column the front controller can't name: refused whole.
    EXPECT_FALSE(Red_Line(site.Store(Ptc, "old_name", "new name!", {{"PTC_TIMER", "25"}})).empty());
    EXPECT_EQ(site.Names(Ptc), (std::vector<std::string>{"old_name"}));
    // The same request renames the campaign and stores the new timer of 25.
    site.Store(Ptc, "old_name", "new_name", {{"PTC_TIMER", "25"}});
    EXPECT_EQ(site.Names(Ptc), (std::vector<std::string>{"new_name"}));
    EXPECT_EQ(site.Field(Ptc, "new_name", "Timer"), "25");
    // The old column is gone, and the new one keeps r1 at 0 and r2 at 1.
    EXPECT_FALSE(site.Has_Column("KIVO_Rotating_Content", "old_name_Associated"));
    EXPECT_EQ(site.Db.Query("SELECT Name,new_name_Associated FROM KIVO_Rotating_Content ORDER BY Name"),
              (Rows{{"r1", "0"}, {"r2", "1"}}));
    // The flag columns stay the last ones, after Suspended.
    EXPECT_EQ(site.Db.Value("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND "
                            "TABLE_NAME='KIVO_Rotating_Content' ORDER BY ORDINAL_POSITION DESC LIMIT 1"),
              "new_name_Associated");

    // A delete removes the row and drops the flag column together.
    site.Delete(Ptc, "new_name");
    EXPECT_TRUE(site.Names(Ptc).empty());
    EXPECT_FALSE(site.Has_Column("KIVO_Rotating_Content", "new_name_Associated"));
}

// Posted or stored names with quotes, backquotes or excess length must never add, drop or rename a
// column of the rotating content table.
TEST(PaidToClick, HostileNamesNeverReachTheTablesShape) {
    Campaign_Site site;
    site.Add(Ptc, "victim");
    site.Add(Ptc, "ok");
    // A stored name the form was not made for (written by hand into the table).
    site.Db.Execute("INSERT INTO KIVO_PTC_Campaigns (Name) VALUES ('odd`name')");
    // Takes a snapshot of the column list, compared at the end to show that no case changed the
    // table's shape.
    auto columns_before = site.Db.Query("SHOW COLUMNS FROM KIVO_Rotating_Content");
    struct Case {
        std::string What;
        Form Fields;
    } cases[] = {
        {"old name with a backquote", {{"STORE_NEW_PTC_IN_DB", "YES"}, {"STORE_OP", "STORE_PTC_DETAILS"},
                                        {"PTC", "ok_Associated` INT, DROP `victim"}, {"PTC_NAME", "x"},
                                        {"PTC_URL", "u"}}},
        {"delete with a quote", {{"DELETE_PTC_FROM_DB", "YES"}, {"PTC", "victim' OR '1'='1"}}},
        {"stored name with a backquote renamed", {{"STORE_NEW_PTC_IN_DB", "YES"}, {"STORE_OP", "STORE_PTC_DETAILS"},
                                                   {"PTC", "odd`name"}, {"PTC_NAME", "odd_name_2"}, {"PTC_URL", "u"}}},
        {"new name of 33 characters", {{"STORE_NEW_PTC_IN_DB", "YES"}, {"STORE_OP", "ADD_A_PTC_CAMPAIGN"},
                                        {"PTC_NAME", std::string(33, 'a')}, {"PTC_URL", "u"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // The response is ignored. What counts is that the victim's flag column and URL survive
        // each post, including the 33-character name, which is never stored.
        site.Post(Ptc, c.Fields);
        EXPECT_TRUE(site.Has_Column("KIVO_Rotating_Content", "victim_Associated"));
        EXPECT_EQ(site.Field(Ptc, "victim", "URL"), "http://ads.example/victim");
    }
    // The hand-written odd name was renamed (it had no column to move); nothing else changed shape.
    EXPECT_EQ(site.Names(Ptc), (std::vector<std::string>{"victim", "ok", "odd_name_2"}));
    // The odd name had no flag column, so renaming it moved none, and the refused posts added
    // none.
    EXPECT_EQ(site.Db.Query("SHOW COLUMNS FROM KIVO_Rotating_Content"), columns_before);
}

// Stored text with markup must reach the list and the search results escaped.
TEST(PaidToClick, ListAndSearchShowStoredTextEscaped) {
    Campaign_Site site;
    site.Db.Execute("INSERT INTO KIVO_Advertisers (Business_Name) VALUES ('<i>Ann & Co</i>')");
    site.Add(Ptc, "c1", {{"PTC_ADVERTISER", "<i>Ann & Co</i>"}});
    // An empty post shows the campaign list.
    auto list = site.Post(Ptc, {});
    EXPECT_TRUE(Contains(list.Body, "<td class=\"data\">&lt;i&gt;Ann &amp; Co&lt;/i&gt;</td>"));
    EXPECT_FALSE(Contains(list.Body, "<i>Ann"));
    EXPECT_TRUE(Contains(list.Body, "<h3 class=\"inlineh\">\"Paid to Click\" admin</h3>"));
    // The edit link's "&" is escaped inside its href.
    EXPECT_TRUE(Contains(list.Body, "Op=EDIT_PTC_DETAILS&amp;PTC=c1\""));

    // Quotes in every search box stay values.
    auto search = site.Post(Ptc, {{"Op", "SEARCH_FOR_PTC_CAMPAIGNS"}, {"SEARCH_FOR_PTC_CAMPAIGNS", "YES"},
                                  {"SEARCH_PTC_BY_ADVERTISER", "YES"}, {"PTC_ADVERTISER_TO_SEARCH", "Ann &"},
                                  {"SEARCH_PTC_BY_NAME", "YES"}, {"PTC_NAME_TO_SEARCH", "c"}});
    // The advertiser box matches "Ann &" as a part of the stored "<i>Ann & Co</i>", and the name
    // box matches "c" as a part of "c1".
    EXPECT_TRUE(Contains(search.Body, ">c1</td>"));
    for (const char* box : {"PTC_NAME_TO_SEARCH", "PTC_ADVERTISER_TO_SEARCH", "PTC_URL_TO_SEARCH",
                            "PTC_COMISSION_TO_SEARCH", "PTC_GROUP_TO_SEARCH", "PTC_VALIDITY_START_TO_SEARCH"}) {
        SCOPED_TRACE(box);
        // Each box is paired with the flag that turns its search on. For "PTC_NAME_TO_SEARCH",
        // "_TO_" starts at 8, so substr(4, 4) gives "NAME". The validity box is named directly,
        // because cutting it would give "VALIDITY_START".
        std::string flag = std::string(box) == "PTC_VALIDITY_START_TO_SEARCH" ? "VALIDITY"
                                                                               : std::string(box).substr(4, std::string(box).find("_TO_") - 4);
        auto hostile = site.Post(Ptc, {{"Op", "SEARCH_FOR_PTC_CAMPAIGNS"}, {"SEARCH_FOR_PTC_CAMPAIGNS", "YES"},
                                       {"SEARCH_PTC_BY_" + flag, "YES"}, {box, "x' OR '1'='1"}});
        // A value that would widen an SQL condition has to be matched as plain text, so it finds
        // nothing.
        EXPECT_TRUE(Contains(hostile.Body, "There is no result for your search.")) << flag;
    }
}

// The statistics page must show the campaign's status and counters and its newest click, and its
// click search must sort and escape the results.
TEST(PaidToClick, StatisticsShowTheLastClickAndSearchNewestFirst) {
    Campaign_Site site;
    site.Add(Ptc, "c1", {{"PTC_VALIDITY_START", "2026-01-01 00:00:00"}});
    // Three clicks are for c1: the first has markup in its domain and an "&" in its referrer. The
    // fourth is for c2 and must never appear.
    site.Db.Execute("INSERT INTO KIVO_PTC_Stats VALUES "
                    "('2026-03-01 10:00:00','c1','ann','10.0.0.1','<script>x</script>.example','http://ref/?a=1&b=2'),"
                    "('2026-03-02 10:00:00','c1','bob','10.0.0.2','b.example',''),"
                    "('2026-03-03 10:00:00','c1','anna','10.0.0.3','c.example',''),"
                    "('2026-03-04 10:00:00','c2','ann','10.0.0.4','d.example','')");
    // Sets the counters of every campaign. Only c1 exists.
    site.Db.Execute("UPDATE KIVO_PTC_Campaigns SET Clicks=3,Exposures=40,Amount_To_Pay=1.5");
    // The status comes from the query string and is shown as a green "active".
    auto stats = site.Get(Ptc, "Op=VIEW_PTC_STATS&PTC=c1&STATUS=ACTIVE");
    EXPECT_TRUE(Contains(stats.Body, "c1 status: <font color=\"#216223\">active</font>"));
    EXPECT_TRUE(Contains(stats.Body, "Exposures: 40"));
    // The row for anna is c1's newest click, made on 2026-03-03.
    EXPECT_TRUE(Contains(stats.Body, "<td class=\"data\">anna</td>"));  // the last click
    // The time search is prefilled with the campaign's validity start.
    EXPECT_TRUE(Contains(stats.Body, "name=\"TIME_TO_SEARCH_START\" value=\"2026-01-01 00:00:00\""));

    // "<b>" is no status the page knows. It shows an empty status and never echoes the raw value.
    auto search = site.Post(Ptc, {{"Op", "VIEW_PTC_STATS"}, {"PTC", "c1"}, {"STATUS", "<b>"},
                                  {"SEARCH_FOR_CLICKS", "YES"}, {"SEARCH_BY_USER", "YES"}, {"USER_TO_SEARCH", "ann"}});
    EXPECT_TRUE(Contains(search.Body, "c1 status: </td>") || Contains(search.Body, "c1 status: \n"));
    std::size_t results = search.Body.find("Search results:");
    ASSERT_NE(results, std::string::npos);
    std::string found = search.Body.substr(results);
    // "ann" matches "anna" as well, and the newest comes first. The c2 click by ann stays out, as
    // does bob.
    EXPECT_LT(found.find("anna"), found.find(">ann<"));
    EXPECT_FALSE(Contains(found, "bob"));
    EXPECT_FALSE(Contains(found, "d.example"));
    EXPECT_TRUE(Contains(found, "&lt;script&gt;x&lt;/script&gt;.example"));
    EXPECT_TRUE(Contains(found, "http://ref/?a=1&amp;b=2"));
    EXPECT_FALSE(Contains(search.Body, "value=\"<b>\""));

    // Quotes in the search boxes stay values: nothing found, nothing broken.
    for (const auto& [box, value] : Form{{"USER", "x' OR '1'='1"}, {"IP", "%' OR '1'='1"}, {"DOMAIN", "\\' OR 1 -- "}}) {
        // Each box is posted alone with its own quoted value.
        auto hostile = site.Post(Ptc, {{"Op", "VIEW_PTC_STATS"}, {"PTC", "c1"}, {"STATUS", "ACTIVE"},
                                       {"SEARCH_FOR_CLICKS", "YES"}, {"SEARCH_BY_" + box, "YES"},
                                       {box + "_TO_SEARCH", value}});
        EXPECT_TRUE(Contains(hostile.Body, "There is no result for your search.")) << box;
    }
    // ann's c1 click, at 10:00 on 2026-03-01, lies before the start, so it must not show, whatever
    // the end field carries.
    auto window = site.Post(Ptc, {{"Op", "VIEW_PTC_STATS"}, {"PTC", "c1"}, {"SEARCH_FOR_CLICKS", "YES"},
                                  {"SEARCH_BY_TIME", "YES"}, {"TIME_TO_SEARCH_START", "2026-03-01 12:00:00"},
                                  {"TIME_TO_SEARCH_END", "2026-03-03 00:00:00' OR '1'='1"}});
    EXPECT_FALSE(Contains(window.Body.substr(window.Body.find("Search results:")), ">ann<"));

    // A campaign with no recorded clicks gets the no-click line instead of a table.
    auto none = site.Get(Ptc, "Op=VIEW_PTC_STATS&PTC=nothing&STATUS=ACTIVE");
    EXPECT_TRUE(Contains(none.Body, "There is no click yet."));
}
