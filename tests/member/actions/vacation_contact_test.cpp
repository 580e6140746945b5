// Vacations from every status, their length against the shortest idle interval, and contact
// messages that stay apart.
#include <gtest/gtest.h>

#include "actions_site.h"

using namespace kivo_test;

namespace {
// The form's return address; an accepted or plainly refused vacation request goes on to it.
const std::string Account_Page = "http://kivo.test/cgi-bin/kivo.cgi?page=Affiliate_Account_Info";
}

// For each status and op, the expected Status and vacation end. Status 1 with op 0 moves to 3 with
// an end five days on, and 3 with op 1 moves to 1 with no end. Statuses 0 and 2 never change, and
// any op other than 0 or 1 leaves a vacation as it was.
TEST(Vacation, StartAndEndFromEveryStatus) {
    Action_Site site;
    struct Case {
        std::string status, op;
        // The status, and the vacation's end: "ends" 5 days on, "kept" the day it had, "none".
        std::string after;
    } cases[] = {
        {"0", "0", "0 none"}, {"1", "0", "3 ends"}, {"2", "0", "2 none"}, {"3", "0", "3 ends"},
        {"0", "1", "0 none"}, {"1", "1", "1 none"}, {"2", "1", "2 none"}, {"3", "1", "1 none"},
        // Only the first character counts.
        {"1", "01", "3 ends"}, {"3", "10", "1 none"},
        {"3", "2", "3 kept"}, {"3", "", "3 kept"}, {"1", "", "1 none"},
    };
    for (const auto& c : cases) {
        // Only a member already on vacation gets an end, one day on, so that "kept" can be told
        // apart from a new five-day end.
        site.Database.Execute("UPDATE KIVO_Members SET Status=" + c.status + ",Vacation_End=" +
                              (c.status == "3" ? "NOW()+INTERVAL 1 DAY" : "NULL") + " WHERE Username='Alice'");
        auto response = site.Post("kivovacation.cgi", {{"op", c.op}, {"time", "5"}, {"url", Account_Page}},
                                  Member_Login("Alice", "", "pw1"));
        std::string what = "status " + c.status + ", op '" + c.op + "'";
        EXPECT_EQ(Location_Of(response), Account_Page) << what;
        // Each end is matched within 30 seconds of five days or one day from now, allowing for the
        // time the request takes.
        EXPECT_EQ(site.Value("SELECT CONCAT(Status,' ',CASE WHEN Vacation_End IS NULL THEN 'none' WHEN "
                             "ABS(TIMESTAMPDIFF(SECOND,NOW()+INTERVAL 5 DAY,Vacation_End))<30 THEN 'ends' WHEN "
                             "ABS(TIMESTAMPDIFF(SECOND,NOW()+INTERVAL 1 DAY,Vacation_End))<30 THEN 'kept' ELSE 'other' END) FROM KIVO_Members WHERE Username='Alice'"),
                  c.after)
            << what;
    }
}

