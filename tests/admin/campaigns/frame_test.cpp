// What the four campaign pages share: the name rule, the confirmation question, and the posted
// changes (add, rename, delete, reset) that refuse to touch the wrong campaign; and the ad texts
// that are shown or mailed as typed, whose forms and the operator's guide say what link they need.
#include <gtest/gtest.h>

#include "campaign_page.h"
#include "campaigns.h"
#include "kivo/text.h"

using namespace kivo_test;

namespace {

// The kinds whose pages stand; each shares the frame's behaviour.
const std::vector<Campaign_Kind> Kinds = {Ptc, Ptr, Pts, Rc};

std::string Red_Line(const Cgi_Response& page) {
    std::size_t start = page.Body.find("<p class=\"redtext\">");
    return start == std::string::npos ? std::string() : page.Body.substr(start, page.Body.find("</p>", start) - start);
}

}  // namespace

TEST(CampaignFrame, SanitizeCampaignNameKeepsBlanksDigitsLettersAndUnderscores) {
    struct Case {
        std::string In, Out;
    } cases[] = {
        {"plain_Name 42", "plain_Name 42"},
        {"a-b%c!d", "a_b_c_d"},
        {"it's `x`; DROP", "it_s _x__ DROP"},
        {"caf\xe9", "caf_"},
        {"<b>&\"", "_b___"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(kivo::Sanitize_Campaign_Name(c.In), c.Out) << c.In;
}

TEST(CampaignFrame, SharedChangesTouchOnlyTheCampaignTheyName) {
    // The kinds keep apart: one site serves them all.
    Campaign_Site site;
    for (const Campaign_Kind& kind : Kinds) {
        SCOPED_TRACE(kind.Program);
        ASSERT_TRUE(Red_Line(site.Add(kind, "alpha")).empty());
        site.Add(kind, "beta");
        std::string alpha_number = site.Field(kind, "alpha", "Number");

        struct Case {
            std::string What;
            Form Fields;
            bool Refused;
        } cases[] = {
            {"duplicate add", {{"STORE_NEW_" + kind.Code + "_IN_DB", "YES"}, {"STORE_OP", kind.Add_Op()},
                               {kind.Code + "_NAME", "alpha"}, {kind.Code + "_URL", "http://other.example/"}}, true},
            {"rename onto a taken name", {{"STORE_NEW_" + kind.Code + "_IN_DB", "YES"},
                                          {"STORE_OP", "STORE_" + kind.Code + "_DETAILS"}, {kind.Code, "beta"},
                                          {kind.Code + "_NAME", "alpha"}, {kind.Code + "_URL", "http://other.example/"}},
             true},
            {"stale edit form", {{"STORE_NEW_" + kind.Code + "_IN_DB", "YES"},
                                 {"STORE_OP", "STORE_" + kind.Code + "_DETAILS"}, {kind.Code, "gone"},
                                 {kind.Code + "_NAME", "beta"}, {kind.Code + "_URL", "http://other.example/"}},
             true},
            {"delete of an unknown name", {{"DELETE_" + kind.Code + "_FROM_DB", "YES"}, {kind.Code, "gone"}}, true},
            {"store without a name", {{"STORE_NEW_" + kind.Code + "_IN_DB", "YES"}, {"STORE_OP", kind.Add_Op()},
                                      {kind.Code + "_NAME", ""}, {kind.Code + "_URL", "http://other.example/"}},
             false},
            {"another STORE_OP", {{"STORE_NEW_" + kind.Code + "_IN_DB", "YES"}, {"STORE_OP", "SOMETHING"},
                                  {kind.Code + "_NAME", "alpha"}, {kind.Code + "_URL", "http://other.example/"}},
             false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.What);
            auto page = site.Post(kind, c.Fields);
            EXPECT_EQ(!Red_Line(page).empty(), c.Refused) << Red_Line(page);
            EXPECT_EQ(site.Names(kind), (std::vector<std::string>{"alpha", "beta"}));
            EXPECT_EQ(site.Field(kind, "alpha", "Number"), alpha_number);
            if (!kind.Rotator) {
                EXPECT_EQ(site.Field(kind, "alpha", "URL"), "http://ads.example/alpha");
                EXPECT_EQ(site.Field(kind, "beta", "URL"), "http://ads.example/beta");
            }
        }

        // Deleting and renumbering in one request: the delete comes first, the numbers close up.
        site.Add(kind, "gamma");
        auto page = site.Post(kind, {{"DELETE_" + kind.Code + "_FROM_DB", "YES"}, {kind.Code, "alpha"},
                                     {"RESET_" + kind.Code + "_COUNTER", "YES"}});
        EXPECT_EQ(site.Names(kind), (std::vector<std::string>{"beta", "gamma"}));
        EXPECT_EQ(site.Db.Query("SELECT Number FROM " + kind.Table + " ORDER BY Number"),
                  (Rows{{"1"}, {"2"}}));
        // New campaigns go on from the highest number.
        site.Add(kind, "delta");
        EXPECT_EQ(site.Field(kind, "delta", "Number"), "3");
    }
}

// The commission of a reading and of a surf visit as its column keeps it, added or stored over
// an earlier value: the largest, a unit of its last decimal more and a decimal more, refused with
// the column left as it was, never capped or rounded.
TEST(CampaignFrame, ReadAndSurfCommissionsAreKeptAsTheirColumnHoldsThem) {
    struct Case {
        std::string Posted;
        const char* Stored;  // nullptr: refused, the column keeps its value
    } cases[] = {
        {"9999999999.999999", "9999999999.999999"},
        {"10000000000.000000", nullptr},
        {"0.0000005", nullptr},
    };
    Campaign_Site site;
    int number = 0;
    for (const Campaign_Kind& kind : {Ptr, Pts}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(kind.Code + " " + c.Posted);
            std::string name = "c" + std::to_string(++number), field = kind.Code + "_COMISSION";
            auto added = site.Add(kind, name, {{field, c.Posted}});
            EXPECT_EQ(Red_Line(added).empty(), c.Stored != nullptr) << Red_Line(added);
            EXPECT_EQ(site.Field(kind, name, "Comission"), c.Stored ? c.Stored : "0.000000");
            // The campaign is added all the same, with its other fields.
            EXPECT_EQ(site.Field(kind, name, "URL"), "http://ads.example/" + name);

            site.Db.Execute("UPDATE " + kind.Table + " SET Comission=0.5 WHERE Name='" + name + "'");
            auto stored = site.Store(kind, name, name, {{field, c.Posted}});
            EXPECT_EQ(Red_Line(stored).empty(), c.Stored != nullptr) << Red_Line(stored);
            EXPECT_EQ(site.Field(kind, name, "Comission"), c.Stored ? c.Stored : "0.500000");
        }
    }
}

// A target address is stored only when the visit programs would send a member to it; another is
// refused with the red line and the column keeps what it held.
TEST(CampaignFrame, ATargetAddressIsStoredOnlyWhenItIsAWebAddress) {
    struct Case {
        std::string Posted;
        bool Stored;
    } cases[] = {
        {"https://ads.test/a?b=1&c=2", true},
        {"HTTP://ADS.TEST", true},
        {"http://ads.test/Tab\tbed", false},
        {"http://ads.test/\r\nx", false},
        {"javascript:alert(1)", false},
        {"ftp://ads.test", false},
        {"http://", false},
    };
    Campaign_Site site;
    int number = 0;
    for (const Campaign_Kind& kind : {Ptc, Ptr, Pts}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(kind.Code + " " + c.Posted);
            std::string name = "c" + std::to_string(++number), url = kind.Code + "_URL";
            auto added = site.Post(kind, {{"STORE_NEW_" + kind.Code + "_IN_DB", "YES"}, {"STORE_OP", kind.Add_Op()},
                                          {kind.Code + "_NAME", name}, {url, c.Posted}, {kind.Code + "_TIMER", "7"}});
            EXPECT_EQ(Red_Line(added).empty(), c.Stored) << Red_Line(added);
            if (!c.Stored) {
                EXPECT_TRUE(Contains(Red_Line(added), "Target URL:")) << Red_Line(added);
            }
            EXPECT_EQ(site.Field(kind, name, "URL"), c.Stored ? c.Posted : "");
            EXPECT_EQ(site.Field(kind, name, "Timer"), "7");  // the campaign is added all the same

            site.Db.Execute("UPDATE " + kind.Table + " SET URL='http://old.test' WHERE Name='" + name + "'");
            auto stored = site.Post(kind, {{"STORE_NEW_" + kind.Code + "_IN_DB", "YES"},
                                           {"STORE_OP", "STORE_" + kind.Code + "_DETAILS"}, {kind.Code, name},
                                           {kind.Code + "_NAME", name}, {url, c.Posted}});
            EXPECT_EQ(Red_Line(stored).empty(), c.Stored) << Red_Line(stored);
            EXPECT_EQ(site.Field(kind, name, "URL"), c.Stored ? c.Posted : "http://old.test");
        }
    }
}

