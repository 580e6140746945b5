// A console delete whose own table another connection keeps locked answers within the request's
// bound of waiting and names the cause; nothing is changed, and the same delete goes through once
// the table is free.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console.h"
#include "kivo/waits.h"

using namespace kivo_test;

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
    std::vector<std::unique_ptr<Held_Rows>> locks;
    std::vector<std::function<Cgi_Response()>> requests;
    for (const auto& c : cases) {
        ASSERT_EQ(site.Db.Value(c.state), c.before) << c.what;
        locks.push_back(std::make_unique<Held_Rows>(site.Db.Name, std::string("LOCK TABLES ") + c.table + " WRITE"));
        requests.push_back([&post, &c = c] { return post(c.program, c.fields); });
    }
    // A lock held well past the bound is let go, so that a delete that waits longer is seen to.
    auto answers = Send_While_Held(requests, locks, std::chrono::seconds(kivo::Request_Wait_Seconds + 8));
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