TEST(Vacation, DaysAgainstTheShortestIdleInterval) {
    Action_Site site;
    struct Case {
        const char* what;
        std::string days;
        // Given in the same order as the keys below.
        std::vector<std::string> intervals;  // login, clicking, reading, surfing
        bool started;
        bool goes_back;  // refused as too long: back to the page, not on to the address
    } cases[] = {
        {"the shortest interval", "30", {"45", "30", "60", "90"}, true, false},
        {"a day longer", "31", {"45", "30", "60", "90"}, false, true},
        {"one day", "1", {"45", "30", "60", "90"}, true, false},
        {"zero days", "0", {"45", "30", "60", "90"}, false, false},
        {"below zero", "-2", {"45", "30", "60", "90"}, false, false},
        {"a fraction", "2.5", {"45", "30", "60", "90"}, false, false},
        {"no number", "abc", {"45", "30", "60", "90"}, false, false},
        {"empty", "", {"45", "30", "60", "90"}, false, false},
        {"a statement", "1 DAY,Status=1,Cash=Cash+1000 WHERE 1=1 OR Vacation_End=NOW()+INTERVAL 1", {"45", "30", "60", "90"},
         false, false},
        {"numerically, not as texts", "8", {"7", "30", "100", "abc"}, false, true},
        {"within the numeric shortest", "7", {"7", "30", "100", "abc"}, true, false},
        {"no interval is a number", "1", {"", "abc", "x", "-"}, false, true},
    };
    const char* keys[] = {"Max_Login_Interval", "Max_Clicking_Interval", "Max_Reading_Interval", "Max_Surfing_Interval"};
    for (const auto& c : cases) {
        // Resets Alice to Status 1 with no vacation and 25 in cash, so that each case starts equal
        // and the cash check below means something.
        site.Database.Execute("UPDATE KIVO_Members SET Status=1,Vacation_End=NULL,Cash=25 WHERE Username='Alice'");
        for (int i = 0; i < 4; ++i)
            site.Database.Execute("UPDATE KIVO_Default_Config SET Val='" + c.intervals[i] + "' WHERE Opt='" + keys[i] + "'");
        auto response = site.Post("kivovacation.cgi", {{"op", "0"}, {"time", c.days}, {"url", Account_Page}},
                                  Member_Login("Alice", "", "pw1"));
        // Only a length over the shortest numeric interval goes back to the member page. With
        // intervals 7, 30, 100 and "abc", 8 days go back and 7 are accepted. When no interval is a
        // number, even 1 day goes back. Other bad lengths still go on to the address.
        EXPECT_EQ(Location_Of(response), c.goes_back ? Member_Page : Account_Page) << c.what;
        std::string expected = c.started ? "3 " + c.days : "1 -";
        // Seconds until the end, divided by 86400 and rounded, give the days; "-" means no
        // vacation.
        EXPECT_EQ(site.Value("SELECT CONCAT(Status,' ',IFNULL(ROUND(TIMESTAMPDIFF(SECOND,NOW(),Vacation_End)/86400),'-')) "
                             "FROM KIVO_Members WHERE Username='Alice'"),
                  expected)
            << c.what;
        // The cash must stay 25 in every case, including the one whose days text carries SQL.
        EXPECT_EQ(site.Value("SELECT Cash FROM KIVO_Members WHERE Username='Alice'"), "25.00000000") << c.what;
    }
}

TEST(Contact_Form, EveryMessageIsStoredAsSentAndApart) {
    Action_Site site;
    const std::string sent = "http://kivo.test/cgi-bin/kivo.cgi?page=Contact_Sent";
    struct Case {
        std::string sender, email, subject, message;
    } cases[] = {
        {"Ann O'Neil", "ann@example.com", "It's \"urgent\"", "Line one\nLine <two> \\ three"},
        {"Ann O'Neil", "ann@example.com", "It's \"urgent\"", "Line one\nLine <two> \\ three"},
        {"", "", "", ""},
    };
    // Sent at once, mostly within one second: however close, three messages with their own identity.
    for (const auto& c : cases) {
        // Posted without cookies; the first two messages are identical, and the third is entirely
        // empty.
        auto response = site.Post("kivocontact.cgi",
                                  {{"sender", c.sender}, {"email", c.email}, {"subject", c.subject},
                                   {"message", c.message}, {"url", sent}},
                                  "");
        EXPECT_EQ(Location_Of(response), sent);
    }
    // The expected IDs 1, 2, 3 show that each message got its own row despite identical contents
    // and near-identical times, each unread (Msg_Read 0).
    auto rows = site.Database.Query("SELECT Sender,E_Mail,Subject,Message,Msg_Read,ID FROM KIVO_Contact ORDER BY ID");
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i], (std::vector<std::string>{cases[i].sender, cases[i].email, cases[i].subject, cases[i].message,
                                                     "0", std::to_string(i + 1)}));
    }
    // The six columns keep their places, the identity comes after them.
    auto columns = site.Database.Query("SELECT COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA=DATABASE() "
                                       "AND TABLE_NAME='KIVO_Contact' ORDER BY ORDINAL_POSITION");
    std::vector<std::string> names;
    for (const auto& row : columns) names.push_back(row[0]);
    // Time comes first and ID last, after Msg_Read.
    EXPECT_EQ(names, (std::vector<std::string>{"Time", "Sender", "E_Mail", "Subject", "Message", "Msg_Read", "ID"}));
}
