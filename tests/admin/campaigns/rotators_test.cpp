// The content rotators page: ticks stored by campaign name in one statement, suspension, the
// rotator search by campaign and the exposure statistics.
#include <gtest/gtest.h>

#include "campaigns.h"

using namespace kivo_test;

namespace {

// Returns the red paragraph from its opening tag up to "</p>". An empty string means the page
// showed no error.
std::string Red_Line(const Cgi_Response& page) {
    std::size_t start = page.Body.find("<p class=\"redtext\">");
    return start == std::string::npos ? std::string() : page.Body.substr(start, page.Body.find("</p>", start) - start);
}

// Reads the suspension flag and the a, b and c association columns of one rotator. The name is
// quoted straight into the SQL, and the names used here hold no quote.
Rows Ticks(const Campaign_Site& site, const std::string& rotator) {
    return site.Db.Query("SELECT Suspended,a_Associated,b_Associated,c_Associated FROM KIVO_Rotating_Content WHERE Name='" +
                         rotator + "'");
}

}  // namespace

TEST(Rotators, TicksAreStoredByCampaignNameAndShownAgain) {
    Campaign_Site site;
    // Campaigns a, b and c give the rotators the association columns that Ticks reads.
    for (const char* name : {"a", "b", "c"}) site.Add(Ptc, name);
    // The name "side bar!" is stored as "side bar_", so the list, the links and later calls use
    // that form.
    auto page = site.Add(Rc, "side bar!", {{"USE_PTC_a", "YES"}, {"USE_PTC_c", "YES"}, {"SUSPEND_TEMPORALLY_RC", "YES"}});
    EXPECT_EQ(Red_Line(page), "");
    // Suspended, a ticked, b not and c ticked, matching the three boxes sent.
    EXPECT_EQ(Ticks(site, "side bar_"), (Rows{{"1", "1", "0", "1"}}));
    EXPECT_TRUE(Contains(page.Body, "<td class=\"data\">side bar_</td>"));
    EXPECT_TRUE(Contains(page.Body, "<font color=#8E489E> suspended </font>"));
    // The link may encode the underscore or not, since both decode to the same name.
    EXPECT_TRUE(Contains(page.Body, "Op=VIEW_RC_STATS&amp;RC=side%20bar%5F&amp;STATUS=SUSPENDED\"") ||
                Contains(page.Body, "Op=VIEW_RC_STATS&amp;RC=side%20bar_&amp;STATUS=SUSPENDED\""));

    auto form = site.Get(Rc, "Op=EDIT_RC_DETAILS&RC=side%20bar_");
    EXPECT_TRUE(Contains(form.Body, "name=\"USE_PTC_a\" value=\"YES\" checked >"));
    EXPECT_TRUE(Contains(form.Body, "name=\"USE_PTC_b\" value=\"YES\">"));
    EXPECT_TRUE(Contains(form.Body, "name=\"SUSPEND_TEMPORALLY_RC\" value=\"YES\" checked >"));
    EXPECT_TRUE(Contains(form.Body, "name=\"RC_NAME\" value=\"side bar_\""));

    // Stored with no box: the rotator holds nothing and runs again; renamed on the way.
    site.Store(Rc, "side bar_", "side", {});
    // Unticked boxes are not sent, so a store with no fields clears every tick and the suspension.
    EXPECT_EQ(Ticks(site, "side"), (Rows{{"0", "0", "0", "0"}}));
    EXPECT_EQ(site.Names(Rc), (std::vector<std::string>{"side"}));
}

TEST(Rotators, TicksLandOnTheRightCampaignsAfterAResetBetweenFormAndStore) {
    Campaign_Site site;
    // x is added first, so deleting it and resetting the counter renumbers a, b and c.
    for (const char* name : {"x", "a", "b", "c"}) site.Add(Ptc, name);
    site.Add(Rc, "r1");
    auto form = site.Get(Rc, "Op=EDIT_RC_DETAILS&RC=r1");
    // Meanwhile the first campaign goes and the campaigns are renumbered.
    site.Post(Ptc, {{"DELETE_PTC_FROM_DB", "YES"}, {"PTC", "x"}, {"RESET_PTC_COUNTER", "YES"}});
    // The boxes the administrator ticked, as the form named them.
    Form ticked;
    // The box names are taken from the form fetched before the reset. The ticks name the
    // campaigns, so they must land on a and c, not on whatever took their numbers.
    for (const char* campaign : {"a", "c"}) {
        std::string box = std::string("name=\"USE_PTC_") + campaign + "\"";
        ASSERT_TRUE(Contains(form.Body, box));
        ticked.push_back({std::string("USE_PTC_") + campaign, "YES"});
    }
    site.Store(Rc, "r1", "r1", ticked);
    EXPECT_EQ(Ticks(site, "r1"), (Rows{{"0", "1", "0", "1"}}));
}

