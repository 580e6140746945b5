// The members page's main view, its list counts, its search and its confirmation page.
#include <gtest/gtest.h>

#include "accounts_fixture.h"

using namespace kivo_test;

namespace {

// Adds m1 to m12 in that order, so m12 is the newest by Number.
void Add_Twelve(const Accounts_Console& page) {
    for (int i = 1; i <= 12; ++i) Add_Member(page.Db(), "m" + std::to_string(i));
}

}  // namespace

// A plain count lists that many of the newest members, and an empty count lists 3. A count that is
// not a plain non-negative number lists none. Zero rows bring the empty-row text although twelve
// members exist. The count box echoes what was typed, HTML-escaped, so the last case shows
// &quot;&gt;&lt;b&gt;.
TEST(MembersPage, ListCountsShowTheNewestOrTheEmptyRow) {
    Accounts_Console page;
    Add_Twelve(page);
    struct Case {
        std::string Count;
        int Rows;
        std::string Shown;  // the count box's value
    };
    for (const Case& c : std::vector<Case>{{"", 3, "3"},
                                           {"10", 10, "10"},
                                           {"0", 0, "0"},
                                           {"abc", 0, "abc"},
                                           {"2;DROP TABLE KIVO_Members", 0, "2;DROP TABLE KIVO_Members"},
                                           {"-1", 0, "-1"},
                                           {"\"><b>", 0, "&quot;&gt;&lt;b&gt;"}}) {
        auto body = page.Post("kivo08.cgi", {{"NUM_OF_USERS_TO_SHOW", c.Count}}).Body;
        EXPECT_EQ(Listed_Rows(body), c.Rows) << c.Count;
        // The empty-row text appears exactly when no row is listed.
        EXPECT_EQ(Contains(body, "There is no user yet."), c.Rows == 0) << c.Count;
        EXPECT_TRUE(Contains(body, "name=\"NUM_OF_USERS_TO_SHOW\" size=3 maxlength=3 value=\"" + c.Shown + "\""))
            << c.Count;
    }
    // The newest by Number come first; the hostile count ran nothing.
    auto body = page.Post("kivo08.cgi", {{"NUM_OF_USERS_TO_SHOW", "2"}}).Body;
    // With a count of 2, only m12 and m11 are listed, newest first. Twelve members remaining shows
    // that the DROP TABLE count ran nothing.
    EXPECT_LT(body.find("USER=m12\""), body.find("USER=m11\""));
    EXPECT_FALSE(Contains(body, "USER=m10\""));
    EXPECT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_Members"), "12");
}

// Each action link carries the CP and VC pair, the Op and the name percent-encoded, so a&b c
// becomes a%26b%20c, with &amp; between the parameters. The name's own cell shows it HTML-escaped.
TEST(MembersPage, MainViewLinksCarryThePairAndEncodedNames) {
    Accounts_Console page;
    Add_Member(page.Db(), "a&b c");
    auto body = page.Post("kivo08.cgi", {}).Body;
    EXPECT_TRUE(Contains(body, "<h3 class=\"inlineh\">Users admin</h3>"));
    EXPECT_TRUE(Contains(body, "There is no group of users yet."));
    for (const char* op : {"EDIT_USER_DETAILS", "VIEW_USER_STATS", "CREDIT_USER", "DEL_USER"})
        EXPECT_TRUE(Contains(body, "kivo08.cgi?CP=" + page.Pair.CP + "&amp;VC=" + page.Pair.VC + "&amp;Op=" + op +
                                       "&amp;USER=a%26b%20c\""))
            << op;
    EXPECT_TRUE(Contains(body, "<td class=\"data\">a&amp;b c</td>"));
    EXPECT_TRUE(Contains(body, "name=\"STEP\" value=\"2\""));
    // An Op of another case is no Op: the bare frame.
    auto bare = page.Post("kivo08.cgi", {{"Op", "add_an_user"}}).Body;
    EXPECT_FALSE(Contains(bare, "Users admin"));
    EXPECT_FALSE(Contains(bare, "USERNAME"));
}

