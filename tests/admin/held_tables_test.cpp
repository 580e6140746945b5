// Console requests whose tables another connection keeps locked, or that cannot read them: a
// delete answers within the request's bound of waiting and names the cause, a page or a login that
// cannot read what it shows is refused; nothing is changed, the session goes on, and the same
// request goes through once the table is free.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "admin_access.h"
#include "console.h"
#include "kivo/scramble.h"
#include "kivo/waits.h"

using namespace kivo_test;

namespace {

// Sends every case's request (send(case)) at once, each while its table (case.table) stays locked
// by a connection of its own. A lock held well past the bound is let go, so that a request that
// waits longer is seen to.
template <typename Cases, typename Send>
std::vector<Timed_Response> Send_With_Tables_Locked(const Console& site, const Cases& cases, const Send& send) {
    std::vector<std::unique_ptr<Held_Rows>> locks;
    std::vector<std::function<Cgi_Response()>> requests;
    for (const auto& c : cases) {
        locks.push_back(std::make_unique<Held_Rows>(site.Db.Name, std::string("LOCK TABLES ") + c.table + " WRITE"));
        requests.push_back([&send, &c] { return send(c); });
    }
    return Send_While_Held(requests, locks, std::chrono::seconds(kivo::Request_Wait_Seconds + 8));
}

// The pair of the session that the database holds: its code and that code's token.
Admin_Pair Stored_Session(const Console& site) {
    std::string code = site.Db.Value("SELECT Code FROM KIVO_Secure_Login_Code");
    return {kivo::Admin_Token(kivo::Scramble(Admin_Password, 0, 0), code), code};
}

// Logs the console in to the database as a user of its own that has every right on the site's
// tables but the one left out, where it gets only the rights given (a GRANT's list of rights and
// columns, or nothing when empty). Drop_Partial_User ends it; Use_Good_Login goes back. The user is
// named after the test's database: tests side by side on the server each change their own.
std::string Partial_User(const Console& site) { return site.Db.Name + "_partial"; }
void Use_Partial_User(const Console& site, const std::string& left_out, const std::string& rights) {
    const std::string user = Partial_User(site);
    const std::string to = " TO '" + user + "'@'localhost';";
    std::string grants = "CREATE OR REPLACE USER '" + user + "'@'localhost' IDENTIFIED BY '" + Db_Password + "';";
    for (const auto& row : site.Db.Query("SHOW TABLES"))
        if (row[0] != left_out) grants += "GRANT ALL PRIVILEGES ON `" + site.Db.Name + "`.`" + row[0] + "`" + to;
    if (!rights.empty()) grants += "GRANT " + rights + " ON `" + site.Db.Name + "`." + left_out + to;
    Execute("", grants);
    Write_Test_Config(site.Folder + "/kivoaux.cgi", site.Db.Name, "http://127.0.0.1", user);
}
void Drop_Partial_User(const Console& site) { Execute("", "DROP USER IF EXISTS '" + Partial_User(site) + "'@'localhost'"); }

}  // namespace