TEST(Rotators, SearchFindsTheRotatorsOfACampaignByItsStoredName) {
    Campaign_Site site;
    for (const char* name : {"a", "b", "c"}) site.Add(Ptc, name);
    site.Add(Rc, "r1", {{"USE_PTC_b", "YES"}});
    // r2 holds b and c, r1 holds b only, and r3 holds nothing.
    site.Add(Rc, "r2", {{"USE_PTC_b", "YES"}, {"USE_PTC_c", "YES"}});
    site.Add(Rc, "r3");
    struct Case {
        std::string Typed;
        std::vector<std::string> Found;
    } cases[] = {
        {"b", {"r1", "r2"}},
        {"B", {"r1", "r2"}},
        {"c", {"r2"}},
        {"a", {}},
        {"nobody", {}},
        {"", {}},
        {"b_Associated=1 OR 1", {}},
        {"b` WHERE 1 OR `a", {}},
        {"x' OR '1'='1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        auto page = site.Post(Rc, {{"Op", "SEARCH_FOR_RC"}, {"SEARCH_FOR_RC", "YES"}, {"RC_PTC_TO_SEARCH", c.Typed}});
        // Only the part after the search form is checked for results.
        std::string results = page.Body.substr(page.Body.find("</form>"));
        for (const char* rotator : {"r1", "r2", "r3"}) {
            bool expected = std::find(c.Found.begin(), c.Found.end(), rotator) != c.Found.end();
            // Each rotator must be listed exactly when the case expects it. The SQL-like texts
            // must find nothing, not every rotator.
            EXPECT_EQ(Contains(results, std::string(">") + rotator + "</td>"), expected) << rotator;
        }
        EXPECT_EQ(Contains(results, "There is no result for your search."), c.Found.empty());
    }
}

TEST(Rotators, ExposureStatisticsCountLastAndSearch) {
    Campaign_Site site;
    site.Add(Rc, "r1");
    // Only r1's four rows count toward its statistics, and the r2 row falls outside them.
    site.Db.Execute("INSERT INTO KIVO_RC_Stats VALUES "
                    "('2026-01-01 10:00:00','r1','ann','a',0),('2026-01-02 10:00:00','r1','bob','b',0),"
                    "('2026-01-03 10:00:00','r1','<b>eve</b>','a',4),('2026-01-04 10:00:00','r1','ann','a',9),"
                    "('2026-01-05 10:00:00','r2','ann','a',1)");
    auto stats = site.Get(Rc, "Op=VIEW_RC_STATS&RC=r1&STATUS=ACTIVE");
    EXPECT_TRUE(Contains(stats.Body, "r1 status: <font color=\"#216223\">active</font>"));
    EXPECT_TRUE(Contains(stats.Body, "Banner exposures: 2"));
    EXPECT_TRUE(Contains(stats.Body, "HTML exposures: 0"));
    EXPECT_TRUE(Contains(stats.Body, "IFrame exposures: 1"));
    // The last show has a kind outside the list: an empty cell.
    EXPECT_TRUE(Contains(stats.Body, "<td class=\"data\">2026-01-04 10:00:00</td>"));
    EXPECT_TRUE(Contains(stats.Body, "value=\"0000-00-00 00:00\""));

    struct Case {
        Form Criteria;
        std::vector<std::string> Times;  // newest first
    } cases[] = {
        {{}, {"2026-01-04", "2026-01-03", "2026-01-02", "2026-01-01"}},
        {{{"SEARCH_BY_USER", "YES"}, {"USER_TO_SEARCH", "an"}}, {"2026-01-04", "2026-01-01"}},
        {{{"SEARCH_BY_PTC", "YES"}, {"PTC_TO_SEARCH", "b"}}, {"2026-01-02"}},
        {{{"SEARCH_BY_TYPE", "YES"}, {"TYPE_TO_SEARCH", "0"}}, {"2026-01-02", "2026-01-01"}},
        {{{"SEARCH_BY_TYPE", "YES"}, {"TYPE_TO_SEARCH", "0 OR 1=1"}}, {}},
        {{{"SEARCH_BY_TIME", "YES"}, {"TIME_TO_SEARCH_START", "2026-01-01 10:00:00"},
          {"TIME_TO_SEARCH_END", "2026-01-04 10:00:00"}},
         {"2026-01-03", "2026-01-02"}},
        {{{"SEARCH_BY_USER", "YES"}, {"USER_TO_SEARCH", "x' OR '1'='1"}}, {}},
    };
    // Times are listed newest first. The loop below finds each after the previous one, which also
    // checks the order.
    for (const Case& c : cases) {
        Form fields = {{"Op", "VIEW_RC_STATS"}, {"RC", "r1"}, {"STATUS", "ACTIVE"}, {"SEARCH_FOR_EXPOSURES", "YES"}};
        fields.insert(fields.end(), c.Criteria.begin(), c.Criteria.end());
        auto page = site.Post(Rc, fields);
        std::string results = page.Body.substr(page.Body.find("Search results:"));
        std::size_t at = 0;
        for (const std::string& time : c.Times) {
            std::size_t found = results.find(">" + time, at);
            EXPECT_NE(found, std::string::npos) << time;
            // On a miss, the position is left where it was, so the remaining times are still
            // looked for.
            at = found == std::string::npos ? at : found;
        }
        EXPECT_EQ(Contains(results, "There is no result for your search."), c.Times.empty());
        // The user name with markup must never appear raw in the results.
        EXPECT_FALSE(Contains(results, "<b>eve"));
    }
}
