// The sign-up options page: its dispatch, the message of an action in its own section, the
// sign-up settings and the tests of typed numbers, run as the web server runs the page.
#include <gtest/gtest.h>

#include "signup_page.h"

using namespace kivo_test;

namespace {

// This is the exact refusal text the page shows in red. The anti-cheat case expects the same
// sentence starting with a lowercase letter, so that case spells it out instead of using this
// constant.
const std::string Invalid = "You have entered a invalid value.";

// Levels 1 and 2 at 5 and 3 percent, the membership types Gold and Bronze, the advertising
// types Silver and Plain, a field of each family and an entry in every blocking list.
void Fill_Page(const Signup_Page& page) {
    // The levels must exist before their percentages can be stored. Level 1 is set to 5 and level
    // 2 to 3; the later downline case overwrites level 1 with 7 and expects "7,3".
    page.Post("ADD_DOWNLINE_LEVELS", {{"LEVELS_TO_ADD", "2"}});
    page.Post("STORE_DOWNLINE_SETTINGS", {{"LEVEL_1_COMISSION", "5"}, {"LEVEL_2_COMISSION", "3"}});
    // Two types of each kind let the delete cases remove one and leave a count of 1. They also let
    // the add cases post an existing name, Gold or Silver, that must be refused with the count
    // unchanged at 2.
    for (const char* type : {"Gold", "Bronze"}) page.Post("ADD_MEMBERSHIP_TYPE", {{"MEMBERSHIP_TYPE_TO_ADD", type}});
    for (const char* type : {"Silver", "Plain"}) page.Post("ADD_ADVERTISING_TYPE", {{"ADVERTISING_TYPE_TO_ADD", type}});
    // Age and Site are the fields whose types the store cases try to change later. Each info list
    // holds one added entry, and the "Cash" add cases expect that count to stay at 1.
    page.Post("ADD_MEMBER_SIGNUP_INFO", {{"MEMBER_SIGNUP_INFO_TO_ADD", "Age"}});
    page.Post("ADD_ADVERTISER_SIGNUP_INFO", {{"ADVERTISER_SIGNUP_INFO_TO_ADD", "Site"}});
    page.Post("ADD_BLOCKED_COUNTRY", {{"BLOCKED_COUNTRY_TO_ADD", "Freeland"}});
    page.Post("ADD_BLOCKED_DOMAIN", {{"BLOCKED_DOMAIN_TO_ADD", "evil"}});
    // The entry is a pattern with an escaped dot. The remove case must post the same text,
    // "^10\\.", to delete it, which leaves the count at 0.
    page.Post("ADD_BLOCKED_IP", {{"BLOCKED_IP_TO_ADD", "^10\\."}});
    page.Post("ADD_BLOCKED_BROWSER", {{"BLOCKED_BROWSER_TO_ADD", "BadBot"}});
}

}  // namespace

TEST(SignupOptions, TheMenuOpensThePageWithEverySectionInOrderAndNoMessage) {
    Signup_Page page;
    // A GET with only CP and VC and no Op draws the page without running any action.
    auto response = page.Site.Get("kivo07.cgi", "CP=" + page.Pair.CP + "&VC=" + page.Pair.VC);
    EXPECT_EQ(response.Header("Content-Type"), "text/html");
    EXPECT_TRUE(Contains(response.Body, "<h3 class=\"inlineh\">Signup Config</h3>"));
    // last starts at 0, and each anchor must be found after the previous one. A missing section or
    // one out of order therefore fails, and the ASSERT stops the loop at the first missing one.
    std::size_t last = 0;
    for (const char* anchor : Section_Anchors) {
        std::size_t at = response.Body.find("<a name=\"" + std::string(anchor) + "\"></a>");
        ASSERT_NE(at, std::string::npos) << anchor;
        EXPECT_GT(at, last) << anchor;
        last = at;
    }
    // Message_Of counts red spans. A freshly drawn page must have none, since no action ran.
    EXPECT_EQ(Message_Of(response.Body).Count, 0);
    EXPECT_TRUE(Contains(response.Body, "There is no downline schema yet."));
    EXPECT_TRUE(Contains(response.Body, "There is no membership type added."));
    EXPECT_TRUE(Contains(response.Body, "There is no advertising type added."));
    EXPECT_TRUE(Contains(response.Body, "There is no I.P. added yet."));
    // The session's VC is written into a hidden field so that every form on the page sends it back
    // with its post.
    EXPECT_TRUE(Contains(response.Body, "<input type=hidden name=\"VC\" value=\"" + page.Pair.VC + "\">"));
    EXPECT_TRUE(Contains(response.Body, "value=\"<< Back <<\""));
    // Without the session pair the page is never drawn and nothing is stored.
    auto refused = page.Site.Post("kivo07.cgi", {{"Op", "ADD_BLOCKED_IP"}, {"BLOCKED_IP_TO_ADD", "x"}});
    // Without CP and VC the reply is a redirect to kivo00.cgi with STEP=1 instead of an HTML page.
    EXPECT_TRUE(Is_Redirect(refused, "kivo00.cgi?STEP=1"));
    // The empty table shows that the refusal came before the add was carried out, not after it.
    EXPECT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_Blocked_IPs"), "0");
}

