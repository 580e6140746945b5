#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <optional>

#include "console.h"
#include "kivo/waits.h"

using namespace kivo_test;

namespace {

using Days = std::optional<int>;  // days ago; none: NULL
constexpr std::nullopt_t Never = std::nullopt;
// Times that have no Unix timestamp: a zero date, and one before 1970.
constexpr int Zero_Date = INT_MIN, In_1960 = INT_MIN + 1;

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
    if (days == Zero_Date) return "'0000-00-00 00:00:00'";
    if (days == In_1960) return "'1960-06-01 00:00:00'";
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
          {"vacation still running, but idle", 3, 61, Never, 31, Never, Never, -5, "2"},
          {"logged in 61 days ago", 1, 100, 61, 1, 1, 1, Never, "2"},
          {"read 11 days ago", 1, 100, 1, 1, 11, 1, Never, "2"},
          {"surfed 21 days ago", 1, 100, 1, 1, 1, 21, Never, "2"},
          {"idle in every time", 1, 100, 100, 100, 100, 100, Never, "2"},
          {"already suspended, and idle", 2, 100, 100, 100, 100, 100, Never, "2"},
          {"suspended by hand, not idle", 2, 100, 1, 1, 1, 1, Never, "2"},
          {"a status outside the list, idle", 5, 100, Never, 31, Never, Never, Never, "2"},
          {"a status outside the list, not idle", 7, 100, 1, 1, 1, 1, Never, "7"},
          {"clicked on a zero date", 1, 100, Never, Zero_Date, Never, Never},
          {"read in 1960", 1, 100, Never, Never, In_1960, Never},
          {"signed up on a zero date, idle", 1, Zero_Date, Never, 31, Never, Never},
          {"signed up in 1960, idle", 1, In_1960, Never, 31, Never, Never},
          {"signed up at no time, idle", 1, Never, 100, 100, 100, 100}}},
        {"a negative interval counts every recorded time up to a day ahead",
         "-1", "60", "10", "20", "0",
         {{"clicked a minute ago", 1, 61, Never, 0, Never, Never, Never, "2"},
          {"never clicked", 1, 61, 1, Never, 1, 1},
          {"clicks a day and a minute ahead", 1, 61, Never, -1, Never, Never},
          {"clicked a minute ago, signed up 59 days ago", 1, 59, Never, 0, Never, Never}}},
        {"negative intervals only: the largest is negative",
         "-2", "-2", "-2", "-2", "0",
         {{"signed up today, clicked a minute ago", 1, 0, Never, 0, Never, Never, Never, "2"},
          {"nothing recorded", 1, 0, Never, Never, Never, Never}}},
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
        {"an empty setting suspends nobody",
         "30", "", "10", "20", "0",
         {{"idle", 1, 100, 100, 100, 100, 100}}},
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

namespace {

// A statement as the server carried it out: its access, index and the rows it read.
struct Run_Plan {
    std::string Access, Index;
    double Rows_Read;
};

Run_Plan Analyzed(const Test_Database& db, const std::string& statement) {
    Rows plan = db.Query("ANALYZE " + statement);
    if (plan.size() != 1 || plan[0].size() < 10) return {"?", "?", -1};
    return {plan[0][3], plan[0][5], std::stod(plan[0][9])};
}

// The number of members a change by key names: the keys in its list.
std::size_t Keys_Named(const std::string& statement) {
    std::size_t list = statement.find("Number IN (");
    if (list == std::string::npos) return 0;
    std::string keys = statement.substr(list + 11, statement.find(')', list) - list - 11);
    return keys.empty() ? 0 : static_cast<std::size_t>(std::count(keys.begin(), keys.end(), ',')) + 1;
}

}  // namespace

