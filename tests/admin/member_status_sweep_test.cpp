#include <gtest/gtest.h>

#include <optional>

#include "console.h"

using namespace kivo_test;

namespace {

using Days = std::optional<int>;  // days ago; none: NULL
constexpr std::nullopt_t Never = std::nullopt;

struct Member {
    const char* Name;
    int Status;
    Days Signup, Login, Click, Read, Surf;
    Days Vacation_End = Never;  // days ago; negative: still to come
    const char* Expected = "1";  // status after the sweep; "gone": deleted
};

struct Sweep_Case {
    const char* Name;
    const char *Clicking, *Login, *Reading, *Surfing, *Delete_Suspended;
    std::vector<Member> Members;
};

std::string Time(Days days) {
    return days ? "NOW()-INTERVAL " + std::to_string(*days * 86400 + (*days >= 0 ? 60 : -60)) + " SECOND" : "NULL";
}

}  // namespace

TEST(MemberStatusSweep, EveryMenuViewEndsVacationsSuspendsIdleMembersAndDeletesWhenAsked) {
    Console console;
    Admin_Pair pair = console.Login();
    const Sweep_Case cases[] = {
        {"the largest interval is 60 days",
         "30", "60", "10", "20", "0",
         {{"clicked 31 days ago", 1, 61, Never, 31, Never, Never, Never, "2"},
          {"all within their intervals, never logged in", 1, 61, Never, 29, 9, 19},
          {"younger than the largest interval", 1, 59, 100, 100, 100, 100},
          {"no activity recorded", 1, 100, Never, Never, Never, Never},
          {"inactive and idle", 0, 61, 61, Never, Never, Never, Never, "2"},
          {"vacation ended", 3, 5, Never, Never, Never, Never, 1, "1"},
          {"vacation without an end", 3, 5, Never, Never, Never, Never, Never, "3"},
          {"vacation ended, and idle", 3, 61, Never, 31, Never, Never, 1, "2"},
          {"vacation still running, but idle", 3, 61, Never, 31, Never, Never, -5, "2"}}},
        {"intervals of 0 days",
         "0", "0", "0", "0", "0",
         {{"clicked yesterday, signed up two days ago", 1, 2, Never, 1, Never, Never, Never, "2"},
          {"signed up two days ago, nothing since", 1, 2, Never, Never, Never, Never}}},
        {"an interval of 7.5 days counts as 0 for the largest",
         "7.5", "7.5", "7.5", "7.5", "0",
         {{"clicked 8 days ago", 1, 1, Never, 8, Never, Never, Never, "2"},
          {"clicked 7 days ago", 1, 1, Never, 7, Never, Never}}},
        {"a setting that is not a number suspends nobody",
         "abc", "60", "10", "20", "0",
         {{"idle", 1, 100, 100, 100, 100, 100},
          {"vacation ended", 3, 5, Never, Never, Never, Never, 1, "1"}}},
        {"suspended members are deleted when the site says so",
         "30", "60", "10", "20", "1",
         {{"suspended by hand", 2, 1, 1, 1, 1, 1, Never, "gone"},
          {"suspended here", 1, 61, Never, 31, Never, Never, Never, "gone"},
          {"active", 1, 61, Never, 1, 1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        console.Db.Execute("DELETE FROM KIVO_Members");
        const std::pair<const char*, const char*> settings[] = {
            {"Max_Clicking_Interval", c.Clicking}, {"Max_Login_Interval", c.Login},
            {"Max_Reading_Interval", c.Reading},   {"Max_Surfing_Interval", c.Surfing},
            {"Delete_Suspended_Users", c.Delete_Suspended}};
        for (const auto& [key, value] : settings)
            console.Db.Execute("UPDATE KIVO_Default_Config SET Val='" + std::string(value) + "' WHERE Opt='" + key + "'");
        auto username = [&](const Member& m) { return "m" + std::to_string(&m - c.Members.data()); };
        for (const auto& m : c.Members)
            console.Db.Execute("INSERT INTO KIVO_Members (Username, Status, Signup_Time, Last_Login, Last_Click, "
                               "Last_Read, Last_Surf, Vacation_End) VALUES ('" + username(m) + "'," +
                               std::to_string(m.Status) + "," + Time(m.Signup) + "," + Time(m.Login) + "," +
                               Time(m.Click) + "," + Time(m.Read) + "," + Time(m.Surf) + "," + Time(m.Vacation_End) +
                               ")");

        auto menu = console.Post("kivo00.cgi", With_Pair(pair, {{"STEP", "2"}}));
        ASSERT_TRUE(Is_Menu(menu));

        for (const auto& m : c.Members) {
            SCOPED_TRACE(m.Name);
            std::string status = console.Db.Value("SELECT Status FROM KIVO_Members WHERE Username='" +
                                                  username(m) + "'");
            EXPECT_EQ(status.empty() ? "gone" : status, m.Expected);
            if (status.empty()) continue;
            // A vacation that ended is cleared; one still to come stays.
            bool ended = m.Status == 3 && m.Vacation_End && *m.Vacation_End >= 0;
            std::string kept = console.Db.Value("SELECT Vacation_End IS NOT NULL FROM KIVO_Members WHERE Username='" +
                                                username(m) + "'");
            EXPECT_EQ(kept, m.Vacation_End && !ended ? "1" : "0");
        }
    }
}