TEST(SignupOptions, EachOpCarriesOutItsActionAndShowsItsMessageInItsOwnSection) {
    Signup_Page page;
    // All cases run in order on one filled page, so each probe counts what Fill_Page and the
    // earlier cases left. Moving a case changes the numbers the later ones expect.
    Fill_Page(page);
    struct Case {
        std::string op;
        Form fields;
        std::string message;  // empty: none
        std::string section;
        // probe is a statement returning a single value, and expected is what that value must be
        // after the post.
        std::string probe, expected;
    } cases[] = {
        {"STORE_SIGNUP_ACTIVATION_SETTINGS",
         {{"SUSPEND_MEMBERS_SIGNUP", "YES"}, {"LIMIT_MEMBERS_NUMBER", "YES"}, {"MAX_MEMBERS_NUMBER", "0"}},
         Invalid, "signup_activation", "SELECT Val FROM KIVO_Signup_Config WHERE Opt='Suspend_Members_Signup'", "0"},
        {"STORE_SIGNUP_BONUS_SETTINGS",
         {{"ENABLE_MEMBERS_SIGNUP_BONUS", "YES"}, {"MEMBERS_SIGNUP_BONUS", "10"},
          {"ENABLE_ADVERTISERS_SIGNUP_BONUS", "YES"}, {"ADVERTISERS_SIGNUP_BONUS", "abc"}},
         Invalid, "signup_bonus", "SELECT IFNULL(Val,'none') FROM KIVO_Signup_Config WHERE Opt='Members_Signup_Bonus'",
         "none"},
        {"STORE_DOWNLINE_SETTINGS", {{"LEVEL_1_COMISSION", "7"}, {"LEVEL_2_COMISSION", "-1"}}, Invalid,
         "members_downline", "SELECT GROUP_CONCAT(Comission ORDER BY Level) FROM KIVO_Members_Downline", "7,3"},
        {"ADD_DOWNLINE_LEVELS", {{"LEVELS_TO_ADD", "x"}}, Invalid, "members_downline",
         "SELECT COUNT(*) FROM KIVO_Members_Downline", "2"},
        {"DELETE_DOWNLINE_LEVELS", {{"LEVELS_TO_DEL", "3"}}, Invalid, "members_downline",
         "SELECT COUNT(*) FROM KIVO_Members_Downline", "2"},
        {"STORE_MEMBERSHIP_TYPES_SETTINGS", {{"Gold_PRICE", "abc"}, {"Gold_MINIMUM_PAYOUT", "20"}}, Invalid,
         "membership_types", "SELECT CAST(Minimum_Payout AS DOUBLE) FROM KIVO_Membership_Types WHERE Name='Gold'",
         "20"},
        {"ADD_MEMBERSHIP_TYPE", {{"MEMBERSHIP_TYPE_TO_ADD", "Gold"}}, "Can't add the membership type Gold",
         "membership_types", "SELECT COUNT(*) FROM KIVO_Membership_Types", "2"},
        {"DELETE_MEMBERSHIP_TYPE", {{"MEMBERSHIP_TYPE_TO_DELETE", "Bronze"}}, "", "",
         "SELECT COUNT(*) FROM KIVO_Membership_Types", "1"},
        {"STORE_ADVERTISING_TYPES_SETTINGS",
         {{"Silver_DISCOUNTING", "150"}, {"Silver_CASH_SPENT", "10"}, {"Silver_EXTRA_COMISSION", "1"}}, Invalid,
         "advertising_types",
         "SELECT CONCAT(CAST(Discounting AS DOUBLE),'/',CAST(Cash_Spent AS DOUBLE)) FROM KIVO_Advertising_Types "
         "WHERE Name='Silver'",
         "0/10"},
        {"ADD_ADVERTISING_TYPE", {{"ADVERTISING_TYPE_TO_ADD", "Silver"}}, "Can't add the type named Silver",
         "advertising_types", "SELECT COUNT(*) FROM KIVO_Advertising_Types", "2"},
        {"DELETE_ADVERTISING_TYPE", {{"ADVERTISING_TYPE_TO_DELETE", "Plain"}}, "", "",
         "SELECT COUNT(*) FROM KIVO_Advertising_Types", "1"},
        {"STORE_MEMBER_SIGNUP_INFO_SETTINGS",
         {{"Age_INFO_TYPE_CHOICE", "1"}, {"Age_INFO_TYPE_ALT", "int; DROP TABLE KIVO_Members"},
          {"Age_REQUIREMENT", "YES"}},
         Invalid, "member_signup_info",
         "SELECT CONCAT(MySQL_Info_Type,'/',Requirement) FROM KIVO_Member_Signup_Info WHERE Name='Age'",
         "varchar(32)/1"},
        {"ADD_MEMBER_SIGNUP_INFO", {{"MEMBER_SIGNUP_INFO_TO_ADD", "Cash"}}, "Can't add the info  Cash",
         "member_signup_info", "SELECT COUNT(*) FROM KIVO_Member_Signup_Info", "1"},
        {"DELETE_MEMBER_SIGNUP_INFO", {{"MEMBER_SIGNUP_INFO_TO_DELETE", "Username"}}, "Can't delete the info Username",
         "member_signup_info",
         "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND "
         "TABLE_NAME='KIVO_Members' AND COLUMN_NAME='Username'",
         "1"},
        {"STORE_ADVERTISER_SIGNUP_INFO_SETTINGS",
         {{"Site_INFO_TYPE_CHOICE", "0"}, {"Site_INFO_TYPE", "longtext"}, {"Site_ALLOW_DOUBLED", "YES"}}, Invalid,
         "advertiser_signup_info",
         "SELECT CONCAT(MySQL_Info_Type,'/',Allow_Doubled) FROM KIVO_Advertiser_Signup_Info WHERE Name='Site'",
         "varchar(32)/1"},
        {"ADD_ADVERTISER_SIGNUP_INFO", {{"ADVERTISER_SIGNUP_INFO_TO_ADD", "Cash"}}, "Can't add the info  Cash",
         "advertiser_signup_info", "SELECT COUNT(*) FROM KIVO_Advertiser_Signup_Info", "1"},
        {"DELETE_ADVERTISER_SIGNUP_INFO", {{"ADVERTISER_SIGNUP_INFO_TO_DELETE", "Business_Name"}},
         "Can't delete the info Business_Name", "advertiser_signup_info",
         "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND "
         "TABLE_NAME='KIVO_Advertisers' AND COLUMN_NAME='Business_Name'",
         "1"},
        {"STORE_ANTICHEATING_SETTINGS",
         {{"WHEN_VERIFY_MEMBER_EMAIL", "2"}, {"ENABLE_SAME_IP_BLOCKING_INTERVAL", "YES"},
          {"SAME_IP_BLOCKING_INTERVAL", "abc"}},
         "you have entered a invalid value.", "anti_cheat",
         "SELECT Val FROM KIVO_Signup_Config WHERE Opt='Verify_Member_EMail'", "2"},
        {"ADD_BLOCKED_COUNTRY", {{"BLOCKED_COUNTRY_TO_ADD", ""}}, "Can't add the country ", "anti_cheat",
         "SELECT COUNT(*) FROM KIVO_Blocked_Countries", "1"},
        {"REMOVE_BLOCKED_COUNTRY", {{"BLOCKED_COUNTRY_TO_REMOVE", "Freeland"}}, "", "",
         "SELECT COUNT(*) FROM KIVO_Blocked_Countries", "0"},
        {"ADD_BLOCKED_DOMAIN", {{"BLOCKED_DOMAIN_TO_ADD", "evil("}}, "Can't add the domain evil(", "anti_cheat",
         "SELECT COUNT(*) FROM KIVO_Blocked_Domains", "1"},
        {"REMOVE_BLOCKED_DOMAIN", {{"BLOCKED_DOMAIN_TO_REMOVE", "evil"}}, "", "",
         "SELECT COUNT(*) FROM KIVO_Blocked_Domains", "0"},
        {"ADD_BLOCKED_IP", {{"BLOCKED_IP_TO_ADD", ".*"}}, "Can't add the I.P. .*", "anti_cheat",
         "SELECT COUNT(*) FROM KIVO_Blocked_IPs", "1"},
        {"REMOVE_BLOCKED_IP", {{"BLOCKED_IP_TO_REMOVE", "^10\\."}}, "", "", "SELECT COUNT(*) FROM KIVO_Blocked_IPs",
         "0"},
        {"ADD_BLOCKED_BROWSER", {{"BLOCKED_BROWSER_TO_ADD", "x*"}}, "Can't add the browser x*", "anti_cheat",
         "SELECT COUNT(*) FROM KIVO_Blocked_Browsers", "1"},
        {"REMOVE_BLOCKED_BROWSER", {{"BLOCKED_BROWSER_TO_REMOVE", "BadBot"}}, "", "",
         "SELECT COUNT(*) FROM KIVO_Blocked_Browsers", "0"},
        {"STORE_AFTER_SIGNUP_SETTINGS", {{"SEND_WELCOME_MAIL_TO_MEMBER", "YES"}, {"INFORM_ABOUT_NEW_ADVERTISER", "YES"}},
         "", "",
         "SELECT GROUP_CONCAT(Val ORDER BY FIELD(Opt,'Send_Welcome_Mail_To_Member','Send_Welcome_Mail_To_Advertiser',"
         "'Inform_About_New_Member','Inform_About_New_Advertiser')) FROM KIVO_Signup_Config WHERE Opt IN "
         "('Send_Welcome_Mail_To_Member','Send_Welcome_Mail_To_Advertiser','Inform_About_New_Member',"
         "'Inform_About_New_Advertiser')",
         "1,0,0,1"},
        // An Op in another case, or none the page knows: no action, no message.
        {"add_blocked_country", {{"BLOCKED_COUNTRY_TO_ADD", "Zland"}}, "", "",
         "SELECT COUNT(*) FROM KIVO_Blocked_Countries", "0"},
        {"ADD_BLOCKED_COUNTRIES", {{"BLOCKED_COUNTRY_TO_ADD", "Zland"}}, "", "",
         "SELECT COUNT(*) FROM KIVO_Blocked_Countries", "0"},
    };
    // Forms differ on a partial refusal. The downline form stores level 1's valid 7 while refusing
    // level 2's -1, which reads as "7,3", and the anti-cheat form still stores the e-mail code 2.
    // The activation form with a zero maximum stores nothing, so the suspension stays "0". The
    // last two rows post an Op in lowercase or misspelled, and both expect no message and no new
    // country.
    for (const auto& c : cases) {
        // Several cases share the same message, so the Op is named in every failure.
        SCOPED_TRACE(c.op);
        auto response = page.Post(c.op, c.fields);
        // When the reply is not an HTML page, the other checks of this case are skipped and the
        // first 500 bytes of the raw reply are printed.
        ASSERT_EQ(response.Header("Content-Type"), "text/html") << response.Raw.substr(0, 500);
        Shown_Message shown = Message_Of(response.Body);
        // Exactly one red span is allowed when a message is expected. A page showing two messages
        // fails even if the last one has the right text.
        EXPECT_EQ(shown.Count, c.message.empty() ? 0 : 1);
        // Message_Of keeps the text of the last red span and leaves Text empty when there is none,
        // which is what the empty message of the silent cases expects.
        EXPECT_EQ(shown.Text, c.message);
        // Section names the section whose fieldset holds the red span. It stays "" when none does,
        // as in the delete and remove cases.
        EXPECT_EQ(shown.Section, c.section);
        // The database is read after the reply, so the value checked is the one the action left
        // stored.
        EXPECT_EQ(page.Value(c.probe), c.expected);
        // The page is always drawn whole, after the action.
        EXPECT_TRUE(Contains(response.Body, "value=\"<< Back <<\""));
    }
}