// The sweep on a site of many members, a few of whom change: each of its reads finds through an
// index the members it changes and no others, however many are active or suspended, and each
// change names those members alone, by their key.
TEST(MemberStatusSweep, EachStatementReadsOnlyTheMembersItChanges) {
    Console console;
    Admin_Pair pair = console.Login();
    console.Db.Execute("UPDATE KIVO_Default_Config SET Val='1' WHERE Opt='Delete_Suspended_Users'");
    // The statements of one menu view, as the database server logs them.
    Statement_Log log(console.Site, console.Db.Name);
    std::filesystem::copy_file(console.Site.File("kivoaux.cgi"), console.Folder + "/kivoaux.cgi",
                               std::filesystem::copy_options::overwrite_existing);

    // 2,900 active members, 100 suspended long ago; a vacation ended, one still running, and one
    // member idle in each of his times (the intervals are 90 days).
    auto load = [&] {
        console.Db.Execute(
            "DELETE FROM KIVO_Members;"
            "INSERT INTO KIVO_Members (Username,Status,Signup_Time,Last_Login,Last_Click,Last_Read,Last_Surf) SELECT "
            "CONCAT('m',seq),IF(seq MOD 30=0,2,1),NOW()-INTERVAL 400 DAY,NOW()-INTERVAL IF(seq MOD 30=0,300,1) DAY,"
            "NOW()-INTERVAL IF(seq MOD 30=0,300,1) DAY,IF(seq MOD 2=0,NULL,NOW()-INTERVAL IF(seq MOD 30=0,300,1) DAY),"
            "NOW()-INTERVAL IF(seq MOD 30=0,300,1) DAY FROM seq_1_to_3000;"
            "INSERT INTO KIVO_Members (Username,Status,Signup_Time,Last_Login,Last_Click,Last_Read,Last_Surf,Vacation_End) "
            "VALUES ('ended1',3,NOW()-INTERVAL 400 DAY,NOW(),NOW(),NOW(),NOW(),NOW()-INTERVAL 1 DAY),"
            "('ended2',3,NOW()-INTERVAL 400 DAY,NOW(),NOW(),NOW(),NOW(),NOW()-INTERVAL 1 HOUR),"
            "('away',3,NOW()-INTERVAL 400 DAY,NOW(),NOW(),NOW(),NOW(),NOW()+INTERVAL 5 DAY),"
            "('login',1,NOW()-INTERVAL 400 DAY,NOW()-INTERVAL 91 DAY,NOW(),NOW(),NOW(),NULL),"
            "('click',0,NOW()-INTERVAL 400 DAY,NOW(),NOW()-INTERVAL 91 DAY,NOW(),NOW(),NULL),"
            "('read',1,NOW()-INTERVAL 400 DAY,NOW(),NOW(),NOW()-INTERVAL 91 DAY,NOW(),NULL),"
            "('surf',3,NOW()-INTERVAL 400 DAY,NOW(),NOW(),NOW(),NOW()-INTERVAL 91 DAY,NOW()+INTERVAL 5 DAY)");
        console.Db.Execute("ANALYZE TABLE KIVO_Members");
    };
    std::vector<std::string> finds, locks, changes;
    // The server's log is shared by the whole run: a view whose statements another test's use of
    // it took away is made again.
    for (int attempt = 0; attempt < 3 && (finds.size() != 6 || locks.size() != 6 || changes.size() != 6); ++attempt) {
        finds.clear();
        locks.clear();
        changes.clear();
        load();
        for (const std::string& statement :
             log.Of([&] { ASSERT_TRUE(Is_Menu(console.Post("kivo00.cgi", With_Pair(pair, {{"STEP", "2"}})))); })) {
            // A find as sent together with the others, less the waits they share.
            std::size_t find = statement.find("SELECT Number FROM KIVO_Members WHERE ");
            if (find != std::string::npos) finds.push_back(statement.substr(find));
            if (Keys_Named(statement) > 0) (Contains(statement, "SKIP LOCKED") ? locks : changes).push_back(statement);
        }
    }
    ASSERT_EQ(finds.size(), 6u);
    ASSERT_EQ(locks.size(), 6u);
    ASSERT_EQ(changes.size(), 6u);
    EXPECT_EQ(console.Db.Value("SELECT GROUP_CONCAT(Username ORDER BY Username) FROM KIVO_Members WHERE Status<>1"),
              "away");
    EXPECT_EQ(console.Db.Value("SELECT COUNT(*) FROM KIVO_Members"), "2903");

    struct Expected {
        const char* What;
        const char* Index;
        double Found;  // on the site as loaded: the deletion's read comes after the suspensions
        std::size_t Changed;
    };
    const Expected expected[] = {{"the vacations ended", "Status_Vacation", 2, 2},
                                 {"idle in the login", "Status_Last_Login", 1, 1},
                                 {"idle in the paid clicks", "Status_Last_Click", 1, 1},
                                 {"idle in the paid readings", "Status_Last_Read", 1, 1},
                                 {"idle in the surfing", "Status_Last_Surf", 1, 1},
                                 {"the suspended deleted", "Status_", 100, 100 + 4}};
    load();
    for (std::size_t i = 0; i < finds.size(); ++i) {
        SCOPED_TRACE(expected[i].What);
        SCOPED_TRACE(finds[i]);
        Run_Plan run = Analyzed(console.Db, finds[i]);
        EXPECT_TRUE(run.Access == "range" || run.Access == "ref") << run.Access;
        // The deletion finds the suspended members by any index that begins with the status.
        EXPECT_EQ(run.Index.rfind(expected[i].Index, 0), 0u) << run.Index;
        EXPECT_EQ(run.Rows_Read, expected[i].Found);
        // The members found are locked, then changed, by their key.
        EXPECT_EQ(Keys_Named(locks[i]), expected[i].Changed) << locks[i];
        EXPECT_EQ(Keys_Named(changes[i]), expected[i].Changed) << changes[i];
    }
}

