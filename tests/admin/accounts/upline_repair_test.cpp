// Upline repair: the set-based statements against the row-by-row walk they replace.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "accounts_fixture.h"

using namespace kivo_test;

namespace {

// The repair page's form: RESTORE_UPLINES=YES with RESTORE_OPTION as given, empty and unknown
// options included.
Form Repair(const std::string& option) { return {{"RESTORE_UPLINES", "YES"}, {"RESTORE_OPTION", option}}; }

// The walk one statement per row and level pair, as the repair was first described, with the
// referrals kept: a referrer is taken from a chain only where its first level names one, and an
// empty first level takes the member's referrer when that is a member.
void Row_By_Row_Tie_Up(const Test_Database& db, int levels) {
    auto column = [](int level) { return "Referrer_" + std::to_string(level); };
    // Neighbouring levels in turn, lowest first: an empty level takes the one above, which is then
    // cleared where it repeats it. {"", "w", ""} becomes {"w", "", ""}; each pass lifts a value
    // one level only, so {"", "", "c"} ends as {"", "c", ""}.
    for (int i = 1; i < levels; ++i) {
        db.Execute("UPDATE KIVO_Uplines SET " + column(i) + "=" + column(i + 1) + " WHERE " + column(i) + "=''");
        db.Execute("UPDATE KIVO_Uplines SET " + column(i + 1) + "='' WHERE " + column(i + 1) + "=" + column(i));
    }
    // A set first level becomes the member's Referrer, before the referrers are used below to
    // extend the chains.
    for (const auto& row : db.Query("SELECT Referrer_1 , Username FROM KIVO_Uplines WHERE Referrer_1 <> ''"))
        db.Execute("UPDATE KIVO_Members SET Referrer='" + row[0] + "' WHERE Username='" + row[1] + "'");
    // An empty first level takes the member's Referrer unless it names the member himself or no
    // member: e (ghost) and f (f) keep empty chains.
    for (const auto& row : db.Query("SELECT u.Username, m.Referrer FROM KIVO_Uplines u JOIN KIVO_Members m USING "
                                    "(Username) WHERE u.Referrer_1 = '' AND m.Referrer <> u.Username AND m.Referrer IN "
                                    "(SELECT Username FROM KIVO_Members)"))
        db.Execute("UPDATE KIVO_Uplines SET Referrer_1='" + row[1] + "' WHERE Username='" + row[0] + "'");
    // Read once, after the steps above changed the referrers: row[0] is the referrer, row[1] the
    // member.
    Rows referrers = db.Query("SELECT Referrer , Username FROM KIVO_Members WHERE Referrer <> ''");
    // Lowest level first, so each level is read after it was set: d with level 1 c gets c's
    // referrer b at level 2, then b's referrer a at level 3. A member with no referrer leaves the
    // level above unchanged.
    for (int i = 1; i < levels; ++i)
        for (const auto& row : referrers)
            db.Execute("UPDATE KIVO_Uplines SET " + column(i + 1) + "='" + row[0] + "' WHERE " + column(i) + "='" + row[1] + "'");
}

// Every upline row with its member's Referrer, in username order, so two databases compare as one
// string.
std::string State(const Test_Database& db) {
    std::string state;
    for (const auto& row : db.Query("SELECT u.*, m.Referrer FROM KIVO_Uplines u JOIN KIVO_Members m USING (Username) ORDER BY Username"))
        for (const auto& value : row) state += value + (value == row.back() ? "\n" : ",");
    return state;
}

}  // namespace

// w referred x, x referred y, y referred z; x is deleted, then each option is posted on a fresh
// site. An empty or unknown option is expected to leave the deletion's hole: y's chain {"", "w",
// ""}.
TEST(UplineRepair, TieUpAndCutUpMendTheChainsOfADeletedMember) {
    struct Case {
        std::string Option;
        std::vector<std::string> Y, Z;
        std::string Y_Referrer;
    };
    for (const Case& c : std::vector<Case>{{"TIE_UP", {"w", "", ""}, {"y", "w", ""}, "w"},
                                           {"CUT_UP", {"", "", ""}, {"y", "", ""}, ""},
                                           {"", {"", "w", ""}, {"y", "", "w"}, ""},
                                           {"OTHER", {"", "w", ""}, {"y", "", "w"}, ""}}) {
        Accounts_Console page;
        Add_Levels(page.Db(), 3);
        Add_Member(page.Db(), "w");
        Add_Member(page.Db(), "x", "w", {"w", "", ""});
        Add_Member(page.Db(), "y", "x", {"x", "w", ""});
        Add_Member(page.Db(), "z", "y", {"y", "x", "w"});
        // The deletion makes the holes that TIE_UP closes and CUT_UP clears above.
        page.Post("kivo08.cgi", {{"DEL_USER", "YES"}, {"USER", "x"}});
        page.Post("kivo08.cgi", Repair(c.Option));
        EXPECT_EQ(Chain_Of(page.Db(), "y", 3), c.Y) << c.Option;
        EXPECT_EQ(Chain_Of(page.Db(), "z", 3), c.Z) << c.Option;
        EXPECT_EQ(page.Value("SELECT Referrer FROM KIVO_Members WHERE Username='y'"), c.Y_Referrer) << c.Option;
    }
}