TEST(SignupOptions, SettingsAreStoredAndShownAsTheBoxesAndSelectsSay) {
    Signup_Page page;
    // A refused maximum stores nothing of the form, not even the suspension boxes.
    auto refused = page.Post("STORE_SIGNUP_ACTIVATION_SETTINGS",
                             {{"SUSPEND_ADVERTISERS_SIGNUP", "YES"}, {"LIMIT_MEMBERS_NUMBER", "YES"},
                              {"MAX_MEMBERS_NUMBER", "x"}, {"LIMIT_ADVERTISERS_NUMBER", "YES"},
                              {"MAX_ADVERTISERS_NUMBER", "-5"}});
    // Both maximums are bad here, "x" and "-5", and still exactly one message is expected.
    EXPECT_EQ(Message_Of(refused.Body).Count, 1);
    // The advertisers' suspension box was ticked in the refused post, yet the setting keeps its
    // initial "0".
    EXPECT_EQ(page.Setting("Suspend_Advertisers_Signup"), "0");

    // An unticked box drops what was typed: the limit is off, the flags are stored.
    auto stored = page.Post("STORE_SIGNUP_ACTIVATION_SETTINGS",
                            {{"SUSPEND_ADVERTISERS_SIGNUP", "YES"}, {"MAX_MEMBERS_NUMBER", "letters"},
                             {"LIMIT_ADVERTISERS_NUMBER", "YES"}, {"MAX_ADVERTISERS_NUMBER", "500"}});
    // LIMIT_MEMBERS_NUMBER is not posted, so the letters typed into MAX_MEMBERS_NUMBER draw no
    // refusal.
    EXPECT_EQ(Message_Of(stored.Body).Count, 0);
    EXPECT_EQ(page.Setting("Suspend_Members_Signup"), "0");
    EXPECT_EQ(page.Setting("Suspend_Advertisers_Signup"), "1");
    // With its box unticked, the members' limit reads back as "NULL", not as what was typed.
    EXPECT_EQ(page.Setting("Max_Members_Signup"), "NULL");
    EXPECT_EQ(page.Setting("Max_Advertisers_Signup"), "500");
    // The checks below are made on this section's text only, so they cannot match the same markup
    // in another section.
    std::string activation = Section(stored.Body, "signup_activation");
    // The box is checked because the stored limit is on, and the stored 500 is written back into
    // the text field.
    EXPECT_TRUE(Contains(activation, "name=\"LIMIT_ADVERTISERS_NUMBER\" value=\"YES\" checked > Limit signup to "
                                     "<input class=\"text\" type=text name=\"MAX_ADVERTISERS_NUMBER\" value=\"500\" "
                                     "size=9 maxlength=10> advertisers."));
    // The members' limit is off, so its box has no checked attribute and its field is empty.
    EXPECT_TRUE(Contains(activation, "name=\"LIMIT_MEMBERS_NUMBER\" value=\"YES\"> Limit signup to "
                                     "<input class=\"text\" type=text name=\"MAX_MEMBERS_NUMBER\" value=\"\""));
    EXPECT_TRUE(Contains(activation, "name=\"SUSPEND_ADVERTISERS_SIGNUP\" value=\"YES\" checked > Suspend"));

    // The bonus type only while the bonus is on, and only one of its codes.
    struct Bonus {
        Form fields;
        // bonus and kind are what Members_Signup_Bonus and Members_Signup_Bonus_Type must read
        // after the row is posted.
        const char* bonus;
        const char* kind;
    } bonuses[] = {
        {{{"ENABLE_MEMBERS_SIGNUP_BONUS", "YES"}, {"MEMBERS_SIGNUP_BONUS", " 25"}, {"MEMBERS_SIGNUP_BONUS_TYPE", "1"}},
         "25", "1"},
        {{{"ENABLE_MEMBERS_SIGNUP_BONUS", "YES"}, {"MEMBERS_SIGNUP_BONUS", "30"},
          {"MEMBERS_SIGNUP_BONUS_TYPE", "1 OR 1=1"}},
         "30", "1"},
        {{{"ENABLE_MEMBERS_SIGNUP_BONUS", "YES"}, {"MEMBERS_SIGNUP_BONUS", "30"}, {"MEMBERS_SIGNUP_BONUS_TYPE", ""}},
         "30", "1"},
        {{{"MEMBERS_SIGNUP_BONUS", "40"}, {"MEMBERS_SIGNUP_BONUS_TYPE", "0"}}, "NULL", "1"},
    };
    // The rows run in order on one page, and each row leaves its values for the next. A type of "1
    // OR 1=1" or "" keeps the "1" stored by the first row, with no message. With the enable box
    // unticked, the bonus reads "NULL" and the posted type "0" is not stored.
    for (const auto& b : bonuses) {
        auto response = page.Post("STORE_SIGNUP_BONUS_SETTINGS", b.fields);
        EXPECT_EQ(Message_Of(response.Body).Count, 0);
        EXPECT_EQ(page.Setting("Members_Signup_Bonus"), b.bonus);
        EXPECT_EQ(page.Setting("Members_Signup_Bonus_Type"), b.kind);
    }
    // An empty Op runs no action, so the page drawn shows only what is stored.
    auto bonus = Section(page.Post("").Body, "signup_bonus");
    // The last row turned the bonus off, so its box is unticked and its amount empty.
    EXPECT_TRUE(Contains(bonus, "name=\"ENABLE_MEMBERS_SIGNUP_BONUS\" value=\"YES\"> <input class=\"text\" type=text "
                                "name=\"MEMBERS_SIGNUP_BONUS\" value=\"\""));
    // The type 1 kept through all rows is drawn as the selected option "points".
    EXPECT_TRUE(Contains(bonus, "<option value=\"1\" selected >points</option>"));

    // The e-mail check takes only its three codes; the interval its number or NULL.
    struct Anticheat {
        Form fields;
        const char* moment;
        const char* interval;
        // message tells whether the row must draw one refusal.
        bool message;
    } anticheats[] = {
        {{{"WHEN_VERIFY_MEMBER_EMAIL", "1"}, {"ENABLE_SAME_IP_BLOCKING_INTERVAL", "YES"},
          {"SAME_IP_BLOCKING_INTERVAL", "3600"}},
         "1", "3600", false},
        {{{"WHEN_VERIFY_MEMBER_EMAIL", "3"}, {"ENABLE_SAME_IP_BLOCKING_INTERVAL", "YES"},
          {"SAME_IP_BLOCKING_INTERVAL", "0"}},
         "1", "3600", true},
        {{{"WHEN_VERIFY_MEMBER_EMAIL", "0"}, {"SAME_IP_BLOCKING_INTERVAL", "77"}}, "0", "NULL", false},
        {{{"WHEN_VERIFY_MEMBER_EMAIL", "1'"}}, "0", "NULL", false},
    };
    // Rows again build on each other. Code 3 with an interval of 0 is refused whole, keeping the
    // first row's "1" and "3600". "1'" is not a code, so the "0" stored by the row before stays,
    // with no message, and the unposted enable box keeps the interval at NULL.
    for (const auto& a : anticheats) {
        auto response = page.Post("STORE_ANTICHEATING_SETTINGS", a.fields);
        EXPECT_EQ(Message_Of(response.Body).Count, a.message ? 1 : 0);
        EXPECT_EQ(page.Setting("Verify_Member_EMail"), a.moment);
        EXPECT_EQ(page.Setting("Same_IP_Blocking_Interval"), a.interval);
    }
    // The code is set in the database directly, so the select is checked against stored state and
    // not against a post.
    page.Execute("UPDATE KIVO_Signup_Config SET Val='1' WHERE Opt='Verify_Member_EMail'");
    // Stored code 1 is drawn as the selected option "after signup".
    EXPECT_TRUE(Contains(Section(page.Post("").Body, "anti_cheat"), "<option value=\"1\" selected >after signup</option>"));
}