TEST(Held_Tables, AConsoleDeleteMeetingItsTableLockedAnswersWithinTheBoundNamingTheCause) {
    Console site;
    Admin_Pair pair = site.Login();
    auto post = [&](const std::string& program, const Form& fields) { return site.Post(program, With_Pair(pair, fields)); };
    site.Db.Execute("INSERT INTO KIVO_Members (Username,E_Mail,Status) VALUES ('ann','ann@kivo.test',1);"
                    "INSERT INTO KIVO_PTC_Campaigns (Name) VALUES ('promo')");
    post("kivo10.cgi", {{"STORE_NEW_MAIL_IN_DB", "YES"}, {"STORE_OP", "ADD_A_MAIL"}, {"NAME", "Letter7"}});
    post("kivo08.cgi",
         {{"STORE_NEW_GROUP_IN_DB", "YES"}, {"STORE_OP", "ADD_A_GROUP"}, {"GROUP_NAME", "gold"}, {"GROUP_CRITERIA", "Status=1"}});
    post("kivo07.cgi", {{"Op", "ADD_MEMBER_SIGNUP_INFO"}, {"MEMBER_SIGNUP_INFO_TO_ADD", "Yew"}});
    auto column_count = [&](const std::string& columns) {
        return "(SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND COLUMN_NAME IN (" +
               columns + "))";
    };

    const std::string cause = ": " + Table_In_Use_Text;
    const struct {
        const char* what;
        const char* program;
        Form fields;
        const char* table;
        std::string refusal;
        std::string state;  // the row and its columns
        std::string before, after;
    } cases[] = {
        {"a campaign", "kivo04.cgi", {{"DELETE_PTC_FROM_DB", "YES"}, {"PTC", "promo"}}, "KIVO_PTC_Campaigns",
         "The campaign &quot;promo&quot; could not be deleted" + cause,
         "SELECT COUNT(*) FROM KIVO_PTC_Campaigns WHERE Name='promo'", "1", "0"},
        {"a message", "kivo10.cgi", {{"DELETE_MAIL_FROM_DB", "YES"}, {"MAIL", "Letter7"}}, "KIVO_Mail_Messages",
         "The message &quot;Letter7&quot; could not be deleted" + cause,
         "SELECT CONCAT((SELECT COUNT(*) FROM KIVO_Mail_Messages WHERE Name='Letter7'),'/'," +
             column_count("'Letter7_Sent','Letter7_Inbox_Sent','Letter7_Inbox_Read'") + ")",
         "1/6", "0/0"},
        {"a group", "kivo08.cgi", {{"DEL_GROUP", "YES"}, {"GROUP", "gold"}}, "KIVO_Groups_of_Users",
         "The group gold could not be deleted" + cause,
         "SELECT CONCAT((SELECT COUNT(*) FROM KIVO_Groups_of_Users WHERE Name='gold'),'/'," +
             column_count("'Group_gold_Belonging'") + ")",
         "1/1", "0/0"},
        {"a sign-up field", "kivo07.cgi", {{"Op", "DELETE_MEMBER_SIGNUP_INFO"}, {"MEMBER_SIGNUP_INFO_TO_DELETE", "Yew"}},
         "KIVO_Member_Signup_Info", "Can't delete the info Yew" + cause,
         "SELECT CONCAT((SELECT COUNT(*) FROM KIVO_Member_Signup_Info WHERE Name='Yew'),'/'," + column_count("'Yew'") + ")",
         "1/1", "0/0"},
    };
    for (const auto& c : cases) ASSERT_EQ(site.Db.Value(c.state), c.before) << c.what;
    auto answers = Send_With_Tables_Locked(site, cases, [&post](const auto& c) { return post(c.program, c.fields); });
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        EXPECT_LT(answers[i].Seconds, kivo::Request_Wait_Seconds + 3.0);
        EXPECT_TRUE(Contains(answers[i].Response.Body, c.refusal)) << answers[i].Response.Body.substr(0, 4000);
        EXPECT_EQ(site.Db.Value(c.state), c.before);
        // Sent again, the table free: deleted, the row with its columns.
        auto again = post(c.program, c.fields);
        EXPECT_FALSE(Contains(again.Body, "could not be deleted")) << again.Body.substr(0, 4000);
        EXPECT_FALSE(Contains(again.Body, "Can't delete")) << again.Body.substr(0, 4000);
        EXPECT_EQ(site.Db.Value(c.state), c.after);
    }
}

