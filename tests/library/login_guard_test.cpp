// The login guard on its table: free failures, holds that grow per name, other names and
// addresses untouched, the address held across names, success and a quiet day forgetting the
// count; the allowances of the same store.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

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

TEST_F(Login_Guard, HoldsGrowPastTheFreeFailuresForThatAddressAndNameOnly) {
    const std::string guesser = "203.0.113.9", other = "198.51.100.7";
    const std::vector<std::string> alice = {"Alice"};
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
        Login_Try attempt = Begin_Login_Try(Member_Door, alice, guesser);
        EXPECT_EQ(attempt.Allowed, s.Allowed) << s.What;
        if (!s.Allowed) {
            EXPECT_GE(attempt.Wait_Seconds, s.Wait) << s.What;
            EXPECT_LE(attempt.Wait_Seconds, s.Wait + 2) << s.What;
        }
    }
    // The name is held in any of the ways its account is named, and with other names beside it.
    for (const std::vector<std::string>& names : {std::vector<std::string>{"ALICE"}, {"alice "}, {"Bob", "Alice"}})
        EXPECT_FALSE(Begin_Login_Try(Member_Door, names, guesser).Allowed) << names[0];
    // Another name from that address, another address and another door are not held up.
    EXPECT_TRUE(Begin_Login_Try(Member_Door, {"Bob"}, guesser).Allowed);
    EXPECT_TRUE(Begin_Login_Try(Member_Door, alice, other).Allowed);
    EXPECT_TRUE(Begin_Login_Try(Advertiser_Door, alice, guesser).Allowed);
    EXPECT_TRUE(Begin_Login_Try(Admin_Door, {}, guesser).Allowed);
    // A success clears its own name at its door only.
    Login_Succeeded(Member_Door, {"Alice", "alice@example.com"}, other);
    EXPECT_EQ(database->Value("SELECT COUNT(*) FROM KIVO_Login_Failures WHERE IP='" + other + "' AND Door='member'"), "0");
    EXPECT_FALSE(Begin_Login_Try(Member_Door, alice, guesser).Allowed);
    // The longest hold is a quarter of an hour, and a quiet day forgets the count.
    database->Execute("UPDATE KIVO_Login_Failures SET Failures=40,Held_Until=NOW() WHERE IP='" + guesser +
                      "' AND Account='Alice'");
    EXPECT_TRUE(Begin_Login_Try(Member_Door, alice, guesser).Allowed);
    // Counted from the failure just made, seconds ago at most: the longest hold, not a longer one.
    const long long held = Begin_Login_Try(Member_Door, alice, guesser).Wait_Seconds;
    EXPECT_GT(held, Longest_Hold_Seconds - 60);
    EXPECT_LE(held, Longest_Hold_Seconds);
    Age(*database, guesser, "1 DAY");
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(Begin_Login_Try(Member_Door, alice, guesser).Allowed) << i;
}

// Behind one address, one member's typing errors leave the others alone; many failures across
// names hold the address at that door; successes do not count against it.
TEST_F(Login_Guard, AnAddressIsHeldAcrossNamesOnlyAfterManyFailures) {
    const std::string shared = "192.0.2.44";
    for (int i = 0; i < 7; ++i) Begin_Login_Try(Member_Door, {"Typo"}, shared);
    EXPECT_FALSE(Begin_Login_Try(Member_Door, {"Typo"}, shared).Allowed);
    for (int i = 0; i < 30; ++i) {
        std::string name = "Member" + std::to_string(i);
        ASSERT_TRUE(Begin_Login_Try(Member_Door, {name}, shared).Allowed) << name;
        Login_Succeeded(Member_Door, {name}, shared);
    }
    // 6 failures counted so far (a held try counts nothing); 44 more names reach the limit.
    for (int i = 0; i < 44; ++i)
        EXPECT_TRUE(Begin_Login_Try(Member_Door, {"Guess" + std::to_string(i)}, shared).Allowed) << i;
    Login_Try held = Begin_Login_Try(Member_Door, {"Fresh"}, shared);
    EXPECT_FALSE(held.Allowed);
    EXPECT_GT(held.Wait_Seconds, Address_Window_Seconds - 60);
    EXPECT_TRUE(Begin_Login_Try(Advertiser_Door, {"Fresh"}, shared).Allowed);
    EXPECT_TRUE(Begin_Login_Try(Member_Door, {"Fresh"}, "192.0.2.45").Allowed);
    // The window passes: the address is free again, the names keep their own counts.
    database->Execute("UPDATE KIVO_Login_Failures SET Held_Until=NOW() WHERE Door='member*'");
    EXPECT_TRUE(Begin_Login_Try(Member_Door, {"Fresh"}, shared).Allowed);
    // At the administrator's door names count for nothing: the address is held whatever name it is given.
    for (int i = 0; i < 6; ++i) Begin_Login_Try(Admin_Door, {"n" + std::to_string(i)}, shared);
    EXPECT_FALSE(Begin_Login_Try(Admin_Door, {"another"}, shared).Allowed);
}