namespace {

struct Number_Case {
    std::string typed;
    const char* stored;  // nullptr: refused, the stored value kept
};

// Posts each typed value to one field of a form and checks what the database then holds.
void Check_Number_Rule(const Signup_Page& page, const std::string& op, const std::string& field, Form others,
                       const std::string& reset, const std::string& probe, const char* kept,
                       const std::vector<Number_Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(field + " [" + c.typed + "]");
        // The reset stores a known value before each case, so a refusal shows as that kept value
        // and not as what the previous case stored.
        page.Execute(reset);
        // others is copied for each case, so the value under test is added to a fresh form every
        // time.
        Form fields = others;
        // The field under test is appended last. Callers leave it out of others so that it is
        // posted only once.
        fields.push_back({field, c.typed});
        auto response = page.Post(op, fields);
        // An accepted value must draw no message, and a refused one exactly one.
        EXPECT_EQ(Message_Of(response.Body).Count, c.stored ? 0 : 1);
        // On refusal the probe must still read kept, which is the reset value as the column
        // returns it, such as "9.0000" for a four-decimal column.
        EXPECT_EQ(page.Value(probe), c.stored ? c.stored : kept);
    }
}

}  // namespace

TEST(SignupOptions, EachNumberRuleRefusesWhatItsTestDoesNotRead) {
    Signup_Page page;
    // One level, one membership type and one advertising type mean that each probe without a WHERE
    // reads a single row.
    page.Post("ADD_DOWNLINE_LEVELS", {{"LEVELS_TO_ADD", "1"}});
    page.Post("ADD_MEMBERSHIP_TYPE", {{"MEMBERSHIP_TYPE_TO_ADD", "Gold"}});
    page.Post("ADD_ADVERTISING_TYPE", {{"ADVERTISING_TYPE_TO_ADD", "Silver"}});

    // Limits, bonuses and the interval: whole numbers from 1 within the signed 32-bit range,
    // stored as the number read.
    Check_Number_Rule(page, "STORE_SIGNUP_ACTIVATION_SETTINGS", "MAX_MEMBERS_NUMBER", {{"LIMIT_MEMBERS_NUMBER", "YES"}},
                      "UPDATE KIVO_Signup_Config SET Val='9' WHERE Opt='Max_Members_Signup'",
                      "SELECT Val FROM KIVO_Signup_Config WHERE Opt='Max_Members_Signup'", "9",
                      {{"0", nullptr}, {"-1", nullptr}, {"abc", nullptr}, {"", nullptr}, {" 25", "25"},
                       {"2.5", nullptr}, {"1e1", nullptr}, {"2147483648", nullptr}, {"2147483647", "2147483647"},
                       {"101", "101"}, {"+7", "7"}});

    // A level's percentage for the type "default": a decimal number above 0, blanks or tabs
    // before it and an exponent allowed, stored as the decimal it names.
    Check_Number_Rule(page, "STORE_DOWNLINE_SETTINGS", "LEVEL_1_COMISSION", {},
                      "UPDATE KIVO_Members_Downline SET Comission=9", "SELECT Comission FROM KIVO_Members_Downline",
                      "9",
                      {{"0", nullptr}, {"-1", nullptr}, {"abc", nullptr}, {"", nullptr}, {" 25", "25"},
                       {"2.5", "2.5"}, {" 2.5", "2.5"}, {"\t2.5", "2.5"}, {"1e1", "10"}, {"2.5E-1", "0.25"},
                       {"0e5", nullptr}, {"1e", nullptr}, {"e1", nullptr}, {"1e1 ", nullptr}, {"1e1.5", nullptr},
                       {"2147483648", "2147483648"}, {"101", "101"}});

    // A membership type's numbers: decimal numbers of 0 or more.
    Form gold = {{"Gold_EXTRA_COMISSION_FOR_MEMBERS", "1"}, {"Gold_EXTRA_COMISSION_FOR_ADVERTISERS", "1"},
                 {"Gold_MINIMUM_PAYOUT", "1"}, {"Gold_FREE_REFERRALS_PRIORITY", "1"}};
    // Each form posts every other Gold field. gold_price lacks only Gold_PRICE, and gold_level
    // lacks only Gold_LEVEL_1_COMISSION, so both can be the field under test.
    Form gold_price = gold, gold_level = gold;
    gold_price.push_back({"Gold_LEVEL_1_COMISSION", "1"});
    gold_level.push_back({"Gold_PRICE", "1"});
    // Unlike the limits and the default type's percentage, a price of 0 is accepted. A fifth
    // decimal is refused rather than rounded, and eleven integer digits are refused, so only
    // numbers the column can hold are stored.
    Check_Number_Rule(page, "STORE_MEMBERSHIP_TYPES_SETTINGS", "Gold_PRICE", gold_price,
                      "UPDATE KIVO_Membership_Types SET Price=9",
                      "SELECT Price FROM KIVO_Membership_Types", "9.0000",
                      {{"0", "0.0000"}, {"-1", nullptr}, {"abc", nullptr}, {"", nullptr}, {" 25", "25.0000"},
                       {"2.5", "2.5000"}, {"1e1", "10.0000"}, {"2147483648", "2147483648.0000"}, {"101", "101.0000"},
                       // The price column's digits: the largest price, a unit of its last decimal more, a decimal more.
                       {"9999999999.9999", "9999999999.9999"}, {"10000000000", nullptr}, {"0.00001", nullptr},
                       // The same with an exponent: the decimal it names is checked.
                       {"9.9999999999999e9", "9999999999.9999"}, {"1e10", nullptr}, {"1e-4", "0.0001"},
                       {"1e-5", nullptr}, {"-1e0", nullptr}});
    // A type's level percentage accepts 0, which the default type's percentage refuses, and it is
    // stored without trailing decimals.
    Check_Number_Rule(page, "STORE_MEMBERSHIP_TYPES_SETTINGS", "Gold_LEVEL_1_COMISSION", gold_level,
                      "UPDATE KIVO_Members_Downline SET Gold_Comission=9",
                      "SELECT Gold_Comission FROM KIVO_Members_Downline", "9",
                      {{"0", "0"}, {"-1", nullptr}, {"abc", nullptr}, {"", nullptr}, {" 25", "25"}, {"2.5", "2.5"},
                       {"1e1", "10"}, {"\t5E-1", "0.5"}, {"101", "101"}});
    // The weight of the free-referrer draw: a whole number of 0 or more, in any of those forms.
    Form gold_weight = gold_price;
    // gold_weight is every Gold field but the weight: gold_price plus the price, with the weight
    // removed by the next line.
    gold_weight.push_back({"Gold_PRICE", "1"});
    std::erase_if(gold_weight, [](const auto& posted) { return posted.first == "Gold_FREE_REFERRALS_PRIORITY"; });
    // A weight written with an exponent passes when the number it names is whole, as "2.5e1" gives
    // 25. 2147483648 is refused because it is beyond the signed 32-bit range.
    Check_Number_Rule(page, "STORE_MEMBERSHIP_TYPES_SETTINGS", "Gold_FREE_REFERRALS_PRIORITY", gold_weight,
                      "UPDATE KIVO_Membership_Types SET Free_Referrals_Priority=9",
                      "SELECT Free_Referrals_Priority FROM KIVO_Membership_Types", "9",
                      {{"0", "0"}, {"-1", nullptr}, {" 3", "3"}, {"1e1", "10"}, {"2.5", nullptr}, {"2.5e1", "25"},
                       {"2147483648", nullptr}});

    // The bonuses, the minimum payout, the cash spent and the advertisers' bonus as the types'
    // column keeps them: the largest, a unit of its last decimal more, a decimal more.
    const std::vector<Number_Case> type_amounts = {
        {"9999999999.9999", "9999999999.9999"}, {"10000000000.0000", nullptr}, {"12.34565", nullptr},
        {"1e2", "100.0000"}, {" \t1E+2", "100.0000"}, {"1e-9", nullptr}, {"1e10", nullptr}};
    // gold_all is every Gold field with a value of 1. The loop below removes from it whichever
    // field is under test.
    Form gold_all = gold_price;
    gold_all.push_back({"Gold_PRICE", "1"});
    struct Type_Amount {
        const char* op;
        std::string field, table, column;
        // others holds the fields posted with the one under test, which must include every other
        // field of the same type.
        Form others;
    } amounts[] = {
        {"STORE_MEMBERSHIP_TYPES_SETTINGS", "Gold_EXTRA_COMISSION_FOR_MEMBERS", "KIVO_Membership_Types",
         "Extra_Comission_for_Members", gold_all},
        {"STORE_MEMBERSHIP_TYPES_SETTINGS", "Gold_EXTRA_COMISSION_FOR_ADVERTISERS", "KIVO_Membership_Types",
         "Extra_Comission_for_Advertisers", gold_all},
        {"STORE_MEMBERSHIP_TYPES_SETTINGS", "Gold_MINIMUM_PAYOUT", "KIVO_Membership_Types", "Minimum_Payout", gold_all},
        {"STORE_ADVERTISING_TYPES_SETTINGS", "Silver_CASH_SPENT", "KIVO_Advertising_Types", "Cash_Spent",
         {{"Silver_DISCOUNTING", "1"}, {"Silver_EXTRA_COMISSION", "1"}}},
        {"STORE_ADVERTISING_TYPES_SETTINGS", "Silver_EXTRA_COMISSION", "KIVO_Advertising_Types", "Extra_Comission",
         {{"Silver_DISCOUNTING", "1"}, {"Silver_CASH_SPENT", "1"}}},
    };
    // The loop takes each row by reference because it edits its others in place before the check.
    for (auto& a : amounts) {
        // The field itself is posted once, with the value under test.
        std::erase_if(a.others, [&](const auto& posted) { return posted.first == a.field; });
        // The reset and probe statements are built from the table and column names. Each table
        // holds one row, so no WHERE is needed.
        Check_Number_Rule(page, a.op, a.field, a.others, "UPDATE " + a.table + " SET " + a.column + "=9",
                          "SELECT " + a.column + " FROM " + a.table, "9.0000", type_amounts);
    }

    // A discount: a percentage from 0 to 100.
    Check_Number_Rule(page, "STORE_ADVERTISING_TYPES_SETTINGS", "Silver_DISCOUNTING",
                      {{"Silver_CASH_SPENT", "1"}, {"Silver_EXTRA_COMISSION", "1"}},
                      "UPDATE KIVO_Advertising_Types SET Discounting=9",
                      "SELECT Discounting FROM KIVO_Advertising_Types", "9.0000",
                      {{"0", "0.0000"}, {"-1", nullptr}, {"abc", nullptr}, {"", nullptr}, {" 25", "25.0000"},
                       {"2.5", "2.5000"}, {"1e1", "10.0000"}, {"2147483648", nullptr}, {"101", nullptr}, {"150", nullptr},
                       {"100", "100.0000"}, {"99.9999", "99.9999"}, {"99.99995", nullptr}, {"1e2", "100.0000"},
                       {"1.01e2", nullptr}});
}