// A console page whose session cannot be read (its table gone) is refused as such: the session has
// not run out, and the same pair opens the page once the table is back.
TEST(Held_Tables, AConsolePageWhoseSessionCannotBeReadIsRefusedAndTheSessionKept) {
    for (const char* table : {"KIVO_Login_Stats", "KIVO_Default_Config", "KIVO_Secure_Login_Code"}) {
        SCOPED_TRACE(table);
        Console site;
        Admin_Pair pair = site.Login();
        site.Db.Execute(std::string("RENAME TABLE ") + table + " TO Unreadable");
        auto refused = site.Post("kivo17.cgi", With_Pair(pair));
        site.Db.Execute(std::string("RENAME TABLE Unreadable TO ") + table);
        EXPECT_FALSE(Is_Timeout_Page(refused));
        EXPECT_EQ(refused.Header("Location"), "");
        EXPECT_TRUE(Contains(refused.Body, "Nothing was changed: please try again in a moment.")) << refused.Raw.substr(0, 3000);
        auto again = site.Post("kivo17.cgi", With_Pair(pair));
        EXPECT_EQ(again.Header("Content-Type"), "text/html");
        EXPECT_FALSE(Is_Timeout_Page(again));
        EXPECT_FALSE(Contains(again.Body, "Nothing was changed")) << again.Raw.substr(0, 3000);
    }
}

// A console list whose rows cannot be read (its table locked by another connection past the wait)
// is refused, never shown as no row and blank counts; the same pair shows the list once the table
// is free.
TEST(Held_Tables, AConsoleListWhoseRowsCannotBeReadIsRefusedNeverShownEmpty) {
    Console site;
    Admin_Pair pair = site.Login();
    site.Db.Execute("INSERT INTO KIVO_Members (Username,E_Mail,Status) VALUES ('ann','ann@kivo.test',1);"
                    "INSERT INTO KIVO_Advertisers (Business_Name,E_Mail,Status) VALUES ('Shopco','shop@kivo.test',1)");
    site.Post("kivo08.cgi", With_Pair(pair, {{"STORE_NEW_GROUP_IN_DB", "YES"},
                                             {"STORE_OP", "ADD_A_GROUP"},
                                             {"GROUP_NAME", "gold"},
                                             {"GROUP_CRITERIA", "Status=1"}}));
    // Statements that wait for a table end after two seconds, as a wait past the bound does.
    site.Use_Impatient_Waits();
    const struct {
        const char* what;
        const char* program;
        const char* table;
        std::vector<std::string> never;  // what a list that could not be read must not show
        std::vector<std::string> shown;  // what the list shows once it is read
    } cases[] = {
        {"the members page, the members locked", "kivo08.cgi", "KIVO_Members",
         {"There is no user yet.", "<td class=\"data\"></td>"},
         {"<td class=\"data\">gold</td><td class=\"data\">1</td>", "<td class=\"data\">ann</td>"}},
        {"the advertisers page, the advertisers locked", "kivo09.cgi", "KIVO_Advertisers",
         {"There is no advertiser yet."}, {"<td class=\"data\">Shopco</td>"}},
    };
    auto answers =
        Send_With_Tables_Locked(site, cases, [&](const auto& c) { return site.Post(c.program, With_Pair(pair)); });
    // The page's lines without their ends and indents, so that a row's cells read as one text.
    auto flat = [](const std::string& body) {
        std::string joined;
        for (std::size_t at = 0; at < body.size(); ++at) {
            if (body[at] != '\n') joined += body[at];
            else while (at + 1 < body.size() && body[at + 1] == ' ') ++at;
        }
        return joined;
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string refused = flat(answers[i].Response.Body);
        EXPECT_TRUE(Contains(refused, "Nothing was changed: please try again in a moment.")) << refused;
        for (const std::string& text : c.never) EXPECT_FALSE(Contains(refused, text)) << text;
        const std::string again = flat(site.Post(c.program, With_Pair(pair)).Body);
        EXPECT_FALSE(Contains(again, "Nothing was changed")) << again;
        for (const std::string& text : c.shown) EXPECT_TRUE(Contains(again, text)) << text << "\n" << again;
    }
}

