// The advertisers page: start page, search, records with the rename that reaches campaigns and
// purchases, delete, credit, and one advertiser's statistics.
#include <gtest/gtest.h>

#include "accounts_fixture.h"

using namespace kivo_test;

namespace {

// Adds an active advertiser with a mail address built from the name and the signup time set to
// now. The name goes through Sql_Text. When `more_sets` is given, it is pasted as it stands into
// an UPDATE run after the insert, so a test can set any column, such as Cash, Referrer,
// Referrer_Type or Status.
void Add_Advertiser(const Accounts_Console& page, const std::string& name, const std::string& more_sets = "") {
    page.Execute("INSERT INTO KIVO_Advertisers (Business_Name, E_Mail, Signup_Time, Status) VALUES (" + Sql_Text(name) +
                 ", " + Sql_Text(name + "@example.com") + ", NOW(), 1)");
    // The UPDATE finds the row just added by its business name, so the extra sets reach it after
    // the insert's own values.
    if (!more_sets.empty()) page.Execute("UPDATE KIVO_Advertisers SET " + more_sets + " WHERE Business_Name=" + Sql_Text(name));
}

// The page's add form with every field filled, and the fields of `more` in place of the defaults.
// The notes hold double quotes so that a test can read them back whole, as 'a "note"'.
Form Add_Form(const std::string& name, Form more = {}) {
    return Override({{"STORE_NEW_ADVERTISER_IN_DB", "YES"}, {"STORE_OP", "ADD_AN_ADVERTISER"}, {"BUSINESS_NAME", name},
                     {"EMAIL", name + "@example.com"}, {"PASSWORD", "pw"}, {"ADVERTISER_TYPE", "default"},
                     {"REFERRER", ""}, {"REFERRER_TYPE", "0"}, {"STATUS", "1"}, {"NOTES", "a \"note\""}},
                    more);
}

Form Edit_Form(const std::string& advertiser, const std::string& name, Form more = {}) {
    return Override({{"STORE_NEW_ADVERTISER_IN_DB", "YES"}, {"STORE_OP", "STORE_ADVERTISER_DETAILS"},
                     {"ADVERTISER", advertiser}, {"BUSINESS_NAME", name}, {"EMAIL", name + "@new.example"},
                     {"PASSWORD", "new"}, {"ADVERTISER_TYPE", "default"}, {"STATUS", "0"}, {"NOTES", "edited"}},
                    more);
}

// The value stays text, so the refusal cases can send what is not a number. `sign` is sent as
// CREDIT_OR_DEBIT, "+" or "-".
Form Credit(const std::string& advertiser, const std::string& sign, const std::string& value) {
    return {{"CREDIT_ADVERTISER", "YES"}, {"ADVERTISER", advertiser}, {"CREDIT_OR_DEBIT", sign}, {"VALUE", value}};
}

// The op of the edit link in each listed row. Listed_Rows counts rows by it.
const char* const Edit_Op = "EDIT_ADVERTISER_DETAILS";

}  // namespace

// Seven advertisers, listed by the count the form asks for. An empty count lists 5, "6" lists 6,
// and "0", "five" and an appended UNION list none and show the empty-list note.
TEST(AdvertisersPage, StartPageCountsAndLinks) {
    Accounts_Console page;
    for (int i = 1; i <= 7; ++i) Add_Advertiser(page, "shop " + std::to_string(i));
    struct Case {
        std::string Count;
        int Rows;
    };
    // The note of an empty list is expected exactly when no row is counted, so a count that is not
    // a number ends with an empty list.
    for (const Case& c : std::vector<Case>{{"", 5}, {"6", 6}, {"0", 0}, {"five", 0}, {"1 UNION SELECT 1,2,3,4,5", 0}}) {
        auto body = page.Post("kivo09.cgi", {{"NUM_OF_ADVERTISERS_TO_SHOW", c.Count}}).Body;
        EXPECT_EQ(Listed_Rows(body, Edit_Op), c.Rows) << c.Count;
        EXPECT_EQ(Contains(body, "There is no advertiser yet."), c.Rows == 0) << c.Count;
    }
    auto body = page.Post("kivo09.cgi", {}).Body;
    EXPECT_TRUE(Contains(body, "<h3 class=\"inlineh\">Advertisers admin</h3>"));
    // The statistics link carries the name URL-encoded: "shop 7" becomes shop%207.
    EXPECT_TRUE(Contains(body, "&amp;Op=VIEW_ADVERTISER_STATS&amp;ADVERTISER=shop%207\""));
    EXPECT_TRUE(Contains(body, "kivo09.cgi?Op=RESET_ADVERTISERS_COUNTER&amp;CP=" + page.Pair.CP));
    // The last advertiser added is listed before the one added before it.
    EXPECT_LT(body.find("shop 7"), body.find("shop 6"));
    // An Op the page does not know shows no admin heading.
    EXPECT_FALSE(Contains(page.Post("kivo09.cgi", {{"Op", "nothing"}}).Body, "Advertisers admin"));
}