// The banner's and the pop-up's picture and the iframe's address are stored only when the ads
// would show them: a web address, or empty for no ad of the kind. Another scheme, however
// disguised, is refused with the red line, and the column keeps what it held.
TEST(CampaignFrame, AnAdsPictureOrFrameAddressIsStoredOnlyWhenItIsAWebAddress) {
    struct Case {
        std::string Posted;
        bool Stored;
    } cases[] = {
        {"https://ads.test/b.png?x=1&y=2", true},
        {"HTTP://ADS.TEST/frame", true},
        {"", true},
        {"javascript:alert(1)", false},
        {"jAvAsCrIpT&#58;alert(1)", false},
        {" javascript:alert(1)", false},
        {"java\tscript:alert(1)", false},
        {"&#106;avascript:alert(1)", false},
        {"data:text/html,<script>alert(1)</script>", false},
        {"vbscript:msgbox(1)", false},
        {"/pics/banner.png", false},
        {"http://ads.test/\r\nx", false},
    };
    const struct {
        const char* Variable;
        const char* Column;
        const char* Label;
    } columns[] = {{"PTC_BANNER_IMAGE_URL", "Banner_Image_URL", "Banner image URL:"},
                   {"PTC_POPUP_IMAGE_URL", "PopUp_Image_URL", "PopUp image URL:"},
                   {"PTC_IFRAME_URL", "IFrame_URL", "iFrame URL:"}};
    Campaign_Site site;
    int number = 0;
    for (const auto& column : columns) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(column.Column) + " " + c.Posted);
            std::string name = "c" + std::to_string(++number);
            auto added = site.Add(Ptc, name, {{column.Variable, c.Posted}, {"PTC_TIMER", "7"}});
            EXPECT_EQ(Red_Line(added).empty(), c.Stored) << Red_Line(added);
            if (!c.Stored) {
                EXPECT_TRUE(Contains(Red_Line(added), column.Label)) << Red_Line(added);
            }
            EXPECT_EQ(site.Field(Ptc, name, column.Column), c.Stored ? c.Posted : "");
            EXPECT_EQ(site.Field(Ptc, name, "Timer"), "7");  // the campaign is added all the same

            site.Db.Execute("UPDATE KIVO_PTC_Campaigns SET " + std::string(column.Column) +
                            "='http://old.test/a' WHERE Name='" + name + "'");
            auto stored = site.Store(Ptc, name, name, {{column.Variable, c.Posted}});
            EXPECT_EQ(Red_Line(stored).empty(), c.Stored) << Red_Line(stored);
            EXPECT_EQ(site.Field(Ptc, name, column.Column), c.Stored ? c.Posted : "http://old.test/a");
        }
    }
}

