// The login guard on its table: free failures, holds that grow, other addresses untouched,
// success and a quiet day forgetting the count.
#include <filesystem>
#include <string>

#include "db_fixture.h"
#include "kivo/login_guard.h"

using namespace kivo;

using Login_Guard = Library_Database;

namespace {
// Moves the address's clock back, as if its hold had run out (or a day had passed).
void Age(kivo_test::Test_Database& database, const std::string& address, const char* interval) {
    database.Execute("UPDATE KIVO_Login_Failures SET Last_Try=Last_Try-INTERVAL " + std::string(interval) +
                     ",Held_Until=Held_Until-INTERVAL " + interval + " WHERE IP='" + address + "'");
}
}  // namespace

TEST_F(Login_Guard, HoldsGrowPastTheFreeFailuresForThatAddressOnly) {
    const std::string guesser = "203.0.113.9", other = "198.51.100.7";
    struct Step {
        const char* What;
        const char* Age_By;  // nullptr: no time passes
        bool Allowed;
        long long Wait;      // of a refused try, at least (seconds)
    } steps[] = {
        {"failure 1", nullptr, true, 0},  {"failure 2", nullptr, true, 0},  {"failure 3", nullptr, true, 0},
        {"failure 4", nullptr, true, 0},  {"failure 5", nullptr, true, 0},
        {"the sixth try still goes", nullptr, true, 0},
        {"then the address is held", nullptr, false, 14},
        {"held again, nothing counted", nullptr, false, 14},
        {"after 15 seconds one try", "15 SECOND", true, 0},
        {"then held twice as long", nullptr, false, 29},
        {"after 30 seconds one try", "30 SECOND", true, 0},
        {"then held four times as long", nullptr, false, 59},
    };
    for (const auto& s : steps) {
        if (s.Age_By) Age(*database, guesser, s.Age_By);
        Login_Try attempt = Begin_Login_Try(Member_Door, guesser);
        EXPECT_EQ(attempt.Allowed, s.Allowed) << s.What;
        if (!s.Allowed) {
            EXPECT_GE(attempt.Wait_Seconds, s.Wait) << s.What;
            EXPECT_LE(attempt.Wait_Seconds, s.Wait + 2) << s.What;
        }
    }
    // Another address and another door are not held up.
    EXPECT_TRUE(Begin_Login_Try(Member_Door, other).Allowed);
    EXPECT_TRUE(Begin_Login_Try(Admin_Door, guesser).Allowed);
    // A success clears the count of its door only.
    Login_Succeeded(Member_Door, other);
    EXPECT_EQ(database->Value("SELECT COUNT(*) FROM KIVO_Login_Failures WHERE IP='" + other + "'"), "0");
    EXPECT_FALSE(Begin_Login_Try(Member_Door, guesser).Allowed);
    // The longest hold is a quarter of an hour, and a quiet day forgets the count.
    database->Execute("UPDATE KIVO_Login_Failures SET Failures=40,Held_Until=NOW() WHERE IP='" + guesser + "'");
    EXPECT_TRUE(Begin_Login_Try(Member_Door, guesser).Allowed);
    EXPECT_EQ(Begin_Login_Try(Member_Door, guesser).Wait_Seconds, Longest_Hold_Seconds);
    Age(*database, guesser, "1 DAY");
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(Begin_Login_Try(Member_Door, guesser).Allowed) << i;
}

// Without its table the guard counts in a file beside the backups, with the same rule.
TEST(Login_Guard_File, CountsBesideTheBackupsWithoutADatabase) {
    kivo_test::Test_Database database;
    kivo_test::Site_Folder site(database.Name);
    std::string cgi_bin = site.Path + "/cgi-bin";
    std::filesystem::create_directory(cgi_bin);
    auto old = std::filesystem::current_path();
    std::filesystem::current_path(cgi_bin);
    Library_Init();
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(Begin_Login_Try(Admin_Door, "10.0.0.1").Allowed) << i;
    Login_Try held = Begin_Login_Try(Admin_Door, "10.0.0.1");
    EXPECT_FALSE(held.Allowed);
    EXPECT_EQ(held.Wait_Seconds, First_Hold_Seconds);
    EXPECT_TRUE(Begin_Login_Try(Admin_Door, "10.0.0.2").Allowed);
    Login_Succeeded(Admin_Door, "10.0.0.1");
    EXPECT_TRUE(Begin_Login_Try(Admin_Door, "10.0.0.1").Allowed);
    std::filesystem::current_path(old);
    auto mode = std::filesystem::status(site.Path + "/backup/login-failures").permissions();
    EXPECT_EQ(mode & (std::filesystem::perms::group_all | std::filesystem::perms::others_all), std::filesystem::perms::none);
}