// Blue is status 0, of type big and from France. Bluebird has the referrer ann and signed up on
// the first of January 2024. Red is status 3 and, added third, has the number 3.
TEST(AdvertisersPage, SearchCriteria) {
    Accounts_Console page;
    Add_Advertiser(page, "Blue", "Status=0, Advertiser_Type='big', Signup_Country='France'");
    Add_Advertiser(page, "Bluebird", "Referrer='ann', Signup_Time='2024-01-01 00:00:00'");
    Add_Advertiser(page, "Red", "Status=3");
    struct Case {
        Form Fields;
        int Found;
    };
    // "blue" finds Blue and Bluebird whatever its case, so 2. "an" and "fra" find by part of the
    // text. The name "blue" with status 1 leaves Bluebird only, as Blue is status 0. Each value
    // with an appended OR finds nothing.
    for (const Case& c : std::vector<Case>{
             {{}, 3},
             {{{"SEARCH_BY_BUSINESS_NAME", "YES"}, {"BUSINESS_NAME_TO_SEARCH", "blue"}}, 2},
             {{{"SEARCH_BY_BUSINESS_NAME", "YES"}, {"BUSINESS_NAME_TO_SEARCH", "x' OR 1=1 -- "}}, 0},
             {{{"SEARCH_BY_NUMBER", "YES"}, {"NUMBER_TO_SEARCH", "3"}}, 1},
             {{{"SEARCH_BY_NUMBER", "YES"}, {"NUMBER_TO_SEARCH", "3 OR 1=1"}}, 0},
             {{{"SEARCH_BY_STATUS", "YES"}, {"STATUS_TO_SEARCH", "0"}}, 1},
             {{{"SEARCH_BY_STATUS", "YES"}, {"STATUS_TO_SEARCH", "3"}}, 1},
             {{{"SEARCH_BY_STATUS", "YES"}, {"STATUS_TO_SEARCH", "4"}}, 0},
             {{{"SEARCH_BY_STATUS", "YES"}, {"STATUS_TO_SEARCH", "1 OR 1=1"}}, 0},
             {{{"SEARCH_BY_ADVERTISER_TYPE", "YES"}, {"ADVERTISER_TYPE_TO_SEARCH", "big"}}, 1},
             {{{"SEARCH_BY_REFERRER", "YES"}, {"REFERRER_TO_SEARCH", "an"}}, 1},
             {{{"SEARCH_BY_SIGNUP_COUNTRY", "YES"}, {"SIGNUP_COUNTRY_TO_SEARCH", "fra"}}, 1},
             {{{"SEARCH_BY_SIGNUP_TIME", "YES"}, {"SIGNUP_TIME_START_TO_SEARCH", "2023-12-31 00:00:00"},
               {"SIGNUP_TIME_END_TO_SEARCH", "2024-01-02 00:00:00"}},
              1},
             {{{"SEARCH_BY_BUSINESS_NAME", "YES"}, {"BUSINESS_NAME_TO_SEARCH", "blue"}, {"SEARCH_BY_STATUS", "YES"},
               {"STATUS_TO_SEARCH", "1"}},
              1},
         }) {
        // The search flags come first, then the case's fields, each in place of a field of the
        // same name or appended.
        Form fields = Override({{"Op", "SEARCH_FOR_ADVERTISERS"}, {"SEARCH_FOR_ADVERTISERS", "YES"}}, c.Fields);
        auto body = page.Post("kivo09.cgi", fields).Body;
        EXPECT_EQ(Listed_Rows(body, Edit_Op), c.Found) << Encode(c.Fields);
        EXPECT_EQ(Contains(body, "There is no result for your search."), c.Found == 0) << Encode(c.Fields);
    }
    auto all = page.Post("kivo09.cgi", {{"Op", "SEARCH_FOR_ADVERTISERS"}, {"SEARCH_FOR_ADVERTISERS", "YES"}}).Body;
    // Status 3 is shown as "vacation" in the list and offered as option 3 in the search form.
    EXPECT_TRUE(Contains(all, "<font color=\"blue\">vacation</font>"));
    EXPECT_TRUE(Contains(all, "<option value=\"3\">vacation</option>"));
    EXPECT_TRUE(Contains(all, "View/Edit advertiser details."));
}

