// The status words of the lists and the searches, per kind: quotas reached or exceeded, quotas of
// 0 or NULL, suspension over everything, the validity window and its NULL bounds.
#include <gtest/gtest.h>

#include "campaigns.h"

using namespace kivo_test;

namespace {

// Assignments is a SET clause applied to the bare row, and Status is the word the stats link must
// carry.
struct Status_Case {
    std::string What, Assignments, Status;
};

// The quota and counter columns of each kind, in the order the status tests them.
struct Kind_Quotas {
    Campaign_Kind Kind;
    // Each quota column is paired with the counter it limits.
    std::vector<std::pair<std::string, std::string>> Quotas;
};

// Six cases common to all kinds plus six per quota. Paid-to-click with two quotas gives 6+12=18
// cases, and paid-to-surf with one gives 12.
std::vector<Status_Case> Cases_For(const Kind_Quotas& kind) {
    std::vector<Status_Case> cases = {
        {"no limit at all", "", "ACTIVE"},
        {"NULL bounds, inside quotas", "Validity_Start=NULL,Validity_End=NULL", "ACTIVE"},
        {"inside the window", "Validity_Start=NOW()-INTERVAL 1 DAY,Validity_End=NOW()+INTERVAL 1 DAY", "ACTIVE"},
        {"before start", "Validity_Start=NOW()+INTERVAL 1 HOUR", "INACTIVE"},
        {"after end", "Validity_End=NOW()-INTERVAL 1 HOUR", "INACTIVE"},
        {"suspended", "Suspended=1", "SUSPENDED"},
    };
    for (const auto& [quota, counter] : kind.Quotas) {
        // A counter equal to its quota already counts as reached: 100 of 100 is inactive, while 99
        // of 100 is active.
        cases.push_back({quota + " reached", quota + "=100," + counter + "=100", "INACTIVE"});
        cases.push_back({quota + " exceeded", quota + "=100," + counter + "=150", "INACTIVE"});
        cases.push_back({quota + " not reached", quota + "=100," + counter + "=99", "ACTIVE"});
        // A quota of 0 or NULL means no limit, even with the counter at 150.
        cases.push_back({quota + " 0", quota + "=0," + counter + "=150", "ACTIVE"});
        cases.push_back({quota + " NULL", quota + "=NULL," + counter + "=150", "ACTIVE"});
        cases.push_back({quota + " suspended over it", "Suspended=1," + quota + "=10," + counter + "=20", "SUSPENDED"});
    }
    return cases;
}

}  // namespace

TEST(CampaignStatus, ListsAndSearchesShowTheStatusOfEachCampaign) {
    const Kind_Quotas kinds[] = {
        {Ptc, {{"Clicks_Until_Expiration", "Clicks"}, {"Exposures_Until_Expiration", "Exposures"}}},
        {Ptr, {{"Clicks_Until_Expiration", "Clicks"}, {"Mails_Until_Expiration", "Mails"}}},
        {Pts, {{"Visits_Until_Expiration", "Visits"}}},
    };
    Campaign_Site site;
    // One site serves all kinds. The names s0, s1 and so on repeat per kind but go to each kind's
    // own table.
    for (const Kind_Quotas& kind : kinds) {
        SCOPED_TRACE(kind.Kind.Program);
        std::vector<Status_Case> cases = Cases_For(kind);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            std::string name = "s" + std::to_string(i);
            site.Db.Execute("INSERT INTO " + kind.Kind.Table + " (Name) VALUES ('" + name + "')");
            // Empty assignments are skipped, since "SET " with nothing after it is not valid SQL.
            if (!cases[i].Assignments.empty())
                site.Db.Execute("UPDATE " + kind.Kind.Table + " SET " + cases[i].Assignments + " WHERE Name='" + name + "'");
        }
        // An empty post shows the list, and the search post lists every campaign of the kind.
        auto list = site.Post(kind.Kind, {});
        auto search = site.Post(kind.Kind, {{"Op", "SEARCH_FOR_" + kind.Kind.Code + "_CAMPAIGNS"},
                                            {"SEARCH_FOR_" + kind.Kind.Code + "_CAMPAIGNS", "YES"}});
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].What);
            // For Pts, case 3 ("before start") expects the link to end in
            // "=s3&amp;STATUS=INACTIVE\"".
            std::string link = "Op=VIEW_" + kind.Kind.Code + "_STATS&amp;" + kind.Kind.Code + "=s" + std::to_string(i) +
                               "&amp;STATUS=" + cases[i].Status + "\"";
            EXPECT_TRUE(Contains(list.Body, link));
            EXPECT_TRUE(Contains(search.Body, link));
        }
        // Each kind's list must show all three status words in their colours.
        EXPECT_TRUE(Contains(list.Body, "<font color=#8E489E> suspended </font>"));
        EXPECT_TRUE(Contains(list.Body, "<font color=#FF0000> inactive </font>"));
        EXPECT_TRUE(Contains(list.Body, "<font color=#216223> active </font>"));
    }
}

