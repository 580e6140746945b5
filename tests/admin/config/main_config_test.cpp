/*
 * Tests the main configuration page end to end: each test logs in through Console, posts forms to
 * kivo02.cgi and checks both the KIVO_Default_Config or KIVO_Default_Messages rows and the
 * returned page. Most rule tests go through Run_Rule_Cases, which resets one key to a known value,
 * posts the section's good form with one field changed, and expects either the new value stored
 * and no message, or the old value kept and a red message in the posted section only. The other
 * tests cover unknown store ops, escaping of stored text, missing keys, selected options and the
 * default messages round trip.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kivo/database.h"
#include "kivo/text.h"
#include "main_config_page.h"

using namespace kivo_test;

namespace {

struct Rule_Case {
    // Field is the form field posted, Key the config row checked afterwards (it may differ from
    // the field's own key), Stored the expected value, and Message the expected red line, empty
    // for none.
    std::string Field, Posted, Key, Stored, Message;
};

// Used as Stored, this marks "the key must still hold the value set before the post", whatever old
// value the run chose.
const std::string Old = "old value";
const std::string Invalid_Data = "You have entered a invalid data.";

// Each case posts the section's good form with one field changed, over a known old value of the
// key, and checks the stored row and the message, which only the posted section shows.
void Run_Rule_Cases(const std::string& store_op, const std::vector<Rule_Case>& cases, const std::string& old = Old) {
    // One console and one login serve all the cases of a run, so the cases run in order against
    // the same database.
    Console console;
    Admin_Pair pair = console.Login();
    Section_Form good = Good_Section(store_op);
    for (const Rule_Case& c : cases) {
        SCOPED_TRACE(c.Field + " = [" + c.Posted + "]");
        // Resets the checked key before every case, so a value stored by the previous case cannot
        // make an "unchanged" expectation pass.
        console.Db.Execute("UPDATE KIVO_Default_Config SET Val='" + old + "' WHERE Opt='" + c.Key + "'");
        Section_Form form = good;
        form.Fields = Replace_Field(good.Fields, c.Field, c.Posted);
        auto page = Post_Section(console, pair, form);
        // With old "7200" and Stored Old the expectation is "7200". Any other Stored value is
        // compared as it stands.
        EXPECT_EQ(Setting(console, c.Key), c.Stored == Old ? old : c.Stored);
        EXPECT_EQ(Section_Message(page.Body, good.Anchor), c.Message);
        // The message must appear only under the posted section's anchor. Every other anchor,
        // default_messages included, must show none.
        for (const char* anchor : Section_Anchors) {
            if (anchor == good.Anchor) continue;
            EXPECT_EQ(Section_Message(page.Body, anchor), "") << anchor;
        }
        // Checks that the page comes back as the main config page after the store, not as some
        // other page.
        EXPECT_TRUE(Contains(page.Body, "<h3 class=\"inlineh\">Main Config</h3>"));
    }
}

TEST(MainConfigRules, AdminSessionTimeOutIsAWholeNumberStoredAsTheClockReadsIt) {
    const std::string bad = "You have entered a invalid value.";
    // Runs over an old value of "7200" rather than the default, so it differs from the good form's
    // "3600" and from every accepted case. Leading spaces and a plus sign are accepted and stored
    // in their plain digit form.
    Run_Rule_Cases("EDIT_ADMIN_SETTINGS",
                   {{"ADMIN_SESSION_TIME_OUT", "1800", "Admin_Session_Time_Out", "1800", ""},
                    {"ADMIN_SESSION_TIME_OUT", " 3600", "Admin_Session_Time_Out", "3600", ""},
                    {"ADMIN_SESSION_TIME_OUT", "+30", "Admin_Session_Time_Out", "30", ""},
                    {"ADMIN_SESSION_TIME_OUT", "0", "Admin_Session_Time_Out", Old, bad},
                    {"ADMIN_SESSION_TIME_OUT", "-5", "Admin_Session_Time_Out", Old, bad},
                    {"ADMIN_SESSION_TIME_OUT", "30s", "Admin_Session_Time_Out", Old, bad},
                    {"ADMIN_SESSION_TIME_OUT", "1e3", "Admin_Session_Time_Out", Old, bad},
                    {"ADMIN_SESSION_TIME_OUT", "inf", "Admin_Session_Time_Out", Old, bad},
                    {"ADMIN_SESSION_TIME_OUT", "", "Admin_Session_Time_Out", Old, bad}},
                   "7200");
}

TEST(MainConfigRules, AdministratorInfo) {
    // The three empty-name cases post the same form but check different keys: a blank name keeps
    // the old e-mail, while the title is still stored as the good form's "MS".
    Run_Rule_Cases("EDIT_ADMINISTRATOR_INFO",
                   {{"ADMINISTRATOR_TITLE", "MRS", "Administrator_Title", "MRS", ""},
                    {"ADMINISTRATOR_TITLE", "MR\r\nX", "Administrator_Title", Old, Invalid_Data},
                    {"ADMINISTRATOR_NAME", "Jo", "Administrator_Name", "Jo", ""},
                    {"ADMINISTRATOR_NAME", "", "Administrator_Name", Old, "Administrator name can't be left blank."},
                    {"ADMINISTRATOR_NAME", "", "Administrator_EMail", Old, "Administrator name can't be left blank."},
                    {"ADMINISTRATOR_NAME", "", "Administrator_Title", "MS", "Administrator name can't be left blank."},
                    {"ADMINISTRATOR_EMAIL", "boss@mail.example.org", "Administrator_EMail", "boss@mail.example.org", ""},
                    {"ADMINISTRATOR_EMAIL", "boss@localhost", "Administrator_EMail", Old,
                     "Please, enter a valid administrator e-mail."},
                    {"ADMINISTRATOR_EMAIL", "b@x.y\r\nBcc: z@z.z", "Administrator_EMail", Old,
                     "Please, enter a valid administrator e-mail."}});
}

TEST(MainConfigRules, SiteInfo) {
    Run_Rule_Cases("EDIT_SITE_INFO",
                   {{"SITE_NAME", "New name", "Site_Name", "New name", ""},
                    {"SITE_NAME", "", "Site_Name", Old, Invalid_Data},
                    {"SITE_NAME", "a\nb", "Site_Name", Old, Invalid_Data},
                    {"SITE_URL", "https://secure.example", "Site_URL", "https://secure.example", ""},
                    {"SITE_URL", "ftp://files.example", "Site_URL", Old, Invalid_Data},
                    {"SITE_URL", "http://" + std::string(249, 'a'), "Site_URL", Old, Invalid_Data},
                    {"SITE_EMAIL", "site@example", "Site_EMail", Old, Invalid_Data},
                    {"SITE_REPLY_EMAIL", "help@example.org", "Site_Reply_EMail", "help@example.org", ""},
                    {"SITE_COPYRIGHT_NOTICE", "", "Site_Copyright_Notice", "", ""},
                    {"PHP_TEMP_DIR", "../tmp\n", "PHP_Temp_Dir", Old, Invalid_Data},
                    {"PHP_TEMP_URL", "http://", "PHP_Temp_URL", Old, Invalid_Data},
                    // A failure of one key stores the others all the same.
                    {"SITE_URL", "bad", "Site_Name", "Our Site", Invalid_Data}});
}

TEST(MainConfigRules, Mailer) {
    // For SMTP_NEED_AUTHENTICATION only "1" stores 1, and both "on" and an unticked box store 0.
    // An empty SMTP password keeps the stored one, while an empty username stores "".
    Run_Rule_Cases("EDIT_MAILER_CONFIG",
                   {{"MAX_MAILER_CHILDS", "+4", "Max_Mailer_Childs", "4", ""},
                    {"MAX_MAILER_CHILDS", "0", "Max_Mailer_Childs", Old, Invalid_Data},
                    {"MAX_MAILER_RUNNING_TIME", "12abc", "Max_Mailer_Running_Time", Old, Invalid_Data},
                    {"MAX_SENDING", "-1", "Max_Mails_to_Sent", Old, Invalid_Data},
                    {"MAX_SENDING_INTERVAL", "0", "Max_Mails_to_Sent_Interval", "0", ""},
                    {"SMTP_NEED_AUTHENTICATION", "1", "SMTP_Need_Authentication", "1", ""},
                    {"SMTP_NEED_AUTHENTICATION", "on", "SMTP_Need_Authentication", "0", ""},
                    {"SMTP_NEED_AUTHENTICATION", Absent, "SMTP_Need_Authentication", "0", ""},
                    {"SMTP_SERVER", "mail\r\nRCPT TO:<x@y.z>", "SMTP_Server", Old, Invalid_Data},
                    {"SMTP_USERNAME", "", "SMTP_Username", "", ""},
                    {"SMTP_PASSWORD", "", "SMTP_Password", Old, ""},
                    {"SMTP_PASSWORD", "s3cret 'pw'", "SMTP_Password", "s3cret 'pw'", ""},
                    {"SMTP_PASSWORD", "pw\r\n", "SMTP_Password", Old, Invalid_Data}});
}

TEST(MainConfigRules, LoginSessions) {
    // ADVERTISER_LOGIN_WITH_EMAIL is not in the good form, so Replace_Field appends it.
    Run_Rule_Cases("EDIT_LOGIN_SESSIONS",
                   {{"SESSION_TIMEOUT", " 900", "Session_Time_Out", "900", ""},
                    {"SESSION_TIMEOUT", "", "Session_Time_Out", Old, Invalid_Data},
                    {"SAME_IP_BLOCKING_INTERVAL", "1.5", "Same_IP_Blocking_Interval", Old, Invalid_Data},
                    {"USER_LOGIN_WITH_EMAIL", "1", "User_Login_With_EMail", "1", ""},
                    {"USER_LOGIN_WITH_EMAIL", Absent, "User_Login_With_EMail", "0", ""},
                    {"ADVERTISER_LOGIN_WITH_EMAIL", "1", "Advertiser_Login_With_EMail", "1", ""}});
}

TEST(MainConfigRules, PaymentAmountsAndThePayoutColumn) {
    // The minimum payout takes plain decimals only. PAYOUT_INFO must name a known column, and any
    // other text, empty included, is refused.
    Run_Rule_Cases("EDIT_PAYMENT_OPTIONS",
                   {{"MINIMUM_PAYOUT", "0", "Minimum_Payout", "0", ""},
                    {"MINIMUM_PAYOUT", " 2.5", "Minimum_Payout", "2.5", ""},
                    {"MINIMUM_PAYOUT", "+3", "Minimum_Payout", "3", ""},
                    {"MINIMUM_PAYOUT", "-1", "Minimum_Payout", Old, Invalid_Data},
                    {"MINIMUM_PAYOUT", "1,5", "Minimum_Payout", Old, Invalid_Data},
                    {"MINIMUM_PAYOUT", "1e3", "Minimum_Payout", Old, Invalid_Data},
                    {"MINIMUM_PAYOUT", "inf", "Minimum_Payout", Old, Invalid_Data},
                    {"POINT_VALUE", "0.0005", "Point_Value", "0.0005", ""},
                    {"PAYOUT_INFO", "E_Mail", "Payout_ID_Info", "E_Mail", ""},
                    {"PAYOUT_INFO", "No_Such_Column", "Payout_ID_Info", Old, Invalid_Data},
                    {"PAYOUT_INFO", "E_Mail`; DROP TABLE KIVO_Members; --", "Payout_ID_Info", Old, Invalid_Data},
                    {"PAYOUT_INFO", "", "Payout_ID_Info", Old, Invalid_Data}});
}

TEST(MainConfigRules, UsersActivity) {
    // Unticking DELETE_SUSPENDED_USERS stores 0, as the other checkboxes do.
    Run_Rule_Cases("EDIT_USERS_ACTIVITY",
                   {{"MAX_LOGIN_TIME", "45", "Max_Login_Interval", "45", ""},
                    {"MAX_LOGIN_TIME", "0", "Max_Login_Interval", Old, Invalid_Data},
                    {"MAX_SURFING_TIME", "x", "Max_Surfing_Interval", Old, Invalid_Data},
                    {"DELETE_SUSPENDED_USERS", Absent, "Delete_Suspended_Users", "0", ""},
                    {"DELETE_SUSPENDED_USERS", "1", "Delete_Suspended_Users", "1", ""}});
}

TEST(MainConfigRules, OtherConfig) {
    // Frame sizes and the redistribution percentage are bounded. As the cases show, 100 passes
    // while 0 and 101 are refused.
    Run_Rule_Cases("EDIT_OTHER_CONFIG",
                   {{"FREE_REFERRALS_REDISTRIBUTION", "100", "Free_Referrals_Redistribution", "100", ""},
                    {"FREE_REFERRALS_REDISTRIBUTION", "101", "Free_Referrals_Redistribution", Old, Invalid_Data},
                    {"FREE_REFERRALS_REDISTRIBUTION", "0", "Free_Referrals_Redistribution", Old, Invalid_Data},
                    {"NAVBAR_FRAME_SIZE", "50", "NavBar_Frame_Size", "50", ""},
                    {"TIMER_FRAME_SIZE", "-1", "Timer_Frame_Size", Old, Invalid_Data},
                    {"KIVO_CGI_ALIAS", "http://x/kivo.cgi\r\nSet-Cookie: a=b", "kivo.cgi_Alias", Old, Invalid_Data},
                    {"KIVOCLICK_CGI_ALIAS", "click.cgi", "kivoclick.cgi_Alias", "click.cgi", ""}});
}

// The front controller's address is a web address or a path on the site, the click program's a
// plain file name: every other value gets the red line and the stored one stays.
TEST(MainConfigRules, TheProgramAddresses) {
    // Each pair is a value and a verdict: "" means accepted and stored as posted, "refused" means
    // the old value stays and the red line shows.
    const char* const fronts[][2] = {
        {"https://site.example/cgi-bin/kivo.cgi", ""},
        {"HTTP://Site.Example:8080/kivo.cgi", ""},
        {"/cgi-bin/kivo.cgi", ""},
        {"/", ""},
        {"javascript:alert(1)//", "refused"},
        {"jAvAsCrIpT:alert(1)//", "refused"},
        {"data:text/html,<script>alert(1)</script>", "refused"},
        {"//evil.example/cgi-bin/kivo.cgi", "refused"},
        {"/\\evil.example/cgi-bin/kivo.cgi", "refused"},
        {"/\t/evil.example/cgi-bin/kivo.cgi", "refused"},
        {" /cgi-bin/kivo.cgi", "refused"},
        {"/cgi-bin/kivo.cgi\x7F", "refused"},
        {"cgi-bin/kivo.cgi", "refused"},
        {"kivo.cgi", "refused"},
        {"", "refused"},
    };
    // Only a bare file name of letters, digits, dashes, underscores and dots passes. Paths, query
    // strings, spaces, and "." or ".." are refused.
    const char* const programs[][2] = {
        {"kivoclick.cgi", ""},
        {"Click-2_b.cgi", ""},
        {"%27);alert(1)//", "refused"},
        {"click.cgi?id=x", "refused"},
        {"../kivoaux.cgi", "refused"},
        {"sub/click.cgi", "refused"},
        {"click cgi", "refused"},
        {".", "refused"},
        {"..", "refused"},
        {"", "refused"},
    };
    std::vector<Rule_Case> cases;
    // *refused is the first character of the verdict, which is zero only for "". So {"/", ""}
    // expects "/" stored with no message, and any "refused" pair expects Old and Invalid_Data.
    for (const auto& [value, refused] : fronts)
        cases.push_back({"KIVO_CGI_ALIAS", value, "kivo.cgi_Alias", *refused ? Old : value, *refused ? Invalid_Data : ""});
    for (const auto& [value, refused] : programs)
        cases.push_back({"KIVOCLICK_CGI_ALIAS", value, "kivoclick.cgi_Alias", *refused ? Old : value,
                         *refused ? Invalid_Data : ""});
    // All the cases run under one login, each case resetting its own key first.
    Run_Rule_Cases("EDIT_OTHER_CONFIG", cases);
}

TEST(MainConfigPage, NoKnownStoreOpStoresNothing) {
    Console console;
    Admin_Pair pair = console.Login();
    auto before = console.Db.Query("SELECT Opt,Val FROM KIVO_Default_Config ORDER BY Opt");
    // The cases cover empty, lower case, a trailing space and an unknown name, so a store op must
    // match exactly to take effect.
    for (const char* op : {"", "edit_site_info", "EDIT_SITE_INFO ", "NOTHING"}) {
        SCOPED_TRACE(op);
        Section_Form form = Good_Section("EDIT_SITE_INFO");
        form.Store_Op = op;
        // An empty site name would bring up a red line if the section were stored, so no message
        // plus an unchanged table shows nothing was stored.
        form.Fields = Replace_Field(form.Fields, "SITE_NAME", "");
        auto page = Post_Section(console, pair, form);
        EXPECT_EQ(console.Db.Query("SELECT Opt,Val FROM KIVO_Default_Config ORDER BY Opt"), before);
        for (const char* anchor : Section_Anchors) EXPECT_EQ(Section_Message(page.Body, anchor), "");
        // Checks that the page still shows its "<< Back <<" button.
        EXPECT_TRUE(Contains(page.Body, "value=\"<< Back <<\""));
    }
}

TEST(MainConfigPage, HostileTextsAreStoredExactlyAndShownEscaped) {
    Console console;
    Admin_Pair pair = console.Login();
    // Holds quotes, a backslash, a closing textarea tag, markup, an ampersand and a byte above
    // 0x7F, so both the stored text and the escaped output can be checked byte for byte.
    const std::string hostile = "O'Brien \"q\" \\ </textarea> <b>x</b> & \x99";
    Section_Form site = Good_Section("EDIT_SITE_INFO");
    site.Fields = Replace_Field(site.Fields, "SITE_NAME", hostile);
    site.Fields = Replace_Field(site.Fields, "SITE_COPYRIGHT_NOTICE", hostile);
    site.Fields = Replace_Field(site.Fields, "PHP_TEMP_DIR", hostile);
    auto page = Post_Section(console, pair, site);
    for (const char* key : {"Site_Name", "Site_Copyright_Notice", "PHP_Temp_Dir"}) EXPECT_EQ(Setting(console, key), hostile);
    for (const char* field : {"SITE_NAME", "SITE_COPYRIGHT_NOTICE", "PHP_TEMP_DIR"})
        EXPECT_EQ(Field_Value(page.Body, field), kivo::Html_Escape(hostile)) << field;
    // The raw markup must never reach the page unescaped.
    EXPECT_FALSE(Contains(page.Body, "<b>x</b>"));

    Section_Form other = Good_Section("EDIT_OTHER_CONFIG");
    other.Fields = Replace_Field(other.Fields, "KIVO_CGI_ALIAS", "http://x/kivo.cgi?a='1'&b=\"2\"");
    page = Post_Section(console, pair, other);
    EXPECT_EQ(Setting(console, "kivo.cgi_Alias"), "http://x/kivo.cgi?a='1'&b=\"2\"");
    // Quotes and ampersands in an accepted address are stored as posted and shown escaped, with
    // the single quote as &#39;.
    EXPECT_EQ(Field_Value(page.Body, "KIVO_CGI_ALIAS"), "http://x/kivo.cgi?a=&#39;1&#39;&amp;b=&quot;2&quot;");

    // The page is Windows-1252, so a browser posts the byte 0x99 back as it came.
    EXPECT_TRUE(Contains(page.Headers, "Content-Type: text/html; charset=windows-1252"));
}

TEST(MainConfigPage, AMissingKeyMovesNoOtherValue) {
    Console console;
    Admin_Pair pair = console.Login();
    // Deletes one key in each of three sections, so that a value shifted into the wrong field
    // would show up next to it.
    console.Db.Execute("DELETE FROM KIVO_Default_Config WHERE Opt IN ('PHP_Temp_Dir','Administrator_EMail',"
                       "'Max_Mailer_Childs')");
    // A post with only the admin pair and no STORE_OP just shows the page.
    auto page = console.Post("kivo02.cgi", With_Pair(pair));
    // Each field of a deleted key shows empty, while its neighbours still show their own stored
    // values.
    EXPECT_EQ(Field_Value(page.Body, "PHP_TEMP_DIR"), "");
    EXPECT_EQ(Field_Value(page.Body, "PHP_TEMP_URL"), "http://127.0.0.1:8080/php-temp");
    EXPECT_EQ(Field_Value(page.Body, "SITE_URL"), "http://127.0.0.1:8080");
    EXPECT_EQ(Field_Value(page.Body, "SITE_NAME"), "Kivoforge");
    EXPECT_EQ(Field_Value(page.Body, "ADMINISTRATOR_EMAIL"), "");
    EXPECT_EQ(Field_Value(page.Body, "ADMINISTRATOR_NAME"), "Administrator");
    EXPECT_EQ(Field_Value(page.Body, "MAX_MAILER_CHILDS"), "");
    EXPECT_EQ(Field_Value(page.Body, "MAX_MAILER_RUNNING_TIME"), "120");

    // A store writes each value to its own key and makes no row for the missing one.
    Post_Section(console, pair, Good_Section("EDIT_SITE_INFO"));
    EXPECT_EQ(Setting(console, "Site_URL"), "http://site.example");
    EXPECT_EQ(Setting(console, "Site_Name"), "Our Site");
    EXPECT_EQ(Setting(console, "PHP_Temp_URL"), "http://site.example/php-temp");
    // Storing the site section leaves the deleted key without a row, while its neighbours are
    // written.
    EXPECT_EQ(Setting(console, "PHP_Temp_Dir"), "(no row)");
}

TEST(MainConfigPage, ChoicesAndBoxesShowTheStoredCodes) {
    Console console;
    Admin_Pair pair = console.Login();
    struct Case {
        std::string Key, Value, Expect_In, Expect_Not_In;
    };
    // "DR" matches no option, so no option of the title may be selected. For the checkbox cases
    // the Expect_Not_In text is not expected in the section, so Expect_In carries the check.
    const Case cases[] = {
        {"Administrator_Title", "MS", "<option value=\"MS\" selected> Ms. </option>", " selected> Mr."},
        {"Administrator_Title", "DR", "<option value=\"MR\"> Mr. </option>", " selected>"},
        {"Max_Mails_to_Sent_Interval", "2", "<option value=\"2\" selected> by day </option>", " selected> by hour"},
        {"SMTP_Need_Authentication", "1", "name=\"SMTP_NEED_AUTHENTICATION\" value=\"1\" checked>", "(none)"},
        {"SMTP_Need_Authentication", "", "name=\"SMTP_NEED_AUTHENTICATION\" value=\"1\">", "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Key + "=" + c.Value);
        console.Db.Execute("UPDATE KIVO_Default_Config SET Val='" + c.Value + "' WHERE Opt='" + c.Key + "'");
        auto page = console.Post("kivo02.cgi", With_Pair(pair));
        EXPECT_TRUE(Contains(page.Body, c.Expect_In));
        // Only the section of the changed key is searched for the forbidden text, since other
        // sections hold their own selected options.
        std::string section = Section_Html(page.Body, c.Key == "Administrator_Title" ? "administrator" : "mailer");
        EXPECT_FALSE(Contains(section, c.Expect_Not_In));
    }
}

// Bodies as a browser posts an unchanged text area: every line end as CR LF.
std::string Browser_Line_Ends(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Puts a CR before each LF, so "a\nb" becomes "a\r\nb".
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

TEST(MainConfigPage, DefaultMessagesStoredUnchangedStayAsTheyWere) {
    Console console;
    Admin_Pair pair = console.Login();
    // Starts with a line end and holds both cases of the closing textarea tag, an already escaped
    // entity and high bytes, to check that the text area neither drops the leading line nor ends
    // early.
    const std::string awkward = "\nfirst line starts after a line end\n&amp; </textarea> </TEXTAREA> 'q' \"d\" \\ \x99\xAE";
    console.Db.Execute("UPDATE KIVO_Default_Messages SET Subject='Hi \\'you\\' & \"me\" \\\\', Body='" +
                       kivo::Sql_Escape(awkward) + "' WHERE ID=3");
    auto before = console.Db.Query("SELECT ID,Subject,Body FROM KIVO_Default_Messages ORDER BY ID");
    // Seven message rows are expected, and the form below posts a subject and a body for each of
    // them.
    ASSERT_EQ(before.size(), 7u);

    auto page = console.Post("kivo02.cgi", With_Pair(pair));
    // The text area holds the body escaped; the browser drops the line end right after the tag.
    EXPECT_EQ(Text_Area(page.Body, "MSG_3_BODY"), "\n" + kivo::Html_Escape(awkward));
    EXPECT_EQ(Field_Value(page.Body, "MSG_3_SUBJECT"), kivo::Html_Escape(before[3][1]));

    Form fields = {{"STORE_OP", "EDIT_DEFAULT_MESSAGES"}};
    for (const auto& row : before) {
        fields.emplace_back("MSG_" + row[0] + "_SUBJECT", row[1]);
        // Bodies are posted with CR LF as a browser sends them, so the store must give back
        // exactly the stored text for the table to match.
        fields.emplace_back("MSG_" + row[0] + "_BODY", Browser_Line_Ends(row[2]));
    }
    page = console.Post("kivo02.cgi", With_Pair(pair, fields));
    // The whole table must be unchanged after storing every message as shown.
    EXPECT_EQ(console.Db.Query("SELECT ID,Subject,Body FROM KIVO_Default_Messages ORDER BY ID"), before);

    // Every field empty stores seven empty messages; a subject with a line break keeps its own.
    fields = {{"STORE_OP", "EDIT_DEFAULT_MESSAGES"}, {"MSG_2_SUBJECT", "Hi\r\nBcc: all@example.com"}};
    console.Post("kivo02.cgi", With_Pair(pair, fields));
    auto after = console.Db.Query("SELECT ID,Subject,Body FROM KIVO_Default_Messages ORDER BY ID");
    for (const auto& row : after) {
        // Only message 2's subject is posted, and it holds a line break: it keeps its old subject
        // while every other subject and every body is stored empty.
        EXPECT_EQ(row[1], row[0] == "2" ? before[2][1] : "") << row[0];
        EXPECT_EQ(row[2], "") << row[0];
    }
}

}  // namespace