// A referrer is kept only when it exists as its kind says: 0 for a member and 1 for an advertiser.
// "ANN" is stored as "ann", the member's own spelling. Acme as a member and ann as an advertiser
// are both emptied, and an empty kind is stored as 0.
TEST(AdvertiserRecords, AddKeepsOnlyAReferrerOfItsKind) {
    Accounts_Console page;
    Add_Member(page.Db(), "ann");
    Add_Advertiser(page, "Acme");
    struct Case {
        std::string Name, Referrer, Kind, Stored;  // Referrer|Referrer_Type
    };
    for (const Case& c : std::vector<Case>{{"a1", "ann", "0", "ann|0"},
                                           {"a2", "ANN", "0", "ann|0"},
                                           {"a3", "Acme", "1", "Acme|1"},
                                           {"a4", "Acme", "0", "|0"},
                                           {"a5", "ann", "1", "|0"},
                                           {"a6", "nobody", "0", "|0"},
                                           {"a7", "", "", "|0"}}) {
        auto body = page.Post("kivo09.cgi", Add_Form(c.Name, {{"REFERRER", c.Referrer}, {"REFERRER_TYPE", c.Kind}})).Body;
        // A referrer that is not found is dropped without a refusal.
        EXPECT_FALSE(Contains(body, "color:red")) << c.Name;
        EXPECT_EQ(page.Value("SELECT CONCAT(Referrer,'|',Referrer_Type) FROM KIVO_Advertisers WHERE Business_Name='" + c.Name + "'"),
                  c.Stored)
            << c.Name;
    }
    // The first add keeps the password, status 1, the quoted notes and a signup time.
    EXPECT_EQ(page.Value("SELECT CONCAT(Password,'|',Status,'|',Notes,'|',Signup_Time IS NOT NULL) FROM KIVO_Advertisers "
                         "WHERE Business_Name='a1'"),
              "pw|1|a \"note\"|1");
}

TEST(AdvertiserRecords, RefusalsChangeNothing) {
    Accounts_Console page;
    // A debit that fits the column but would carry this cash past it is refused whole.
    Add_Advertiser(page, "Acme", "Cash=-1");
    Add_Advertiser(page, "Other");
    // The trigger makes any update of the shopping box fail. Renaming Acme reaches its purchase
    // row, so the rename fails there, and the case expects the advertiser's own row to stay as it
    // was too.
    page.Execute("INSERT INTO KIVO_Shopping_Box (Time, Advertiser, Name) VALUES (NOW(), 'Acme', 'banner')");
    page.Execute("CREATE TRIGGER no_box_rename BEFORE UPDATE ON KIVO_Shopping_Box FOR EACH ROW "
                 "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='refused'");
    // Every case below is compared with this one checksum, so each refusal must leave every table
    // as it found it.
    std::string before = Checksum_All(page.Db());
    struct Case {
        Form Fields;
        std::string Message;
    };
    // 33 characters is one past 32. "acme" is taken by Acme whatever the case. Ghost is refused as
    // gone even though its new name Other is taken. A credit of 13 digits, and one finer than the
    // eight decimals that Cash shows, is refused like a text.
    for (const Case& c : std::vector<Case>{
             {Add_Form(""), "A business name is needed."},
             {Add_Form(std::string(33, 'b')), "is longer than 32 characters."},
             {Add_Form("acme"), "The business name acme is taken."},
             {Add_Form("New", {{"STATUS", "2"}}), "The status 2 is not one of the list."},
             {Add_Form("New", {{"REFERRER", "Acme"}, {"REFERRER_TYPE", "1 OR 1"}}), "The referrer kind 1 OR 1 is not one of the list."},
             {Edit_Form("Acme", "Renamed"), "The advertiser Acme could not be stored."},
             {Edit_Form("Ghost", "Other"), "The advertiser Ghost does not exist any more."},
             {Edit_Form("Acme", "OTHER"), "The business name OTHER is taken."},
             {Credit("Acme", "+", "1; DROP TABLE KIVO_Advertisers"), "is not a number above 0."},
             {Credit("Acme", "+", "1000000000000"), "is not a number above 0."},
             {Credit("Acme", "+", "0.000000005"), "is not a number above 0."},
             {Credit("Acme", "-", "999999999999.99999999"), "The advertiser Acme could not be credited."},
             {Credit("Acme", "/", "2"), "The credit needs + or -."},
             {Credit("Nobody", "+", "2"), "The advertiser Nobody could not be credited."},
             {{{"DEL_ADVERTISER", "YES"}, {"ADVERTISER", "Nobody"}}, "The advertiser Nobody could not be deleted."},
         }) {
        auto body = page.Post("kivo09.cgi", c.Fields).Body;
        EXPECT_TRUE(Contains(body, c.Message)) << c.Message;
        EXPECT_EQ(Checksum_All(page.Db()), before) << c.Message;
    }
}