// A member that another connection holds stops no menu view unless the view would change him:
// neither the member past the end of a range the sweep reads (the vacation that ends next, the
// active member idle longest, the first member past the suspended ones) nor the member beside in
// the table's key. One the view would change is passed over, left for the next view,
// while the members beside him change. The hold outlasts a request's wait for a row, so that a
// view that waits for him answers only once that wait is over, while one that passes him over
// waits a second at most (for a member taken meanwhile) beside its own run.
TEST(MemberStatusSweep, AMenuViewWaitsForNoMemberItDoesNotChange) {
    Console console;
    Admin_Pair pair = console.Login();
    for (const auto& [key, value] : {std::pair{"Max_Clicking_Interval", "30"}, std::pair{"Max_Login_Interval", "60"},
                                     std::pair{"Max_Reading_Interval", "10"}, std::pair{"Max_Surfing_Interval", "20"}})
        console.Db.Execute(std::string("UPDATE KIVO_Default_Config SET Val='") + value + "' WHERE Opt='" + key + "'");
    // name, status, days since the last login, click, reading and surf; vacation end (days ahead)
    const std::string Recent = "NOW(),NOW(),NOW(),NOW()";
    struct Held_Case {
        const char* Name;
        const char* Delete_Suspended;
        std::string Members;  // rows of (Username,Status,Last_Login,Last_Click,Last_Read,Last_Surf,Vacation_End), in key order
        const char* Held;
        std::string After;    // the members and their statuses after the view
        std::string Later;    // the same after another view, once the hold has ended
    };
    const Held_Case cases[] = {
        {"the member on vacation whose vacation ends next", "0",
         "('back',3," + Recent + ",NOW()-INTERVAL 1 DAY),('next',3," + Recent + ",NOW()+INTERVAL 1 DAY),"
         "('later',3," + Recent + ",NOW()+INTERVAL 5 DAY)",
         "next", "back1,later3,next3", "back1,later3,next3"},
        {"the active member idle longest in each of his times", "0",
         "('idle',1,NOW(),NOW()-INTERVAL 100 DAY,NOW(),NOW(),NULL),"
         "('busy',1,NOW()-INTERVAL 50 DAY,NOW()-INTERVAL 25 DAY,NOW()-INTERVAL 8 DAY,NOW()-INTERVAL 15 DAY,NULL),"
         "('fresh',1," + Recent + ",NULL)",
         "busy", "busy1,fresh1,idle2", "busy1,fresh1,idle2"},
        {"the first member past the suspended ones, the suspended deleted", "1",
         "('gone',2," + Recent + ",NULL),('away',3," + Recent + ",NOW()+INTERVAL 1 DAY)",
         "away", "away3", "away3"},
        {"an idle member the view would suspend", "0",
         "('before',1,NOW(),NOW()-INTERVAL 100 DAY,NOW(),NOW(),NULL),('stuck',1,NOW(),NOW()-INTERVAL 100 DAY,NOW(),NOW(),NULL),"
         "('after',1,NOW(),NOW()-INTERVAL 100 DAY,NOW(),NOW(),NULL)",
         "stuck", "after2,before2,stuck1", "after2,before2,stuck2"},
    };
    const std::string Statuses = "SELECT GROUP_CONCAT(Username,Status ORDER BY Username) FROM KIVO_Members";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        console.Db.Execute("DELETE FROM KIVO_Members;UPDATE KIVO_Default_Config SET Val='" + std::string(c.Delete_Suspended) +
                           "' WHERE Opt='Delete_Suspended_Users';INSERT INTO KIVO_Members "
                           "(Username,Status,Last_Login,Last_Click,Last_Read,Last_Surf,Vacation_End) VALUES " + c.Members +
                           ";UPDATE KIVO_Members SET Signup_Time=NOW()-INTERVAL 400 DAY");
        {
            Held_Rows held(console.Db.Name,
                           "SELECT * FROM KIVO_Members WHERE Username='" + std::string(c.Held) + "' FOR UPDATE",
                           std::chrono::seconds(2 * kivo::Row_Wait_Seconds));
            auto start = std::chrono::steady_clock::now();
            ASSERT_TRUE(Is_Menu(console.Post("kivo00.cgi", With_Pair(pair, {{"STEP", "2"}}))));
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(kivo::Row_Wait_Seconds));
            EXPECT_EQ(console.Db.Value(Statuses), c.After);
        }
        ASSERT_TRUE(Is_Menu(console.Post("kivo00.cgi", With_Pair(pair, {{"STEP", "2"}}))));
        EXPECT_EQ(console.Db.Value(Statuses), c.Later);
    }
}