// Members who joined through referral links before the site had levels: their chains are empty
// when three levels are added on the sign-up options page, and the tie up builds every chain from
// their referrers and loses none of them. A referrer that is no member, or the member himself,
// starts no chain.
TEST(UplineRepair, TieUpBuildsTheChainsOfReferralsMadeBeforeTheLevels) {
    Accounts_Console page;
    // e names no member and f names himself; g is four below a, so its three levels keep d, c and
    // b.
    const std::vector<std::pair<std::string, std::string>> referrals = {
        {"a", ""}, {"b", "a"}, {"c", "b"}, {"d", "c"}, {"e", "ghost"}, {"f", "f"}, {"g", "d"}};
    for (const auto& [name, referrer] : referrals) Add_Member(page.Db(), name, referrer);
    // Adding three levels leaves three rows in KIVO_Members_Downline and every chain empty, as
    // checked before the repair.
    page.Post("kivo07.cgi", {{"Op", "ADD_DOWNLINE_LEVELS"}, {"LEVELS_TO_ADD", "3"}});
    ASSERT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_Members_Downline"), "3");
    ASSERT_EQ(Chain_Of(page.Db(), "d", 3), (std::vector<std::string>{"", "", ""}));

    page.Post("kivo08.cgi", Repair("TIE_UP"));
    const std::map<std::string, std::vector<std::string>> chains = {
        {"a", {"", "", ""}},  {"b", {"a", "", ""}}, {"c", {"b", "a", ""}},     {"d", {"c", "b", "a"}},
        {"e", {"", "", ""}},  {"f", {"", "", ""}},  {"g", {"d", "c", "b"}}};
    for (const auto& [name, chain] : chains) EXPECT_EQ(Chain_Of(page.Db(), name, 3), chain) << name;
    // The tie up keeps every Referrer, ghost and f's own name included.
    for (const auto& [name, referrer] : referrals)
        EXPECT_EQ(page.Value("SELECT Referrer FROM KIVO_Members WHERE Username='" + name + "'"), referrer) << name;
}

// a's holes at levels 1 and 2 lie under c, so one tie up lifts c one level, not two. With one
// level every table is expected as before, though a's level is empty and its referrer b is a
// member.
TEST(UplineRepair, TwoHolesAndASingleLevel) {
    Accounts_Console page;
    Add_Levels(page.Db(), 3);
    Add_Member(page.Db(), "c");
    Add_Member(page.Db(), "a", "", {"", "", "c"});
    page.Post("kivo08.cgi", Repair("TIE_UP"));
    EXPECT_EQ(Chain_Of(page.Db(), "a", 3), (std::vector<std::string>{"", "c", ""}));

    Accounts_Console single;
    Add_Levels(single.Db(), 1);
    Add_Member(single.Db(), "b");
    Add_Member(single.Db(), "a", "b", {""});
    std::string before = Checksum_All(single.Db());
    single.Post("kivo08.cgi", Repair("TIE_UP"));
    EXPECT_EQ(Checksum_All(single.Db()), before);
}

TEST(UplineRepair, SetBasedTieUpMatchesTheRowByRowWalk) {
    const int levels = 4, members = 300;
    for (unsigned seed : {1u, 2u}) {
        Accounts_Console page;
        const Test_Database walk;
        std::mt19937 random(seed);
        for (const Test_Database* db : {&page.Db(), &walk}) Add_Levels(*db, levels);
        // A random forest of referrals, then random deletions that leave holes.
        std::vector<std::string> names;
        std::string members_sql, uplines_sql;
        std::vector<std::vector<std::string>> chains;
        for (int i = 0; i < members; ++i) {
            std::string name = "m" + std::to_string(i);
            std::vector<std::string> chain(levels, "");
            std::string referrer;
            // About four in five members after the first get a referrer, always an earlier one (r
            // < i), so the referrals form a forest.
            if (i > 0 && random() % 5 != 0) {
                int r = static_cast<int>(random() % i);
                referrer = names[r];
                // Some joined before the site had levels: a referrer and an empty chain.
                if (random() % 7 != 0) {
                    chain[0] = referrer;
                    for (int l = 1; l < levels; ++l) chain[l] = chains[r][l - 1];
                }
            }
            names.push_back(name);
            chains.push_back(chain);
            members_sql += std::string(members_sql.empty() ? "" : ",") + "('" + name + "','" + referrer + "')";
            uplines_sql += std::string(uplines_sql.empty() ? "" : ",") + "('" + name + "','" + chain[0] + "','" +
                           chain[1] + "','" + chain[2] + "','" + chain[3] + "')";
        }
        for (const Test_Database* db : {&page.Db(), &walk}) {
            db->Execute("INSERT INTO KIVO_Members (Username, Referrer) VALUES " + members_sql);
            db->Execute("INSERT INTO KIVO_Uplines (Username, Referrer_1, Referrer_2, Referrer_3, Referrer_4) VALUES " +
                        uplines_sql);
        }
        // Forty deletions through the console leave the holes; the victims are random and may
        // repeat.
        for (int d = 0; d < 40; ++d) {
            std::string victim = names[random() % members];
            page.Post("kivo08.cgi", {{"DEL_USER", "YES"}, {"USER", victim}});
        }
        // The walk starts from the same state.
        walk.Execute("DELETE FROM KIVO_Members");
        walk.Execute("DELETE FROM KIVO_Uplines");
        for (const auto& row : page.Query("SELECT Username, Referrer FROM KIVO_Members"))
            walk.Execute("INSERT INTO KIVO_Members (Username, Referrer) VALUES ('" + row[0] + "','" + row[1] + "')");
        for (const auto& row : page.Query("SELECT * FROM KIVO_Uplines"))
            walk.Execute("INSERT INTO KIVO_Uplines VALUES ('" + row[0] + "','" + row[1] + "','" + row[2] + "','" + row[3] +
                         "','" + row[4] + "')");
        ASSERT_EQ(State(page.Db()), State(walk));
        // The repair runs set-based on the site and row by row on the walk, and the two results
        // must match.
        page.Post("kivo08.cgi", Repair("TIE_UP"));
        Row_By_Row_Tie_Up(walk, levels);
        EXPECT_EQ(State(page.Db()), State(walk)) << "seed " << seed;
    }
}