// Acme is both a member and an advertiser. Kid, referred by the advertiser (kind 1), follows the
// rename. Memberkid, referred by the member (kind 0), keeps Acme.
TEST(AdvertiserRecords, RenameReachesReferralsCampaignsAndPurchases) {
    Accounts_Console page;
    Add_Member(page.Db(), "Acme");
    Add_Advertiser(page, "Acme");
    Add_Advertiser(page, "Kid", "Referrer='Acme', Referrer_Type=1");
    Add_Advertiser(page, "Memberkid", "Referrer='Acme', Referrer_Type=0");
    page.Execute("INSERT INTO KIVO_PTC_Campaigns (Name, Advertiser) VALUES ('p', 'Acme'), ('q', 'Acme Two')");
    page.Execute("INSERT INTO KIVO_PTR_Campaigns (Name, Advertiser) VALUES ('r', 'Acme')");
    page.Execute("INSERT INTO KIVO_PTS_Campaigns (Name, Advertiser) VALUES ('s', 'Acme')");
    page.Execute("INSERT INTO KIVO_Shopping_Box (Time, Advertiser, Name, Price, Quantity, Payment_Status) VALUES "
                 "(NOW(), 'Acme', 'banner', 10, 1, 1)");
    // A single edit renames the advertiser and carries the new name into the referral, campaign
    // and purchase tables that the checks below read.
    auto body = page.Post("kivo09.cgi", Edit_Form("Acme", "Zenith")).Body;
    EXPECT_FALSE(Contains(body, "color:red")) << body;
    EXPECT_EQ(page.Value("SELECT CONCAT(E_Mail,'|',Password,'|',Status,'|',Notes) FROM KIVO_Advertisers WHERE Business_Name='Zenith'"),
              "Zenith@new.example|new|0|edited");
    EXPECT_EQ(page.Value("SELECT Referrer FROM KIVO_Advertisers WHERE Business_Name='Kid'"), "Zenith");
    EXPECT_EQ(page.Value("SELECT Referrer FROM KIVO_Advertisers WHERE Business_Name='Memberkid'"), "Acme");
    // Campaign q of 'Acme Two' keeps its advertiser, so the rename matches the whole name, not its
    // beginning.
    EXPECT_EQ(page.Value("SELECT GROUP_CONCAT(Advertiser ORDER BY Name) FROM KIVO_PTC_Campaigns"), "Zenith,Acme Two");
    EXPECT_EQ(page.Value("SELECT Advertiser FROM KIVO_PTR_Campaigns"), "Zenith");
    EXPECT_EQ(page.Value("SELECT Advertiser FROM KIVO_PTS_Campaigns"), "Zenith");
    EXPECT_EQ(page.Value("SELECT Advertiser FROM KIVO_Shopping_Box"), "Zenith");
    // The member named Acme is left as it was.
    EXPECT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_Members WHERE Username='Acme'"), "1");
}