// With the members table locked past the request's bound, a view answers the menu within the bound,
// its changes sent together sharing it, and changes nothing; once the table is free, the next view
// makes them.
TEST(MemberStatusSweep, AMenuViewMeetingTheMembersTableLockedAnswersWithinTheBound) {
    Console console;
    Admin_Pair pair = console.Login();
    console.Db.Execute("UPDATE KIVO_Default_Config SET Val='1' WHERE Opt='Delete_Suspended_Users';"
                       "INSERT INTO KIVO_Members (Username,Status,Vacation_End) VALUES ('back',3,NOW()-INTERVAL 1 DAY),"
                       "('gone',2,NULL)");
    const std::string Statuses = "SELECT GROUP_CONCAT(Username,Status ORDER BY Username) FROM KIVO_Members";
    {
        Held_Rows table(console.Db.Name, "LOCK TABLES KIVO_Members WRITE", std::chrono::seconds(kivo::Request_Wait_Seconds + 8));
        auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(Is_Menu(console.Post("kivo00.cgi", With_Pair(pair, {{"STEP", "2"}}))));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(kivo::Request_Wait_Seconds + 2));
    }
    EXPECT_EQ(console.Db.Value(Statuses), "back3,gone2");
    ASSERT_TRUE(Is_Menu(console.Post("kivo00.cgi", With_Pair(pair, {{"STEP", "2"}}))));
    EXPECT_EQ(console.Db.Value(Statuses), "back1");
}

// However many members a view finds, it changes every one of them: 5,001 idle members are
// suspended and then deleted in one view (the changes name a few thousand members each).
TEST(MemberStatusSweep, AViewChangesEveryMemberItFindsHoweverMany) {
    Console console;
    Admin_Pair pair = console.Login();
    console.Db.Execute("UPDATE KIVO_Default_Config SET Val='1' WHERE Opt='Delete_Suspended_Users';"
                       "UPDATE KIVO_Default_Config SET Val='30' WHERE Opt='Max_Clicking_Interval';"
                       "INSERT INTO KIVO_Members (Username,Status,Signup_Time,Last_Click) SELECT CONCAT('m',seq),"
                       "IF(seq=2500,3,1),NOW()-INTERVAL 400 DAY,NOW()-INTERVAL IF(seq=4000,1,100) DAY FROM seq_1_to_5002");
    ASSERT_TRUE(Is_Menu(console.Post("kivo00.cgi", With_Pair(pair, {{"STEP", "2"}}))));
    EXPECT_EQ(console.Db.Value("SELECT GROUP_CONCAT(Username,Status) FROM KIVO_Members"), "m40001");
}