// Failures at one account from many addresses, each within its free ones, hold the account at
// its door for every address until a day has passed; other accounts and doors are not held.
TEST_F(Login_Guard, AnAccountIsHeldPastItsFailuresOfADayAcrossAddresses) {
    auto address = [](int i) { return "10.1." + std::to_string(i / 200) + "." + std::to_string(i % 200); };
    for (int i = 0; i < Account_Failures + 1; ++i)
        ASSERT_TRUE(Begin_Login_Try(Member_Door, {"Alice"}, address(i)).Allowed) << i;
    Login_Try held = Begin_Login_Try(Member_Door, {"ALICE"}, "10.2.0.1");
    EXPECT_FALSE(held.Allowed);
    EXPECT_GT(held.Wait_Seconds, 86400 - 60);
    EXPECT_FALSE(Begin_Login_Try(Member_Door, {"Alice"}, address(0)).Allowed) << "an address that counted before";
    EXPECT_TRUE(Begin_Login_Try(Member_Door, {"Bob"}, "10.2.0.1").Allowed);
    EXPECT_TRUE(Begin_Login_Try(Advertiser_Door, {"Alice"}, "10.2.0.1").Allowed);
    EXPECT_EQ(database->Value("SELECT SUM(Failures) FROM KIVO_Login_Failures WHERE Door='member' AND Account='Alice'"), "101")
        << "refused tries count nothing";
    // The oldest failure passes a day: 100 are left, no longer past the limit.
    database->Execute("UPDATE KIVO_Login_Failures SET Last_Try=Last_Try-INTERVAL 1 DAY WHERE Account='Alice' AND IP='10.1.0.0'");
    EXPECT_TRUE(Begin_Login_Try(Member_Door, {"Alice"}, "10.2.0.2").Allowed);
}

// A success forgets the rows quiet for a day without waiting for one that another connection
// holds: that one is passed over, left for a later success.
TEST_F(Login_Guard, ASuccessForgetsQuietRowsPassingOverAHeldOne) {
    database->Execute("INSERT INTO KIVO_Login_Failures (Door,IP,Account,Failures,Last_Try,Held_Until) VALUES "
                      "('member','10.0.0.1','Quiet',3,NOW()-INTERVAL 2 DAY,NOW()-INTERVAL 2 DAY),"
                      "('member','10.0.0.2','Held',3,NOW()-INTERVAL 2 DAY,NOW()-INTERVAL 2 DAY),"
                      "('member','10.0.0.3','Live',3,NOW()-INTERVAL 1 HOUR,NOW()-INTERVAL 1 HOUR)");
    const std::string left = "SELECT GROUP_CONCAT(Account ORDER BY Account) FROM KIVO_Login_Failures";
    {
        kivo_test::Held_Rows held(database->Name, "SELECT * FROM KIVO_Login_Failures WHERE Door='member' AND "
                                                  "IP='10.0.0.2' AND Account='Held' FOR UPDATE");
        auto start = std::chrono::steady_clock::now();
        Login_Succeeded(Member_Door, {"Alice"}, "10.0.0.9");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        EXPECT_EQ(database->Value(left), "Held,Live");
    }
    Login_Succeeded(Member_Door, {"Alice"}, "10.0.0.9");
    EXPECT_EQ(database->Value(left), "Live");
}

TEST_F(Login_Guard, AllowancesLimitWhatIsHandedOutPerWindow) {
    auto take = [](const std::string& address, const std::string& name) {
        return Take_Allowances({{"mail-to", "", name, 3, 900}, {"mail-from", address, "", 4, 900}});
    };
    struct Step {
        const char* What;
        const char* Address;
        const char* Name;
        bool Taken;
    } steps[] = {
        {"first to bob", "10.0.0.1", "bob@example.com", true},
        {"second, another spelling", "10.0.0.1", "BOB@example.com", true},
        {"third from another client", "10.0.0.2", "bob@example.com", true},
        {"a fourth to bob", "10.0.0.3", "bob@example.com", false},
        {"to ann", "10.0.0.1", "ann@example.com", true},
        {"to cy", "10.0.0.1", "cy@example.com", true},
        {"the client's fifth is refused", "10.0.0.1", "dee@example.com", false},
        {"a refused mail counted nothing for dee", "10.0.0.4", "dee@example.com", true},
    };
    for (const auto& s : steps) {
        Login_Try taken = take(s.Address, s.Name);
        EXPECT_EQ(taken.Allowed, s.Taken) << s.What;
        // A refusal tells how long the window still holds: it began with this test's first mails.
        if (!s.Taken) {
            EXPECT_TRUE(taken.Wait_Seconds > 800 && taken.Wait_Seconds <= 900) << s.What << taken.Wait_Seconds;
        }
    }
    // 13 minutes later bob's first mail has two minutes left in the window.
    Age(*database, "", "13 MINUTE");
    Login_Try held = take("10.0.0.5", "bob@example.com");
    EXPECT_FALSE(held.Allowed);
    EXPECT_TRUE(held.Wait_Seconds > 100 && held.Wait_Seconds <= 120) << held.Wait_Seconds;
    Age(*database, "", "2 MINUTE");
    Age(*database, "10.0.0.1", "15 MINUTE");
    EXPECT_TRUE(take("10.0.0.1", "bob@example.com").Allowed);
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
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(Begin_Login_Try(Admin_Door, {}, "10.0.0.1").Allowed) << i;
    Login_Try held = Begin_Login_Try(Admin_Door, {}, "10.0.0.1");
    EXPECT_FALSE(held.Allowed);
    EXPECT_EQ(held.Wait_Seconds, First_Hold_Seconds);
    EXPECT_TRUE(Begin_Login_Try(Admin_Door, {}, "10.0.0.2").Allowed);
    Login_Succeeded(Admin_Door, {}, "10.0.0.1");
    EXPECT_TRUE(Begin_Login_Try(Admin_Door, {}, "10.0.0.1").Allowed);
    std::filesystem::current_path(old);
    auto mode = std::filesystem::status(site.Path + "/backup/login-failures").permissions();
    EXPECT_EQ(mode & (std::filesystem::perms::group_all | std::filesystem::perms::others_all), std::filesystem::perms::none);
}