// Cash starts at 10. +2.5 gives 12.5. A debit of 20 sent for "acme" gives -7.5, so the credit
// finds the advertiser whatever the case. +0 leaves the balance as it is.
TEST(AdvertiserRecords, DeleteAndCredit) {
    Accounts_Console page;
    Add_Advertiser(page, "Acme", "Cash=10");
    Add_Advertiser(page, "Kid", "Referrer='Acme', Referrer_Type=1");
    struct Case {
        Form Fields;
        std::string Cash;
    };
    for (const Case& c : std::vector<Case>{{Credit("Acme", "+", "2.5"), "12.50000000"},
                                           {Credit("acme", "-", "20"), "-7.50000000"},
                                           {Credit("Acme", "+", "0"), "-7.50000000"}}) {
        page.Post("kivo09.cgi", c.Fields);
        EXPECT_EQ(page.Value("SELECT Cash FROM KIVO_Advertisers WHERE Business_Name='Acme'"), c.Cash) << Encode(c.Fields);
    }
    // No credit or debit above adds a row to KIVO_Creditings.
    EXPECT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_Creditings"), "0");

    // The delete clears Kid's referrer and copies the row to the deleted advertisers, with its
    // unsubscribe time set.
    page.Post("kivo09.cgi", {{"DEL_ADVERTISER", "YES"}, {"ADVERTISER", "Acme"}});
    EXPECT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_Advertisers WHERE Business_Name='Acme'"), "0");
    EXPECT_EQ(page.Value("SELECT Referrer FROM KIVO_Advertisers WHERE Business_Name='Kid'"), "");
    EXPECT_EQ(page.Value("SELECT CONCAT(Business_Name,'|',E_Mail,'|',Signup_Time IS NOT NULL,'|',Unsubscribe_Time IS NOT NULL) "
                         "FROM KIVO_Deleted_Advertisers"),
              "Acme|Acme@example.com|1|1");
    // Deleting the same name again finds no row and changes no table.
    std::string before = Checksum_All(page.Db());
    page.Post("kivo09.cgi", {{"DEL_ADVERTISER", "YES"}, {"ADVERTISER", "Acme"}});
    EXPECT_EQ(Checksum_All(page.Db()), before);
    // The confirmation names him escaped; the renumbering closes the gap.
    EXPECT_TRUE(Contains(page.Post("kivo09.cgi", {{"Op", "DEL_ADVERTISER"}, {"ADVERTISER", "<b>"}}).Body,
                         "delete the advertiser <em>&lt;b&gt;</em>? </h3>"));
    // Kid, left with the number 2 after Acme's delete, is numbered 1 by the reset.
    page.Post("kivo09.cgi", {{"RESET_ADVERTISERS_COUNTER", "YES"}});
    EXPECT_EQ(page.Value("SELECT Number FROM KIVO_Advertisers"), "1");
}