// The member's name and stored fields carry markup, including a closing textarea tag. That markup
// must not appear live on the main view or on the pages of its four actions.
TEST(MembersPage, StoredHostileTextIsShownEscaped) {
    Accounts_Console page;
    page.Execute("INSERT INTO KIVO_Member_Signup_Info (Name) VALUES ('City')");
    page.Execute("ALTER TABLE KIVO_Members ADD City VARCHAR(64) NOT NULL DEFAULT '' AFTER Vacation_End");
    Add_Member(page.Db(), "<script>x</script>", "", {},
               "E_Mail='\"><img src=x>', Notes='</textarea><b>n</b>', City='</textarea>&c', Signup_Browser='<i>b'");
    std::string hostile = "%3Cscript%3Ex%3C%2Fscript%3E";
    for (const auto& body : {page.Post("kivo08.cgi", {}).Body,
                             page.Post("kivo08.cgi", {{"Op", "EDIT_USER_DETAILS"}, {"USER", "<script>x</script>"}}).Body,
                             page.Post("kivo08.cgi", {{"Op", "VIEW_USER_STATS"}, {"USER", "<script>x</script>"}}).Body,
                             page.Post("kivo08.cgi", {{"Op", "CREDIT_USER"}, {"USER", "<script>x</script>"}}).Body,
                             page.Post("kivo08.cgi", {{"Op", "DEL_USER"}, {"USER", "<script>x</script>"}}).Body}) {
        EXPECT_FALSE(Contains(body, "<script>x")) << body;
        EXPECT_FALSE(Contains(body, "<img src=x>"));
        EXPECT_FALSE(Contains(body, "</textarea><b>"));
        EXPECT_FALSE(Contains(body, "</textarea>&c"));
        EXPECT_FALSE(Contains(body, "<i>b"));
        // The name must appear as escaped text or percent-encoded inside a link; hostile holds
        // that encoding of <script>x</script>.
        EXPECT_TRUE(Contains(body, "&lt;script&gt;x&lt;/script&gt;") || Contains(body, hostile));
    }
    auto form = page.Post("kivo08.cgi", {{"Op", "EDIT_USER_DETAILS"}, {"USER", "<script>x</script>"}}).Body;
    // The notes are escaped inside their textarea, so they cannot close it. The sign-up browser is
    // escaped in its read-only value.
    EXPECT_TRUE(Contains(form, "&lt;/textarea&gt;&lt;b&gt;n&lt;/b&gt;</textarea>"));
    EXPECT_TRUE(Contains(form, "value=\"&lt;i&gt;b\" readonly"));
}