// A campaign may be made before its advertiser signs up: a name that no advertiser has is not
// stored, and the red line says so once the campaign is stored; a store that fails says only that.
TEST(CampaignFrame, AnAdvertiserNameThatNamesNoAdvertiserIsSaid) {
    Campaign_Site site;
    site.Db.Execute("INSERT INTO KIVO_Advertisers (Business_Name) VALUES ('Acme')");
    const std::string said = "The campaign is stored without the advertiser &quot;Nobody &amp; Co&quot;, since no "
                             "advertiser has that name.";
    for (const Campaign_Kind& kind : {Ptc, Ptr, Pts}) {
        SCOPED_TRACE(kind.Code);
        std::string advertiser = kind.Code + "_ADVERTISER";
        auto added = site.Add(kind, "c1", {{advertiser, "Nobody & Co"}});
        EXPECT_TRUE(Contains(Red_Line(added), said)) << Red_Line(added);
        EXPECT_EQ(site.Field(kind, "c1", "Advertiser"), "");
        EXPECT_EQ(site.Field(kind, "c1", "URL"), "http://ads.example/c1");

        EXPECT_TRUE(Red_Line(site.Store(kind, "c1", "c1", {{advertiser, "Acme"}})).empty());
        EXPECT_EQ(site.Field(kind, "c1", "Advertiser"), "Acme");
        // A stored advertiser stays when the name typed names none.
        EXPECT_TRUE(Contains(Red_Line(site.Store(kind, "c1", "c1", {{advertiser, "Nobody & Co"}})), said));
        EXPECT_EQ(site.Field(kind, "c1", "Advertiser"), "Acme");
        EXPECT_TRUE(Red_Line(site.Store(kind, "c1", "c1", {{advertiser, ""}})).empty());

        // The name is taken: the campaign is not stored, and the line says that alone.
        auto refused = site.Add(kind, "c1", {{advertiser, "Nobody & Co"}});
        EXPECT_FALSE(Red_Line(refused).empty());
        EXPECT_FALSE(Contains(Red_Line(refused), "advertiser")) << Red_Line(refused);
    }
}