// Cash 12.349 is shown as 12.34, cut to two decimals. Bluebird's rows must not count for Blue,
// though its name begins with Blue.
TEST(AdvertiserStatistics, StatusesAndExactOwnership) {
    Accounts_Console page;
    Add_Advertiser(page, "Blue", "Cash=12.349");
    Add_Advertiser(page, "Bluebird");
    page.Execute(
        "INSERT INTO KIVO_PTC_Campaigns (Name, Advertiser, Suspended, Validity_Start, Validity_End, "
        "Clicks_Until_Expiration, Exposures_Until_Expiration, Clicks, Exposures) VALUES "
        "('open', 'Blue', 0, NULL, NULL, NULL, NULL, 5, 7),"
        "('used up', 'Blue', 0, NULL, NULL, 100, NULL, 100, 0),"
        "('over', 'Blue', 0, NULL, NULL, NULL, 10, 0, 12),"
        "('zero quota', 'Blue', 0, NULL, NULL, 0, 0, 3, 3),"
        "('stopped', 'Blue', 1, NULL, NULL, 1, NULL, 1, 0),"
        "('later', 'Blue', 0, NOW() + INTERVAL 1 DAY, NULL, NULL, NULL, 0, 0),"
        "('ended', 'Blue', 0, NULL, NOW() - INTERVAL 1 DAY, NULL, NULL, 0, 0),"
        "('running', 'Blue', 0, NOW() - INTERVAL 1 DAY, NOW() + INTERVAL 1 DAY, 10, 10, 9, 9),"
        "('birds', 'Bluebird', 0, NULL, NULL, NULL, NULL, 50, 50)");
    page.Execute("INSERT INTO KIVO_PTR_Campaigns (Name, Advertiser, Mails_Until_Expiration, Mails, Clicks) VALUES "
                 "('mail', 'Blue', 4, 4, 2)");
    page.Execute("INSERT INTO KIVO_PTS_Campaigns (Name, Advertiser, Visits) VALUES ('surf', 'Bluebird', 9)");
    page.Execute("INSERT INTO KIVO_Shopping_Box (Time, Advertiser, Name, Price, Quantity, Payment_Status, Service_Status) VALUES "
                 "('2024-01-01', 'Blue', 'banner', 10, 2, 1, 1), ('2024-01-02', 'Blue', 'text<ad>', 5, 1, 0, 0),"
                 "('2024-01-03', 'Bluebird', 'other', 100, 1, 1, 1)");
    auto body = page.Post("kivo09.cgi", {{"Op", "VIEW_ADVERTISER_STATS"}, {"ADVERTISER", "Blue"}}).Body;
    struct Case {
        std::string Campaign, Status;
    };
    // A campaign is inactive once its clicks or exposures reach their limit, or outside its dates.
    // A limit of 0 counts as none, so "zero quota" stays active. Suspended is shown before any
    // other status.
    for (const Case& c : std::vector<Case>{{"open", "ACTIVE"},
                                           {"used%20up", "INACTIVE"},
                                           {"over", "INACTIVE"},
                                           {"zero%20quota", "ACTIVE"},
                                           {"stopped", "SUSPENDED"},
                                           {"later", "INACTIVE"},
                                           {"ended", "INACTIVE"},
                                           {"running", "ACTIVE"}})
        EXPECT_TRUE(Contains(body, "Op=VIEW_PTC_STATS&amp;PTC=" + c.Campaign + "&amp;STATUS=" + c.Status + "\""))
            << c.Campaign;
    // The mail campaign has mailed its 4 of 4, so it links as inactive.
    EXPECT_TRUE(Contains(body, "kivo05.cgi?CP=" + page.Pair.CP + "&amp;VC=" + page.Pair.VC +
                                   "&amp;Op=VIEW_PTR_STATS&amp;PTR=mail&amp;STATUS=INACTIVE\""));
    EXPECT_FALSE(Contains(body, "birds"));
    // Exposures 7+0+12+3+0+0+0+9 make 31 and clicks 5+100+0+3+1+0+0+9 make 118; the campaign birds
    // is left out.
    EXPECT_TRUE(Contains(body, "Number of PTC's exposures: 31<br>Number of clicked PTC's: 118"));
    EXPECT_TRUE(Contains(body, "Number of mailed PTR's: 4<br>Number of clicked PTR's: 2"));
    // The only PTS campaign belongs to Bluebird, so Blue has none and no visits.
    EXPECT_TRUE(Contains(body, "Number of PTS's visits: 0"));
    EXPECT_TRUE(Contains(body, "There is no PTS campaign associated to Blue."));
    EXPECT_TRUE(Contains(body, "Cash: <b>$ 12.34</b>"));
    // Only paid purchases count: banner at 10 times 2 makes 20.00. The unpaid row and Bluebird's
    // purchase add nothing.
    EXPECT_TRUE(Contains(body, "Total spent: <b>$ 20.00</b>"));
    EXPECT_TRUE(Contains(body, "<td class=\"data\">text&lt;ad&gt;</td>"));
    // The unpaid row, with its service status 0, shows "proccessing".
    EXPECT_TRUE(Contains(body, ">proccessing</td>"));
    EXPECT_FALSE(Contains(body, "<td class=\"data\">other</td>"));

    // A name that matches no advertiser gives zero cash and zero spent, and is shown escaped in
    // the note.
    auto nobody = page.Post("kivo09.cgi", {{"Op", "VIEW_ADVERTISER_STATS"}, {"ADVERTISER", "Nobody'<"}}).Body;
    EXPECT_TRUE(Contains(nobody, "Cash: <b>$ 0</b>"));
    EXPECT_TRUE(Contains(nobody, "Total spent: <b>$ 0.00</b>"));
    EXPECT_TRUE(Contains(nobody, "There is no purchase yet."));
    EXPECT_TRUE(Contains(nobody, "There is no PTC campaign associated to Nobody&#39;&lt;."));
}