// Four members are numbered in this order, with ann the referrer of bob and carol. Text criteria
// match part of a value whatever its case: o finds bob and carol, ital finds Italy, ar finds
// Paris. Number and status accept only a plain number. Ticked criteria must all hold, so status 3
// with referrer ann leaves carol, since ann has no referrer.
TEST(MembersPage, SearchCriteriaAloneAndTogether) {
    Accounts_Console page;
    page.Execute("INSERT INTO KIVO_Member_Signup_Info (Name) VALUES ('City')");
    page.Execute("ALTER TABLE KIVO_Members ADD City VARCHAR(64) NOT NULL DEFAULT '' AFTER Vacation_End");
    Add_Member(page.Db(), "ann", "", {}, "Status=3, User_Type='gold', City='Paris', Signup_Time='2024-01-10 10:00:00', Signup_IP='10.0.0.1'");
    Add_Member(page.Db(), "bob", "ann", {}, "Status=1, City='Rome', Signup_Time='2024-02-10 10:00:00', Signup_Country='Italy'");
    Add_Member(page.Db(), "carol", "ann", {}, "Status=3, Password='pw', Signup_Time='2024-03-10 10:00:00'");
    Add_Member(page.Db(), "it's", "", {}, "Status=0, Signup_Time='2024-04-10 10:00:00'");
    struct Case {
        Form Fields;
        std::vector<std::string> Found;  // in Number order
    };
    const std::vector<Case> cases = {
        {{}, {"ann", "bob", "carol", "it's"}},
        {{{"SEARCH_BY_NUMBER", "YES"}, {"NUMBER_TO_SEARCH", "2"}}, {"bob"}},
        {{{"SEARCH_BY_NUMBER", "YES"}, {"NUMBER_TO_SEARCH", "2 OR 1=1"}}, {}},
        {{{"SEARCH_BY_NUMBER", "YES"}, {"NUMBER_TO_SEARCH", ""}}, {}},
        {{{"SEARCH_BY_USERNAME", "YES"}, {"USERNAME_TO_SEARCH", "o"}}, {"bob", "carol"}},
        {{{"SEARCH_BY_USERNAME", "YES"}, {"USERNAME_TO_SEARCH", "'"}}, {"it's"}},
        {{{"SEARCH_BY_USERNAME", "YES"}, {"USERNAME_TO_SEARCH", "x' OR '1'='1"}}, {}},
        {{{"SEARCH_BY_EMAIL", "YES"}, {"EMAIL_TO_SEARCH", "carol@"}}, {"carol"}},
        {{{"SEARCH_BY_PASSWORD", "YES"}, {"PASSWORD_TO_SEARCH", "pw"}}, {"carol"}},
        {{{"SEARCH_BY_USER_TYPE", "YES"}, {"USER_TYPE_TO_SEARCH", "gold"}}, {"ann"}},
        {{{"SEARCH_BY_REFERRER", "YES"}, {"REFERRER_TO_SEARCH", "ann"}}, {"bob", "carol"}},
        {{{"SEARCH_BY_STATUS", "YES"}, {"STATUS_TO_SEARCH", "3"}}, {"ann", "carol"}},
        {{{"SEARCH_BY_STATUS", "YES"}, {"STATUS_TO_SEARCH", "3 OR 1"}}, {}},
        {{{"SEARCH_BY_SIGNUP_TIME", "YES"}, {"SIGNUP_TIME_START_TO_SEARCH", "2024-02-01 00:00:00"},
          {"SIGNUP_TIME_END_TO_SEARCH", "2024-03-31 00:00:00"}},
         {"bob", "carol"}},
        {{{"SEARCH_BY_SIGNUP_IP", "YES"}, {"SIGNUP_IP_TO_SEARCH", "10.0"}}, {"ann"}},
        {{{"SEARCH_BY_SIGNUP_COUNTRY", "YES"}, {"SIGNUP_COUNTRY_TO_SEARCH", "ital"}}, {"bob"}},
        {{{"SEARCH_BY_City", "YES"}, {"City_TO_SEARCH", "ar"}}, {"ann"}},
        {{{"SEARCH_BY_STATUS", "YES"}, {"STATUS_TO_SEARCH", "3"}, {"SEARCH_BY_REFERRER", "YES"}, {"REFERRER_TO_SEARCH", "ann"}},
         {"carol"}},
        // An unticked box ignores its value.
        {{{"SEARCH_BY_STATUS", ""}, {"STATUS_TO_SEARCH", "1"}, {"SEARCH_BY_USERNAME", "YES"}, {"USERNAME_TO_SEARCH", "a"}},
         {"ann", "carol"}},
    };
    for (const Case& c : cases) {
        // Each search posts the Op and its SEARCH_FOR_USERS flag, then the case's fields.
        Form fields = {{"Op", "SEARCH_FOR_USERS"}, {"SEARCH_FOR_USERS", "YES"}};
        fields.insert(fields.end(), c.Fields.begin(), c.Fields.end());
        auto body = page.Post("kivo08.cgi", fields).Body;
        // Rows are counted from the results' anchor on, so a list earlier in the page is not
        // counted.
        std::string results = body.substr(body.find("name=\"search_results\""));
        EXPECT_EQ(Listed_Rows(results), static_cast<int>(c.Found.size())) << Encode(c.Fields);
        std::size_t last = 0;
        for (const std::string& name : c.Found) {
            // The apostrophe of it's is shown as &#39;.
            std::size_t at = results.find("<td class=\"data\">" + std::string(name == "it's" ? "it&#39;s" : name) + "</td>");
            EXPECT_NE(at, std::string::npos) << Encode(c.Fields) << " " << name;
            // Each name found at or after the one before shows that the results come in Number
            // order.
            EXPECT_GE(at, last) << Encode(c.Fields) << " order";
            last = at;
        }
        // The no-result text appears exactly when nothing is expected.
        EXPECT_EQ(Contains(results, "There is no result for your search."), c.Found.empty()) << Encode(c.Fields);
    }
    // The search form offers the sign-up field and the membership types.
    page.Execute("INSERT INTO KIVO_Membership_Types (Name) VALUES ('gold')");
    auto form = page.Post("kivo08.cgi", {{"Op", "SEARCH_FOR_USERS"}}).Body;
    EXPECT_TRUE(Contains(form, "name=\"SEARCH_BY_City\""));
    EXPECT_TRUE(Contains(form, "<option value=\"gold\">gold</option>"));
    EXPECT_FALSE(Contains(form, "There is no result"));
}