// A console form drawn from a read that fails (its table locked by another connection past the
// wait) is refused, never drawn with empty or missing values that a store would then write back;
// the same request draws the form once the table is free.
TEST(Held_Tables, AConsoleFormWhoseReadFailsIsRefusedNeverDrawnEmpty) {
    Console site;
    Admin_Pair pair = site.Login();
    site.Db.Execute("INSERT INTO KIVO_Members (Username,E_Mail,Status) VALUES ('ann','ann@kivo.test',1);"
                    "INSERT INTO KIVO_PTC_Campaigns (Name) VALUES ('promo');"
                    "INSERT INTO KIVO_Membership_Types (Name) VALUES ('Gold')");
    site.Post("kivo10.cgi", With_Pair(pair, {{"STORE_NEW_MAIL_IN_DB", "YES"},
                                             {"STORE_OP", "ADD_A_MAIL"},
                                             {"NAME", "Letter7"},
                                             {"SUBJECT", "Spring news"}}));
    ASSERT_EQ(site.Db.Value("SELECT Subject FROM KIVO_Mail_Messages WHERE Name='Letter7'"), "Spring news");
    const std::string first_subject = site.Db.Value("SELECT Subject FROM KIVO_Default_Messages WHERE ID=0");
    ASSERT_FALSE(first_subject.empty());
    site.Use_Impatient_Waits();  // a locked table fails its reads within two seconds
    const struct {
        const char* what;
        const char* program;
        Form fields;
        const char* table;
        std::string drawn;  // what the form shows once its read goes through, never before
    } cases[] = {
        {"the default mails of the main configuration page", "kivo02.cgi", {}, "KIVO_Default_Messages", first_subject},
        {"the downline levels of the sign-up options", "kivo07.cgi", {}, "KIVO_Members_Downline", "Affiliateship types"},
        {"the membership types of the sign-up options", "kivo07.cgi", {}, "KIVO_Membership_Types", "Gold_PRICE"},
        {"a mass mail's edit form", "kivo10.cgi", {{"Op", "EDIT_MAIL_DETAILS"}, {"MAIL", "Letter7"}}, "KIVO_Mail_Messages",
         "Spring news"},
        {"a member's report", "kivo08.cgi", {{"Op", "VIEW_USER_STATS"}, {"USER", "ann"}}, "KIVO_Creditings",
         "<legend>Upline</legend>"},
        {"a content rotator's form of campaigns", "kivo12.cgi", {{"Op", "ADD_A_RC"}}, "KIVO_PTC_Campaigns", "promo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One table locked at a time: the pages read several of them.
        auto refused = Send_With_Tables_Locked(site, std::vector{c}, [&](const auto& one) {
                           return site.Post(one.program, With_Pair(pair, one.fields));
                       })[0].Response;
        EXPECT_TRUE(Contains(refused.Body, "Nothing was changed: please try again in a moment.")) << refused.Raw.substr(0, 4000);
        EXPECT_FALSE(Contains(refused.Body, c.drawn)) << refused.Raw.substr(0, 4000);
        auto again = site.Post(c.program, With_Pair(pair, c.fields));
        EXPECT_FALSE(Contains(again.Body, "Nothing was changed")) << again.Raw.substr(0, 4000);
        EXPECT_TRUE(Contains(again.Body, c.drawn)) << again.Raw.substr(0, 4000);
    }
    EXPECT_EQ(site.Db.Value("SELECT Subject FROM KIVO_Default_Messages WHERE ID=0"), first_subject);
}

// A change made on the members' or advertisers' page stands when the lists drawn after it cannot
// be read: the refusal says so, never that nothing was changed. A change refused for its values,
// or no change at all, committed nothing: then the refusal says nothing was changed.
TEST(Held_Tables, ARefusalAfterTheFlaggedChangesSaysWhetherAnyWasMade) {
    Console site;
    Admin_Pair pair = site.Login();
    site.Db.Execute("INSERT INTO KIVO_Members (Username,E_Mail,Status,Cash) VALUES ('ann','ann@kivo.test',1,1)");
    const char* const made = "What it changed before this point stands; the rest could not be read";
    const char* const nothing = "Nothing was changed: please try again in a moment.";
    const struct {
        const char* what;
        const char* program;
        Form fields;
        const char* unreadable;  // the list the page draws after its changes, which it cannot read
        const char* said;
    } cases[] = {
        {"a member credited", "kivo08.cgi",
         {{"CREDIT_USER", "YES"}, {"USER", "ann"}, {"CREDIT_OR_DEBIT", "+"}, {"VALUE", "2.5"}, {"TYPE", "Cash"}},
         "KIVO_Groups_of_Users", made},
        {"a member refused for want of a name", "kivo08.cgi", {{"STORE_NEW_USER_IN_DB", "YES"}, {"USERNAME", ""}},
         "KIVO_Groups_of_Users", nothing},
        {"no change", "kivo08.cgi", {}, "KIVO_Groups_of_Users", nothing},
        {"an advertiser refused for want of a name", "kivo09.cgi",
         {{"STORE_NEW_ADVERTISER_IN_DB", "YES"}, {"BUSINESS_NAME", ""}}, "KIVO_Advertisers", nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Use_Partial_User(site, c.unreadable, "");
        auto page = site.Post(c.program, With_Pair(pair, c.fields));
        Drop_Partial_User(site);
        site.Use_Good_Login();
        EXPECT_TRUE(Contains(page.Body, c.said)) << page.Raw.substr(0, 3000);
        EXPECT_FALSE(Contains(page.Body, c.said == made ? nothing : made)) << page.Raw.substr(0, 3000);
        EXPECT_FALSE(Contains(page.Body, "The changes reported above")) << page.Raw.substr(0, 3000);
        // Credited once, by the first case.
        EXPECT_EQ(site.Db.Value("SELECT Cash=3.5 FROM KIVO_Members WHERE Username='ann'"), "1");
    }
}

// A console change that cannot read what it names (its table locked by another connection past
// the wait) is refused and changes nothing: a member deleted without his downline's chains, a
// campaign stored without its group. Sent again, the table free, it is made whole.
TEST(Held_Tables, AConsoleChangeThatCannotReadWhatItNamesIsRefusedAndChangesNothing) {
    Console site;
    Admin_Pair pair = site.Login();
    site.Db.Execute("ALTER TABLE KIVO_Uplines ADD Referrer_1 VARCHAR(32) NOT NULL DEFAULT '';"
                    "INSERT INTO KIVO_Members_Downline (Level) VALUES (1);"
                    "INSERT INTO KIVO_Members (Username,E_Mail,Status) VALUES ('ann','ann@kivo.test',1),"
                    "('bob','bob@kivo.test',1);"
                    "INSERT INTO KIVO_Uplines (Username,Referrer_1) VALUES ('ann',''),('bob','ann');"
                    "INSERT INTO KIVO_Groups_of_Users (Name,Criteria) VALUES ('gold','Status=1');"
                    "INSERT INTO KIVO_PTC_Campaigns (Name,URL,Target_Group,Timer) VALUES "
                    "('promo','http://ads.example/promo','gold',20)");
    // Statements that wait for a table end after two seconds, as a wait past the bound does.
    site.Use_Impatient_Waits();
    const struct {
        const char* what;
        const char* program;
        Form fields;
        const char* table;
        std::string state, before, after;
    } cases[] = {
        {"a member deleted, the upline levels locked", "kivo08.cgi", {{"DEL_USER", "YES"}, {"USER", "ann"}},
         "KIVO_Members_Downline",
         "SELECT CONCAT((SELECT COUNT(*) FROM KIVO_Members WHERE Username='ann'),'/',"
         "(SELECT Referrer_1 FROM KIVO_Uplines WHERE Username='bob'))",
         "1/ann", "0/"},
        {"a campaign stored with its group, the groups locked", "kivo04.cgi",
         {{"STORE_NEW_PTC_IN_DB", "YES"}, {"STORE_OP", "STORE_PTC_DETAILS"}, {"PTC", "promo"}, {"PTC_NAME", "promo"},
          {"PTC_URL", "http://ads.example/promo"}, {"RESTRICT_THIS_CAMPAIGN_TO_ONE_GROUP", "YES"},
          {"TARGET_GROUP", "gold"}, {"PTC_TIMER", "30"}},
         "KIVO_Groups_of_Users", "SELECT CONCAT(IFNULL(Target_Group,'none'),'/',Timer) FROM KIVO_PTC_Campaigns",
         "gold/20", "gold/30"},
    };
    for (const auto& c : cases) ASSERT_EQ(site.Db.Value(c.state), c.before) << c.what;
    auto answers = Send_With_Tables_Locked(
        site, cases, [&](const auto& c) { return site.Post(c.program, With_Pair(pair, c.fields)); });
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        const Cgi_Response& refused = answers[i].Response;
        EXPECT_TRUE(Contains(refused.Body, "Nothing was changed: please try again in a moment.")) << refused.Raw.substr(0, 4000);
        EXPECT_EQ(site.Db.Value(c.state), c.before);
        auto again = site.Post(c.program, With_Pair(pair, c.fields));
        EXPECT_FALSE(Contains(again.Body, "Nothing was changed")) << again.Raw.substr(0, 4000);
        EXPECT_EQ(site.Db.Value(c.state), c.after);
    }
}

// A delete whose look-up of the name cannot be read (the database user may not read the messages)
// says that it could not delete, never that no message has the name; nothing is deleted.
TEST(Held_Tables, ADeleteWhoseLookUpCannotBeReadSaysSoAndDeletesNothing) {
    Console site;
    Admin_Pair pair = site.Login();
    site.Post("kivo10.cgi", With_Pair(pair, {{"STORE_NEW_MAIL_IN_DB", "YES"}, {"STORE_OP", "ADD_A_MAIL"}, {"NAME", "Letter7"}}));
    ASSERT_EQ(site.Db.Value("SELECT COUNT(*) FROM KIVO_Mail_Messages WHERE Name='Letter7'"), "1");
    Use_Partial_User(site, "KIVO_Mail_Messages", "INSERT, DELETE");
    auto page = site.Post("kivo10.cgi", With_Pair(pair, {{"DELETE_MAIL_FROM_DB", "YES"}, {"MAIL", "Letter7"}}));
    Drop_Partial_User(site);
    site.Use_Good_Login();
    EXPECT_TRUE(Contains(page.Body, "The message &quot;Letter7&quot; could not be deleted: ")) << page.Raw.substr(0, 4000);
    EXPECT_EQ(site.Db.Value("SELECT COUNT(*) FROM KIVO_Mail_Messages WHERE Name='Letter7'"), "1");
}

// The console's login whose new code cannot be read back (the database user may store the code but
// not read it) is refused, never a menu whose links lead back to the login form; the session it
// stored goes on.
TEST(Held_Tables, ALoginWhoseNewCodeCannotBeReadIsRefusedAndTheSessionKept) {
    Console site;
    const std::string first_code = site.Db.Value("SELECT Code FROM KIVO_Secure_Login_Code");
    // Of the code's table, a column to see the table by and the code to write.
    site.Db.Execute("ALTER TABLE KIVO_Secure_Login_Code ADD Spare INT");
    Use_Partial_User(site, "KIVO_Secure_Login_Code", "SELECT (Spare), UPDATE (Code), INSERT (Code)");
    auto page = site.Post("kivo00.cgi", Console_Login_Form());
    Drop_Partial_User(site);
    site.Use_Good_Login();
    ASSERT_NE(site.Db.Value("SELECT Code FROM KIVO_Secure_Login_Code"), first_code) << page.Raw.substr(0, 3000);
    // The new code, and with it the end of every other session, stands: the refusal says so.
    EXPECT_TRUE(Contains(page.Body, "What it changed before this point stands; the rest could not be read"))
        << page.Raw.substr(0, 3000);
    EXPECT_FALSE(Contains(page.Body, "Nothing was changed")) << page.Raw.substr(0, 3000);
    EXPECT_FALSE(Is_Menu(page)) << page.Raw.substr(0, 3000);
    // The session stored by that login goes on.
    auto again = site.Post("kivo17.cgi", With_Pair(Stored_Session(site)));
    EXPECT_EQ(again.Header("Content-Type"), "text/html") << again.Raw.substr(0, 3000);
    EXPECT_FALSE(Is_Timeout_Page(again));
    EXPECT_FALSE(Contains(again.Body, "Nothing was changed")) << again.Raw.substr(0, 3000);
}