TEST(AdvertiserRecords, HostileValuesStoredAsTextAndShownEscaped) {
    Accounts_Console page;
    // The signup-info row names an extra field. The form field of the same name is stored in the
    // column added below.
    page.Execute("INSERT INTO KIVO_Advertiser_Signup_Info (Name) VALUES ('Web Site')");
    page.Execute("ALTER TABLE KIVO_Advertisers ADD `Web Site` VARCHAR(64) NOT NULL DEFAULT ''");
    // Quotes, a comment mark, tags and a backslash: every value must be stored byte for byte, and
    // Cash must stay at 0.
    std::string hostile = "<b>x', Cash=1000 -- \\";
    auto body = page.Post("kivo09.cgi", Add_Form(hostile, {{"EMAIL", hostile}, {"PASSWORD", hostile},
                                                           {"ADVERTISER_TYPE", hostile}, {"NOTES", hostile},
                                                           {"Web Site", hostile}}))
                    .Body;
    EXPECT_FALSE(Contains(body, "color:red")) << body;
    EXPECT_EQ(page.Query("SELECT Business_Name, E_Mail, Password, Advertiser_Type, Notes, `Web Site`, Cash FROM "
                         "KIVO_Advertisers")[0],
              (std::vector<std::string>{hostile, hostile, hostile, hostile, hostile, hostile, "0.00000000"}));
    // <, > and the quote become entities, and the backslash is kept.
    std::string escaped = "&lt;b&gt;x&#39;, Cash=1000 -- \\";
    // The list, the edit form, the statistics, the credit form and a search each show the name
    // either escaped or URL-encoded in a link.
    for (const Form& request : std::vector<Form>{{},
                                                 {{"Op", Edit_Op}, {"ADVERTISER", hostile}},
                                                 {{"Op", "VIEW_ADVERTISER_STATS"}, {"ADVERTISER", hostile}},
                                                 {{"Op", "CREDIT_ADVERTISER"}, {"ADVERTISER", hostile}},
                                                 {{"Op", "SEARCH_FOR_ADVERTISERS"}, {"SEARCH_FOR_ADVERTISERS", "YES"}}}) {
        auto shown = page.Post("kivo09.cgi", request).Body;
        EXPECT_FALSE(Contains(shown, "<b>x")) << Encode(request);
        EXPECT_TRUE(Contains(shown, escaped) || Contains(shown, "%3Cb%3Ex%27")) << Encode(request);
    }
    auto form = page.Post("kivo09.cgi", {{"Op", Edit_Op}, {"ADVERTISER", hostile}}).Body;
    // The extra field is shown in a textarea and the name in an input of at most 32 characters,
    // both escaped.
    EXPECT_TRUE(Contains(form, "name=\"Web Site\" rows=2 cols=32>" + escaped + "</textarea>"));
    EXPECT_TRUE(Contains(form, "name=\"BUSINESS_NAME\" size=16 maxlength=32 value=\"" + escaped + "\""));
}

// Both pages send the browser to the login step when the pair is refused.
TEST(AccountsPages, TheDoorIsCheckedOnBothPages) {
    Accounts_Console page;
    for (const char* program : {"kivo08.cgi", "kivo09.cgi"}) {
        // The pair is sent with the third argument empty.
        EXPECT_TRUE(Is_Redirect(page.Site.Post(program, With_Pair(page.Pair), ""), "kivo00.cgi?STEP=1")) << program;
        // A CP with a 0 appended does not match.
        EXPECT_TRUE(Is_Redirect(page.Site.Post(program, With_Pair({page.Pair.CP + "0", page.Pair.VC})), "kivo00.cgi?STEP=1"))
            << program;
        // A CP sent without its VC is refused.
        EXPECT_TRUE(Is_Redirect(page.Site.Post(program, {{"CP", page.Pair.CP}}), "kivo00.cgi?STEP=1")) << program;
        // A refused request changes nothing.
        EXPECT_TRUE(Is_Redirect(page.Site.Post(program, {{"DEL_USER", "YES"}, {"USER", "x"}}), "kivo00.cgi?STEP=1"));
    }
}