// Each Op asks its question on a page whose form posts back to the users or groups anchor, with
// the Op's flag set to YES and a Cancel button. USER and GROUP are both sent each time, and the
// group name g<1 comes back escaped.
TEST(MembersPage, ConfirmationPagesAndCancel) {
    Accounts_Console page;
    Add_Member(page.Db(), "ann");
    struct Case {
        std::string Op, Question, Flag, Action;
    };
    for (const Case& c : std::vector<Case>{
             {"RESET_GROUPS_COUNTER", "<h3> Are you sure you want to reset the counter? </h3>", "RESET_GROUPS_COUNTER", "kivo08.cgi#groups"},
             {"RESET_USERS_COUNTER", "<h3> Are you sure you want to reset the counter? </h3>", "RESET_USERS_COUNTER", "kivo08.cgi#users"},
             {"REFRESH_GROUPS", "<h3> Are you sure you want to refresh the groups? </h3>", "REFRESH_GROUPS", "kivo08.cgi#groups"},
             {"DEL_GROUP", "<h3> Are you sure you want to delete the group <em>g&lt;1</em>? </h3>", "DEL_GROUP", "kivo08.cgi#groups"},
             {"DEL_USER", "<h3> Are you sure you want to delete the user <em>ann</em>? </h3>", "DEL_USER", "kivo08.cgi#users"}}) {
        auto body = page.Post("kivo08.cgi", {{"Op", c.Op}, {"USER", "ann"}, {"GROUP", "g<1"}}).Body;
        EXPECT_TRUE(Contains(body, c.Question)) << c.Op;
        EXPECT_TRUE(Contains(body, "<form action=\"" + c.Action + "\" method=post>")) << c.Op;
        EXPECT_TRUE(Contains(body, "name=\"" + c.Flag + "\" value=\"YES\"")) << c.Op;
        EXPECT_TRUE(Contains(body, "name=\"CANCEL\" value=\"Cancel\"")) << c.Op;
    }
    // Cancel leads back to the main view listing ann and writes nothing.
    std::string before = Checksum_All(page.Db());
    auto cancel = page.Post("kivo08.cgi", {{"CANCEL", "Cancel"}});
    EXPECT_TRUE(Contains(cancel.Body, "USER=ann\""));
    EXPECT_EQ(Checksum_All(page.Db()), before);
}