// Advertising type names are stored exactly as typed, including quotes, angle brackets and
// backslashes.
TEST(AdvertisingTypes, NamesAreStoredAsTypedWithinTheirWidthAndShownEscaped) {
    Signup_Page page;
    struct Case {
        std::string name;
        bool added;
    } cases[] = {
        {"O'Brien", true}, {"<i>\"x\"&", true}, {"back\\slash", true}, {std::string(16, 's'), true},
        {std::string(17, 's'), false}, {"O'Brien", false},
    };
    // The rows run in order, so the second "O'Brien" is a duplicate and must be refused. Seventeen
    // characters are over the width of 16.
    for (const auto& c : cases) {
        auto response = page.Post("ADD_ADVERTISING_TYPE", {{"ADVERTISING_TYPE_TO_ADD", c.name}});
        Shown_Message shown = Message_Of(response.Body);
        EXPECT_EQ(shown.Count, c.added ? 0 : 1) << c.name;
        if (!c.added) {
            // A refused name's message is drawn in the advertising_types section.
            EXPECT_EQ(shown.Section, "advertising_types") << c.name;
        }
    }
    // In these SQL literals the quote is doubled and the backslash written twice, so the three
    // names compared are the raw typed text. The sixteen-letter name is the fourth type stored.
    EXPECT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_Advertising_Types WHERE Name IN ('O''Brien','<i>\"x\"&','back\\\\slash')"),
              "3");
    // Each type's numbers are posted under its own name, quotes and all.
    auto stored = page.Post("STORE_ADVERTISING_TYPES_SETTINGS",
                            {{"O'Brien_DISCOUNTING", "15"}, {"O'Brien_CASH_SPENT", "100"}, {"O'Brien_EXTRA_COMISSION", "2"}});
    // The three settings were posted under the raw name with its quote, and they land on the
    // O'Brien row.
    EXPECT_EQ(page.Value("SELECT CONCAT_WS('/',CAST(Discounting AS DOUBLE),CAST(Cash_Spent AS DOUBLE),"
                         "CAST(Extra_Comission AS DOUBLE)) FROM KIVO_Advertising_Types WHERE Name='O''Brien'"),
              "15/100/2");
    std::string section = Section(stored.Body, "advertising_types");
    // The name with markup is drawn as entities, so the browser shows it as text.
    EXPECT_TRUE(Contains(section, "&lt;i&gt;&quot;x&quot;&amp;"));
    // The quote in the field's name attribute is written as &#39;, and the stored discount is
    // shown with four decimals.
    EXPECT_TRUE(Contains(section, "name=\"O&#39;Brien_DISCOUNTING\" value=\"15.0000\""));
    // No raw <i> tag may appear anywhere in the section.
    EXPECT_FALSE(Contains(section, "<i>"));
    auto deleted = page.Post("DELETE_ADVERTISING_TYPE", {{"ADVERTISING_TYPE_TO_DELETE", "O'Brien"}});
    EXPECT_EQ(Message_Of(deleted.Body).Count, 0);
    // Four types were added and one deleted, so three remain.
    EXPECT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_Advertising_Types"), "3");
}