TEST(CampaignFrame, ConfirmationQuestionsAndUnknownOp) {
    Campaign_Site site;
    for (const Campaign_Kind& kind : Kinds) {
        SCOPED_TRACE(kind.Program);
        site.Add(kind, "alpha");
        auto question = site.Get(kind, "Op=DEL_" + kind.Code + "&" + kind.Code + "=%3Cb%3Ealpha");
        EXPECT_TRUE(Contains(question.Body, "<h4> Are you sure you want to delete the <em>&lt;b&gt;alpha</em> campaign? </h4>"));
        EXPECT_TRUE(Contains(question.Body, "<input type=hidden name=\"DELETE_" + kind.Code + "_FROM_DB\" value=\"YES\">"));
        EXPECT_TRUE(Contains(question.Body, "<input type=hidden name=\"" + kind.Code + "\" value=\"&lt;b&gt;alpha\">"));
        EXPECT_TRUE(Contains(question.Body, "value=\" Cancel \""));
        auto reset = site.Get(kind, "Op=RESET_" + kind.Code + "_COUNTER");
        EXPECT_TRUE(Contains(reset.Body, "<h4> Are you sure you want to reset the counter? </h4>"));
        EXPECT_TRUE(Contains(reset.Body, "name=\"RESET_" + kind.Code + "_COUNTER\" value=\"YES\""));
        // Cancel posts the pair only: the list, unchanged.
        auto list = site.Post(kind, {{"BACK", " Cancel "}});
        EXPECT_TRUE(Contains(list.Body, ">alpha</td>"));

        auto unknown = site.Get(kind, "Op=NO_SUCH_THING");
        EXPECT_FALSE(Contains(unknown.Body, "<form"));
        EXPECT_TRUE(Contains(unknown.Body, "</html>"));
        // Outside the console the page is refused.
        EXPECT_TRUE(Is_Redirect(site.Admin.Post(kind.Program, With_Pair(site.Pair), "http://elsewhere.example/"),
                                "kivo00.cgi?STEP=1"));
        EXPECT_TRUE(Is_Redirect(site.Admin.Post(kind.Program, With_Pair({site.Pair.CP, "1"})), "kivo00.cgi?STEP=1"));
    }
}

// An HTML ad and a paid mail's body are shown as typed: their fields say that the campaign's Ad URL
// must stand in them, and the guide's example of each links to what the edit form shows as the
// Ad URL.
TEST(CampaignFrame, AdTextsSayTheAdUrlMustStandInThem) {
    Campaign_Site site;
    site.Db.Execute("UPDATE KIVO_Default_Config SET Val='https://www.example.com' WHERE Opt='Site_URL'");
    const std::string guide = Read_File(Build_Dir() + "/docs/index.html");
    ASSERT_FALSE(guide.empty());
    struct Case {
        Campaign_Kind Kind;
        std::string Hint;     // the line under the ad's text area
        std::string Example;  // the campaign of the guide's example
    } cases[] = {
        {Ptc, "</textarea><br>Link the ad to the campaign's Ad URL (shown atop its edit form once stored): only a "
              "member who follows it is credited.",
         "GardenShop"},
        {Ptr, "</textarea><br>Put the campaign's Ad URL (shown atop its edit form once stored) in the body: only a "
              "member who follows it is credited.",
         "SpringSale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Kind.Program);
        EXPECT_TRUE(Contains(site.Get(c.Kind, "Op=" + c.Kind.Add_Op()).Body, c.Hint));
        site.Add(c.Kind, c.Example);
        auto form = site.Get(c.Kind, "Op=EDIT_" + c.Kind.Code + "_DETAILS&" + c.Kind.Code + "=" + c.Example);
        EXPECT_TRUE(Contains(form.Body, c.Hint));
        std::size_t start = form.Body.find("<div><em>"), end = form.Body.find("</em></div>", start);
        ASSERT_NE(end, std::string::npos) << form.Body;
        // The guide writes the address as HTML source, so escaped once more than the form shows it.
        std::string ad_url = form.Body.substr(start + 9, end - start - 9);
        EXPECT_TRUE(Contains(guide, kivo::Html_Escape("href=\"" + ad_url + "\""))) << ad_url;
    }
}