TEST(CampaignStatus, EmptyListsSayTheresNoCampaign) {
    Campaign_Site site;
    for (const Campaign_Kind& kind : {Ptc, Ptr, Pts}) {
        auto list = site.Post(kind, {});
        EXPECT_TRUE(Contains(list.Body, "There is no " + kind.Code + " campaign yet.")) << kind.Code;
        // Even an empty list carries the hidden STEP field of 2.
        EXPECT_TRUE(Contains(list.Body, "<input type=hidden name=\"STEP\" value=\"2\">"));
    }
}

TEST(PaidToSurf, TheSurfTypeIsListedStoredFromItsListAndSearchedExactly) {
    Campaign_Site site;
    site.Add(Pts, "auto1", {{"PTS_TYPE", "Auto"}});
    site.Add(Pts, "both1", {{"PTS_TYPE", "Auto/Manual"}});
    site.Add(Pts, "manual1", {{"PTS_TYPE", "Manual"}, {"ENABLE_REVISITING", "YES"}, {"REVISITING_TIME_INTERVAL", "30"}});
    // An unknown type is stored as Auto/Manual.
    site.Add(Pts, "odd1", {{"PTS_TYPE", "Sometimes"}});
    // The revisiting interval stays NULL unless revisiting is enabled.
    EXPECT_EQ(site.Db.Query("SELECT Name,Type,Revisiting_Time_Interval FROM KIVO_PTS_Campaigns ORDER BY Number"),
              (Rows{{"auto1", "Auto", "NULL"}, {"both1", "Auto/Manual", "NULL"}, {"manual1", "Manual", "30"},
                    {"odd1", "Auto/Manual", "NULL"}}));
    auto list = site.Post(Pts, {});
    EXPECT_TRUE(Contains(list.Body, "<td class=\"data\">auto1</td>"));
    EXPECT_TRUE(Contains(list.Body, "<td class=\"data\">Auto/Manual</td>"));
    auto search = site.Post(Pts, {{"Op", "SEARCH_FOR_PTS_CAMPAIGNS"}, {"SEARCH_FOR_PTS_CAMPAIGNS", "YES"},
                                  {"SEARCH_PTS_BY_TYPE", "YES"}, {"PTS_TYPE", "Auto/Manual"}});
    std::string results = search.Body.substr(search.Body.find("</form>"));
    EXPECT_TRUE(Contains(results, ">both1<"));
    EXPECT_TRUE(Contains(results, ">odd1<"));
    EXPECT_FALSE(Contains(results, ">auto1<"));
    EXPECT_FALSE(Contains(results, ">manual1<"));

    auto form = site.Get(Pts, "Op=EDIT_PTS_DETAILS&PTS=manual1");
    EXPECT_TRUE(Contains(form.Body, "<option value=\"Manual\" selected >Manual</option>"));
    EXPECT_TRUE(Contains(form.Body, "name=\"ENABLE_REVISITING\" value=\"YES\" checked >"));
    EXPECT_FALSE(Contains(form.Body, "Ad URL"));
    // Visits have no referring page, and the search has no lower time bound.
    site.Db.Execute("INSERT INTO KIVO_PTS_Stats VALUES ('0000-00-00 00:00:00','manual1','ann','1.2.3.4','h'),"
                    "(NOW(),'manual1','bob','1.2.3.5','h')");
    // With no lower time bound, the search includes the visit stamped at the zero date.
    auto stats = site.Post(Pts, {{"Op", "VIEW_PTS_STATS"}, {"PTS", "manual1"}, {"STATUS", "ACTIVE"},
                                 {"SEARCH_FOR_VISITS", "YES"}});
    EXPECT_TRUE(Contains(stats.Body, "Last visit:"));
    EXPECT_FALSE(Contains(stats.Body, "Redirected from"));
    std::string found = stats.Body.substr(stats.Body.find("Search results:"));
    EXPECT_TRUE(Contains(found, ">ann<"));
    EXPECT_TRUE(Contains(found, ">bob<"));
}
