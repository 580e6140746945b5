// The actions of the sign-up options page that change the shape of the accounts tables: referral
// levels, membership types and sign-up fields, seen in information_schema.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "signup_page.h"

using namespace kivo_test;

namespace {

// The page's refusal text for a bad entry, compared character for character with the shown
// message, so any change to the page's wording must be made here too.
const std::string Invalid = "You have entered a invalid value.";

// The expected column list of KIVO_Uplines: Username, then Referrer_from to Referrer_to,
// comma-joined. For example, (1,3) gives "Username,Referrer_1,Referrer_2,Referrer_3", and (1,0)
// gives just "Username", the shape with no levels.
std::string Upline_Columns(int from, int to) {
    std::string columns = "Username";
    for (int level = from; level <= to; ++level) columns += ",Referrer_" + std::to_string(level);
    return columns;
}

// Stored level numbers in ascending order as one comma list. GROUP_CONCAT gives NULL on an empty
// table and IFNULL turns that into "", so the result compares directly with the strings built from
// a level count.
std::string Levels(const Signup_Page& page) {
    return page.Value("SELECT IFNULL(GROUP_CONCAT(Level ORDER BY Level),'') FROM KIVO_Members_Downline");
}

// The column's declared type in the current database. The table and column names are pasted into
// the SQL text, so only names chosen by the tests belong here.
std::string Column_Type(const Signup_Page& page, const std::string& table, const std::string& column) {
    return page.Value("SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND "
                      "TABLE_NAME='" + table + "' AND COLUMN_NAME='" + column + "'");
}

}  // namespace

// The steps run in order on one page, and each step's level count is the state expected after it,
// so a refused step must repeat the count before it. For example, " 3" with a leading space is
// accepted and takes 2 to 5 levels. Deleting 2 of 5 leaves 1,2,3, so levels go from the deepest.
// Deleting 4 when 3 exist is refused, and deleting 3 leaves none.
TEST(ReferralLevels, LevelsAreAddedBelowAndDeletedFromTheDeepestWithTheirUplineColumns) {
    Signup_Page page;
    // ann exists before any level, so every column added later must be filled for an existing row,
    // as checked after the loop.
    page.Execute("INSERT INTO KIVO_Members (Username) VALUES ('ann');INSERT INTO KIVO_Uplines (Username) VALUES ('ann')");
    // op is the posted action, field its form field and value the raw entry. refused says whether
    // Invalid must be shown, and levels is the count expected afterwards. The last five steps
    // check the cap: from 0 levels, 51 and the largest int are refused and 50 is accepted. Then
    // one more is refused and deleting 49 leaves level 1.
    struct Step {
        const char* op;
        const char* field;
        const char* value;
        bool refused;
        int levels;
    } steps[] = {
        {"ADD_DOWNLINE_LEVELS", "LEVELS_TO_ADD", "2", false, 2},
        {"ADD_DOWNLINE_LEVELS", "LEVELS_TO_ADD", " 3", false, 5},
        {"ADD_DOWNLINE_LEVELS", "LEVELS_TO_ADD", "0", true, 5},
        {"ADD_DOWNLINE_LEVELS", "LEVELS_TO_ADD", "-2", true, 5},
        {"ADD_DOWNLINE_LEVELS", "LEVELS_TO_ADD", "2.5", true, 5},
        {"ADD_DOWNLINE_LEVELS", "LEVELS_TO_ADD", "x", true, 5},
        {"ADD_DOWNLINE_LEVELS", "LEVELS_TO_ADD", "", true, 5},
        {"DELETE_DOWNLINE_LEVELS", "LEVELS_TO_DEL", "2", false, 3},
        {"DELETE_DOWNLINE_LEVELS", "LEVELS_TO_DEL", "4", true, 3},
        {"DELETE_DOWNLINE_LEVELS", "LEVELS_TO_DEL", "0", true, 3},
        {"DELETE_DOWNLINE_LEVELS", "LEVELS_TO_DEL", "abc", true, 3},
        {"DELETE_DOWNLINE_LEVELS", "LEVELS_TO_DEL", "3", false, 0},
        // At most 50 levels in all.
        {"ADD_DOWNLINE_LEVELS", "LEVELS_TO_ADD", "51", true, 0},
        {"ADD_DOWNLINE_LEVELS", "LEVELS_TO_ADD", "2147483647", true, 0},
        {"ADD_DOWNLINE_LEVELS", "LEVELS_TO_ADD", "50", false, 50},
        {"ADD_DOWNLINE_LEVELS", "LEVELS_TO_ADD", "1", true, 50},
        {"DELETE_DOWNLINE_LEVELS", "LEVELS_TO_DEL", "49", false, 1},
    };
    for (const auto& s : steps) {
        // The brackets make a leading space or an empty value visible in a failure's trace.
        SCOPED_TRACE(std::string(s.op) + " [" + s.value + "]");
        auto response = page.Post(s.op, {{s.field, s.value}});
        Shown_Message shown = Message_Of(response.Body);
        // An accepted step shows no message at all: empty text and no section.
        EXPECT_EQ(shown.Text, s.refused ? Invalid : "");
        EXPECT_EQ(shown.Section, s.refused ? "members_downline" : "");
        std::string levels;
        // Builds "1,2,...,n" for n expected levels; for 0 it stays "", as Levels gives for an
        // empty table.
        for (int level = 1; level <= s.levels; ++level) levels += (level > 1 ? "," : "") + std::to_string(level);
        EXPECT_EQ(Levels(page), levels);
        // The upline columns must track the levels exactly, one Referrer_n for each level n,
        // including after refusals.
        EXPECT_EQ(page.Columns("KIVO_Uplines"), Upline_Columns(1, s.levels));
        if (s.levels == 0) {
            EXPECT_TRUE(Contains(Section(response.Body, "members_downline"), "There is no downline schema yet."));
        }
    }
    // Each upline column is as wide as a user name, empty for the members who were there, and
    // found through an index of its own.
    EXPECT_EQ(Column_Type(page, "KIVO_Uplines", "Referrer_1"), "varchar(32)");
    // CONCAT gives NULL if any argument is NULL, so "[]" shows ann's new column holds an empty
    // string and not NULL.
    EXPECT_EQ(page.Value("SELECT CONCAT('[',Referrer_1,']') FROM KIVO_Uplines WHERE Username='ann'"), "[]");
    // The index named Referrer_1 must exist and cover that column alone.
    EXPECT_EQ(page.Value("SELECT GROUP_CONCAT(COLUMN_NAME) FROM information_schema.STATISTICS WHERE "
                         "TABLE_SCHEMA=DATABASE() AND TABLE_NAME='KIVO_Uplines' AND INDEX_NAME='Referrer_1'"),
              "Referrer_1");
    // A new level earns nothing until its percentage is stored; the section shows its input.
    auto page_now = page.Post("");
    // After the last step only level 1 is left, and with nothing stored its commission input shows
    // 0.
    EXPECT_TRUE(Contains(Section(page_now.Body, "members_downline"),
                         "<input class=\"text\" type=text name=\"LEVEL_1_COMISSION\" value=\"0\" size=5>"));
}

// Levels 1 and 2 exist, then Referrer_4 is made by hand. Adding 3 makes level 3 whole, fails on
// level 4's taken column and never tries level 5.
TEST(ReferralLevels, AColumnMadeByHandFailsTheAddWithoutLeavingAMismatch) {
    Signup_Page page;
    page.Post("ADD_DOWNLINE_LEVELS", {{"LEVELS_TO_ADD", "2"}});
    page.Execute("ALTER TABLE KIVO_Uplines ADD Referrer_4 VARCHAR(32) NOT NULL DEFAULT 'x'");
    // Level 3 is made whole; level 4 finds its column taken and is taken back.
    auto response = page.Post("ADD_DOWNLINE_LEVELS", {{"LEVELS_TO_ADD", "3"}});
    // The failure shows the generic refusal text; the section is not checked here.
    EXPECT_EQ(Message_Of(response.Body).Text, Invalid);
    EXPECT_EQ(Levels(page), "1,2,3");
    // Columns are listed in table order, so Referrer_4 before Referrer_3 shows level 3's column
    // was appended after the hand-made one. Referrer_4 still being there shows the take-back of
    // level 4 drops no column the page did not make.
    EXPECT_EQ(page.Columns("KIVO_Uplines"), "Username,Referrer_1,Referrer_2,Referrer_4,Referrer_3");
    // The same again: nothing more is added, nothing is left half made.
    page.Post("ADD_DOWNLINE_LEVELS", {{"LEVELS_TO_ADD", "1"}});
    // The message of this second attempt is not checked, only that it adds no level and leaves no
    // half-made level 4.
    EXPECT_EQ(Levels(page), "1,2,3");
    EXPECT_EQ(page.Columns("KIVO_Uplines"), "Username,Referrer_1,Referrer_2,Referrer_4,Referrer_3");
}

// Ten posts run at once on one page. The adds sum to 1+2+1+3+1+2+1+1+2+1 = 15, so the levels must
// be exactly 1 to 15 with Referrer_1 to Referrer_15. Two posts numbering from the same deepest
// level would fail this, as would a skipped number.
TEST(ReferralLevels, ParallelAddsNumberEveryLevelOnceWithoutGaps) {
    Signup_Page page;
    const int adds[] = {1, 2, 1, 3, 1, 2, 1, 1, 2, 1};
    std::vector<std::thread> threads;
    std::vector<std::string> messages(std::size(adds));
    for (std::size_t i = 0; i < std::size(adds); ++i)
        threads.emplace_back([&, i] {
            auto response = page.Post("ADD_DOWNLINE_LEVELS", {{"LEVELS_TO_ADD", std::to_string(adds[i])}});
            messages[i] = Message_Of(response.Body).Text;
        });
    // Every thread is joined before its message is read; join also makes the thread's writes
    // visible here.
    for (auto& thread : threads) thread.join();
    // No post may be refused because another ran at the same time.
    for (const auto& message : messages) EXPECT_EQ(message, "");
    int total = 0;
    for (int add : adds) total += add;
    std::string levels;
    for (int level = 1; level <= total; ++level) levels += (level > 1 ? "," : "") + std::to_string(level);
    EXPECT_EQ(Levels(page), levels);
    EXPECT_EQ(page.Columns("KIVO_Uplines"), Upline_Columns(1, total));
}

TEST(MembershipTypes, ATypeComesAndGoesWithItsPercentageColumn) {
    Signup_Page page;
    page.Post("ADD_DOWNLINE_LEVELS", {{"LEVELS_TO_ADD", "2"}});
    // ann's type is set before the type exists, so the deletion below can be seen to leave member
    // rows alone.
    page.Execute("INSERT INTO KIVO_Members (Username, User_Type) VALUES ('ann','Gold')");
    auto added = page.Post("ADD_MEMBERSHIP_TYPE", {{"MEMBERSHIP_TYPE_TO_ADD", "Gold"}});
    // Count 0 means the page showed no message at all.
    EXPECT_EQ(Message_Of(added.Body).Count, 0);
    // Adding Gold appends Gold_Comission after the standard columns, and each of the two level
    // rows added above gets 0 in it.
    EXPECT_EQ(page.Columns("KIVO_Members_Downline"), "Level,Comission,Gold_Comission");
    EXPECT_EQ(Column_Type(page, "KIVO_Members_Downline", "Gold_Comission"), "double unsigned");
    EXPECT_EQ(page.Value("SELECT GROUP_CONCAT(Gold_Comission) FROM KIVO_Members_Downline"), "0,0");
    std::string section = Section(added.Body, "membership_types");
    // The section shows one percentage input per level, named Gold_LEVEL_n_COMISSION.
    EXPECT_TRUE(Contains(section, "<p>2: <input class=\"text\" type=text name=\"Gold_LEVEL_2_COMISSION\" value=\"0\" size=4></p>"));
    EXPECT_TRUE(Contains(section, "<select name=\"Gold_PRICE_TYPE\">"));

    // Stored: numbers as read, the cash-or-points selects only as one of their codes.
    Form settings = {{"Gold_PRICE", "12.5"},
                     {"Gold_PRICE_TYPE", "1"},
                     {"Gold_EXTRA_COMISSION_FOR_MEMBERS", "2"},
                     {"Gold_EXTRA_COMISSION_FOR_MEMBERS_TYPE", "1 OR 1=1"},
                     {"Gold_EXTRA_COMISSION_FOR_ADVERTISERS", "3"},
                     {"Gold_EXTRA_COMISSION_FOR_ADVERTISERS_TYPE", "1"},
                     {"Gold_MINIMUM_PAYOUT", "20"},
                     {"Gold_FREE_REFERRALS_PRIORITY", "4"},
                     {"Gold_LEVEL_1_COMISSION", "0"},
                     {"Gold_LEVEL_2_COMISSION", "1.5"}};
    // Extra_Comission_for_Members_Type is posted as "1 OR 1=1" and expected as 0 at position four,
    // since only a listed code is kept. The CASTs make the numeric columns print as 12.5 and 20
    // whatever their declared precision.
    auto stored = page.Post("STORE_MEMBERSHIP_TYPES_SETTINGS", settings);
    EXPECT_EQ(Message_Of(stored.Body).Count, 0);
    EXPECT_EQ(page.Value("SELECT CONCAT_WS('/',CAST(Price AS DOUBLE),Price_Type,CAST(Extra_Comission_for_Members AS DOUBLE),"
                         "Extra_Comission_for_Members_Type,CAST(Extra_Comission_for_Advertisers AS DOUBLE),"
                         "Extra_Comission_for_Advertisers_Type,CAST(Minimum_Payout AS DOUBLE),Free_Referrals_Priority) "
                         "FROM KIVO_Membership_Types"),
              "12.5/1/2/0/3/1/20/4");
    // Per-level percentages go into the type's own column by level: 0 for level 1 and 1.5 for
    // level 2.
    EXPECT_EQ(page.Value("SELECT GROUP_CONCAT(Gold_Comission ORDER BY Level) FROM KIVO_Members_Downline"), "0,1.5");

    // Deleted: the row, then the column; the members keep their type's name.
    auto deleted = page.Post("DELETE_MEMBERSHIP_TYPE", {{"MEMBERSHIP_TYPE_TO_DELETE", "gold"}});
    // The type is deleted though posted as "gold", so the name is matched here without regard to
    // letter case.
    EXPECT_EQ(Message_Of(deleted.Body).Count, 0);
    EXPECT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_Membership_Types"), "0");
    EXPECT_EQ(page.Columns("KIVO_Members_Downline"), "Level,Comission");
    // Deleting the type leaves the members' User_Type text as it was.
    EXPECT_EQ(page.Value("SELECT User_Type FROM KIVO_Members"), "Gold");
    EXPECT_TRUE(Contains(Section(deleted.Body, "membership_types"), "There is no membership type added."));
}

TEST(MembershipTypes, ATypeIsWholeOrAbsentAndOnlyAStoredTypeDropsAColumn) {
    Signup_Page page;
    // A percentage column made by hand: the type's row is taken back.
    page.Execute("ALTER TABLE KIVO_Members_Downline ADD Silver_Comission REAL UNSIGNED NOT NULL DEFAULT 0");
    auto refused = page.Post("ADD_MEMBERSHIP_TYPE", {{"MEMBERSHIP_TYPE_TO_ADD", "Silver"}});
    // The refusal names the type and shows in membership_types, and no Silver row is left behind.
    EXPECT_EQ(Message_Of(refused.Body).Text, "Can't add the membership type Silver");
    EXPECT_EQ(Message_Of(refused.Body).Section, "membership_types");
    EXPECT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_Membership_Types"), "0");
    // A name that no type has drops nothing, whatever column it names.
    for (const char* name : {"Silver", "Level", "Comission"}) {
        auto response = page.Post("DELETE_MEMBERSHIP_TYPE", {{"MEMBERSHIP_TYPE_TO_DELETE", name}});
        EXPECT_EQ(Message_Of(response.Body).Count, 0) << name;
    }
    EXPECT_EQ(page.Columns("KIVO_Members_Downline"), "Level,Comission,Silver_Comission");
}

TEST(SignupFields, FieldsAreColumnsAddedInPlaceAndDroppedWithTheirRow) {
    Signup_Page page;
    // Rows exist in both tables before any field is added, so each new column is added to a filled
    // table.
    page.Execute("INSERT INTO KIVO_Members (Username) VALUES ('ann');"
                 "INSERT INTO KIVO_Advertisers (Business_Name) VALUES ('Acme')");
    // A then B, for both families; only the member add's message is checked.
    for (const char* name : {"A", "B"}) {
        auto response = page.Post("ADD_MEMBER_SIGNUP_INFO", {{"MEMBER_SIGNUP_INFO_TO_ADD", name}});
        EXPECT_EQ(Message_Of(response.Body).Count, 0) << name;
        page.Post("ADD_ADVERTISER_SIGNUP_INFO", {{"ADVERTISER_SIGNUP_INFO_TO_ADD", name}});
    }
    std::string members = page.Columns("KIVO_Members");
    // B lands before A, between Vacation_End and Cash, so each new member field goes right after
    // Vacation_End. Advertiser fields are appended after Notes in the order they were added.
    EXPECT_TRUE(Contains(members, "Status,Vacation_End,B,A,Cash,")) << members;
    EXPECT_TRUE(page.Columns("KIVO_Advertisers").ends_with(",Notes,A,B"));
    EXPECT_EQ(Column_Type(page, "KIVO_Members", "A"), "varchar(32)");
    // A new field's row holds the default type varchar(32), choice 0, not required and doubles
    // allowed.
    EXPECT_EQ(page.Value("SELECT GROUP_CONCAT(CONCAT_WS('/',Name,MySQL_Info_Type,MySQL_Info_Type_Choice,Requirement,"
                         "Allow_Doubled) ORDER BY Name) FROM KIVO_Member_Signup_Info"),
              "A/varchar(32)/0/0/1,B/varchar(32)/0/0/1");
    auto section = Section(page.Post("").Body, "member_signup_info");
    // The stored type is the selected option, and Allow_Doubled shows as a checked box.
    EXPECT_TRUE(Contains(section, "<option value=\"varchar(32)\" selected >varchar(32)</option>"));
    EXPECT_TRUE(Contains(section, "name=\"A_ALLOW_DOUBLED\" value=\"YES\" checked >"));

    // A field row without its column (made by hand) fails the add, and the column is taken back.
    page.Execute("INSERT INTO KIVO_Member_Signup_Info (Name) VALUES ('Zed')");
    // A row named Zed already exists without a column. The expected text has two spaces between
    // "info" and the name, and the member columns must end as before the add.
    auto refused = page.Post("ADD_MEMBER_SIGNUP_INFO", {{"MEMBER_SIGNUP_INFO_TO_ADD", "Zed"}});
    EXPECT_EQ(Message_Of(refused.Body).Text, "Can't add the info  Zed");
    EXPECT_EQ(page.Columns("KIVO_Members"), members);

    // Deleting: the field's row and column; a column that no field row names stays.
    page.Execute("ALTER TABLE KIVO_Members ADD Ghost INT");
    // Run in order: the first A drops A's row and column, and the second A then finds no row.
    // Ghost and Cash have columns but no rows, and the empty name matches nothing, so each of
    // these is refused with its name.
    struct Delete {
        const char* name;
        const char* message;
    } deletes[] = {{"A", ""}, {"A", "Can't delete the info A"}, {"Ghost", "Can't delete the info Ghost"},
                   {"Cash", "Can't delete the info Cash"}, {"", "Can't delete the info "}};
    for (const auto& d : deletes) {
        auto response = page.Post("DELETE_MEMBER_SIGNUP_INFO", {{"MEMBER_SIGNUP_INFO_TO_DELETE", d.name}});
        EXPECT_EQ(Message_Of(response.Body).Text, d.message) << d.name;
    }
    members = page.Columns("KIVO_Members");
    EXPECT_FALSE(Contains(members, ",A,"));
    // B, the hand-made Ghost and the standard Cash column all survive the deletes.
    EXPECT_TRUE(Contains(members, ",B,") && Contains(members, ",Ghost") && Contains(members, ",Cash,"));
    // Zed's row survives: its add failed and it is never deleted.
    EXPECT_EQ(page.Value("SELECT GROUP_CONCAT(Name ORDER BY Name) FROM KIVO_Member_Signup_Info"), "B,Zed");
    // The advertiser family keeps its own A.
    EXPECT_TRUE(page.Columns("KIVO_Advertisers").ends_with(",Notes,A,B"));
}

TEST(SignupFields, ATypeChangesOnlyWhenItDiffersAndNeverLosesWhatMembersTyped) {
    Signup_Page page;
    for (const char* name : {"Age", "Town"}) page.Post("ADD_MEMBER_SIGNUP_INFO", {{"MEMBER_SIGNUP_INFO_TO_ADD", name}});
    // Age holds digits only and Town holds text or NULL; the loop checks that every step leaves
    // these values unchanged.
    page.Execute("INSERT INTO KIVO_Members (Username, Age, Town) VALUES ('ann','42','Paris'),('bob','7',NULL)");
    // A comment given by hand stays only while no statement redefines the column.
    page.Execute("ALTER TABLE KIVO_Members MODIFY Town VARCHAR(32) COMMENT 'by hand'");
    // Town's column comment serves as a marker. It stays "by hand" while no statement redefines
    // Town, and a redefinition without a comment leaves it empty.
    auto comment = [&] {
        return page.Value("SELECT COLUMN_COMMENT FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND "
                          "TABLE_NAME='KIVO_Members' AND COLUMN_NAME='Town'");
    };
    // Step 0 posts Town as "VARCHAR( 32 )", the same type in other letters and spacing, so the
    // column is not redefined and the row keeps the text as typed. Flags left out of a post are
    // stored as 0, as in step 1. Steps 2 to 4 are refused but still store the flags. In step 5
    // Age's choice 2 is neither kind and is ignored without a message.
    struct Step {
        Form fields;
        const char* message;
        const char* age_type;   // of the column
        const char* town_type;  // of the column
        const char* stored;     // the rows: Name/MySQL_Info_Type/Choice/Requirement/Allow_Doubled
        // Whether Town's column was redefined, which the comment marker shows.
        bool town_redefined;
    } steps[] = {
        // The same type again, picked or typed in other letters: no change of the column.
        {{{"Age_INFO_TYPE_CHOICE", "0"}, {"Age_INFO_TYPE", "varchar(32)"}, {"Town_INFO_TYPE_CHOICE", "1"},
          {"Town_INFO_TYPE_ALT", "VARCHAR( 32 )"}, {"Town_REQUIREMENT", "YES"}, {"Town_ALLOW_DOUBLED", "YES"}},
         "", "varchar(32)", "varchar(32)", "Age/varchar(32)/0/0/0,Town/VARCHAR( 32 )/1/1/1", false},
        // Numbers only: the change to int keeps them.
        {{{"Age_INFO_TYPE_CHOICE", "0"}, {"Age_INFO_TYPE", "int"}, {"Town_INFO_TYPE_CHOICE", "1"},
          {"Town_INFO_TYPE_ALT", "varchar(32)"}},
         "", "int(11)", "varchar(32)", "Age/int/0/0/0,Town/varchar(32)/1/0/0", false},
        // Text into int would become 0: refused, the values and the stored type kept, the flags stored.
        {{{"Age_INFO_TYPE_CHOICE", "0"}, {"Age_INFO_TYPE", "int"}, {"Town_INFO_TYPE_CHOICE", "0"},
          {"Town_INFO_TYPE", "int"}, {"Town_REQUIREMENT", "YES"}},
         "You have entered a invalid value.", "int(11)", "varchar(32)", "Age/int/0/0/0,Town/varchar(32)/1/1/0",
         false},
        // Too short for what is stored: refused, not cut.
        {{{"Town_INFO_TYPE_CHOICE", "1"}, {"Town_INFO_TYPE_ALT", "char(2)"}},
         "You have entered a invalid value.", "int(11)", "varchar(32)", "Age/int/0/0/0,Town/varchar(32)/1/0/0",
         false},
        // Types outside the grammar or the list, and a choice of neither kind.
        {{{"Age_INFO_TYPE_CHOICE", "0"}, {"Age_INFO_TYPE", "INT"}, {"Town_INFO_TYPE_CHOICE", "1"},
          {"Town_INFO_TYPE_ALT", "varchar(32), DROP Username"}},
         "You have entered a invalid value.", "int(11)", "varchar(32)", "Age/int/0/0/0,Town/varchar(32)/1/0/0",
         false},
        {{{"Age_INFO_TYPE_CHOICE", "2"}, {"Age_INFO_TYPE", "text"}, {"Town_INFO_TYPE_CHOICE", "1"},
          {"Town_INFO_TYPE_ALT", "text"}},
         "", "int(11)", "text", "Age/int/0/0/0,Town/text/1/0/0", true},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(i);
        auto response = page.Post("STORE_MEMBER_SIGNUP_INFO_SETTINGS", s.fields);
        Shown_Message shown = Message_Of(response.Body);
        EXPECT_EQ(shown.Text, s.message);
        // The section is checked only when a message is shown.
        if (shown.Count) {
            EXPECT_EQ(shown.Section, "member_signup_info");
        }
        // Age's column reads int(11) once changed, while its row keeps "int" as chosen.
        EXPECT_EQ(Column_Type(page, "KIVO_Members", "Age"), s.age_type);
        EXPECT_EQ(Column_Type(page, "KIVO_Members", "Town"), s.town_type);
        EXPECT_EQ(page.Value("SELECT GROUP_CONCAT(CONCAT_WS('/',Name,MySQL_Info_Type,MySQL_Info_Type_Choice,"
                             "Requirement,Allow_Doubled) ORDER BY Name) FROM KIVO_Member_Signup_Info"),
                  s.stored);
        EXPECT_EQ(comment(), s.town_redefined ? "" : "by hand");
        // bob's NULL Town prints as "-" through IFNULL. These values must survive every step,
        // refused or not.
        EXPECT_EQ(page.Value("SELECT GROUP_CONCAT(CONCAT_WS('/',Username,Age,IFNULL(Town,'-')) ORDER BY Username) "
                             "FROM KIVO_Members"),
                  "ann/42/Paris,bob/7/-");
    }
    // A typed type shows in its box with the second button marked; no option is picked for it.
    auto section = Section(page.Post("").Body, "member_signup_info");
    // A typed type shows in the text box with choice 1 marked.
    EXPECT_TRUE(Contains(section, "name=\"Town_INFO_TYPE_CHOICE\" value=\"1\" checked > <input class=\"text\" type=text "
                                  "name=\"Town_INFO_TYPE_ALT\" value=\"text\" size=16 maxlength=64>"));
    // Age's list choice shows as the selected option.
    EXPECT_TRUE(Contains(section, "<option value=\"int\" selected >int</option>"));
}

TEST(SignupOptions, HostileNamesAndEntriesNeverChangeTheShapeOfTheAccountsTables) {
    Signup_Page page;
    // One level is added so the uplines and downline tables have a shape of their own to compare.
    page.Post("ADD_DOWNLINE_LEVELS", {{"LEVELS_TO_ADD", "1"}});
    const char* tables[] = {"KIVO_Members", "KIVO_Advertisers", "KIVO_Uplines", "KIVO_Members_Downline"};
    std::map<std::string, std::string> before;
    // Snapshot of each table's columns, compared after every name has been tried.
    for (const char* table : tables) before[table] = page.Columns(table);

    const std::string long17(17, 'n'), long65(65, 'f');
    struct Case {
        std::string name;
        // long17 is accepted as a field but not as a type, and long65 is refused by both. Cash and
        // E_Mail are accepted as types but not as fields.
        bool type_taken, field_taken;  // accepted as a membership type, as a field of both families
    } cases[] = {
        {"a'b", false, false},          {"a`b", false, false},          {"a b", false, false},
        {"x DROP Username", false, false}, {"x`,DROP Username,ADD `y", false, false},
        {"<b>&x", false, false},        {long17, false, true},         {long65, false, false},
        {"Cash", true, false},          {"E_Mail", true, false},     {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("[" + c.name + "]");
        // Names appear HTML-escaped in messages: "<b>&x" becomes "&lt;b&gt;&amp;x" and "a'b"
        // becomes "a&#39;b"; the others appear as they are.
        std::string shown_name = c.name == "<b>&x" ? "&lt;b&gt;&amp;x" : c.name == "a'b" ? "a&#39;b" : c.name;
        auto type = page.Post("ADD_MEMBERSHIP_TYPE", {{"MEMBERSHIP_TYPE_TO_ADD", c.name}});
        EXPECT_EQ(Message_Of(type.Body).Text, c.type_taken ? "" : "Can't add the membership type " + shown_name);
        auto member = page.Post("ADD_MEMBER_SIGNUP_INFO", {{"MEMBER_SIGNUP_INFO_TO_ADD", c.name}});
        // Two spaces between "info" and the name are part of the text.
        EXPECT_EQ(Message_Of(member.Body).Text, c.field_taken ? "" : "Can't add the info  " + shown_name);
        auto advertiser = page.Post("ADD_ADVERTISER_SIGNUP_INFO", {{"ADVERTISER_SIGNUP_INFO_TO_ADD", c.name}});
        EXPECT_EQ(Message_Of(advertiser.Body).Text, c.field_taken ? "" : "Can't add the info  " + shown_name);
        // Deleting by any of these names drops only what the page itself made.
        page.Post("DELETE_MEMBER_SIGNUP_INFO", {{"MEMBER_SIGNUP_INFO_TO_DELETE", c.name}});
        page.Post("DELETE_ADVERTISER_SIGNUP_INFO", {{"ADVERTISER_SIGNUP_INFO_TO_DELETE", c.name}});
        page.Post("DELETE_MEMBERSHIP_TYPE", {{"MEMBERSHIP_TYPE_TO_DELETE", c.name}});
    }
    for (const char* table : tables) EXPECT_EQ(page.Columns(table), before[table]) << table;
    // No type or field row survives all the cases.
    EXPECT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_Membership_Types"), "0");
    EXPECT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_Member_Signup_Info"), "0");
}

// A change of a table's shape while another connection has the table in use (a long query, an
// open transaction) waits for it a short while at a time; when the table stays in use it gives up
// within the database user's wait for a table, names the cause and changes nothing, and when the
// table is let go meanwhile the change is made whole.
TEST(SignupOptions, AChangeOfATableInUseNamesItsCauseAndChangesNothing) {
    Signup_Page page;
    // The level and the field Yew give the deletes below something to act on.
    page.Post("ADD_DOWNLINE_LEVELS", {{"LEVELS_TO_ADD", "2"}});
    page.Post("ADD_MEMBER_SIGNUP_INFO", {{"MEMBER_SIGNUP_INFO_TO_ADD", "Yew"}});
    // The programs now wait only a short time for a table in use.
    page.Site.Use_Short_Table_Wait();
    const std::string& cause = Table_In_Use_Text;
    // Cases run in order on the same state. The first three change nothing, the fourth adds Zed
    // and the fifth deletes Yew, which leaves "Zed/Zed" at the end. held is the table another
    // connection keeps in use, lets_go says whether a duration is given to the reader, and an
    // empty message means the change was done.
    const struct {
        const char* what;
        const char* op;
        Form fields;
        const char* held;
        bool lets_go;
        std::string message;  // empty: done
    } cases[] = {
        {"a sign-up field added", "ADD_MEMBER_SIGNUP_INFO", {{"MEMBER_SIGNUP_INFO_TO_ADD", "Zed"}}, "KIVO_Members",
         false, "Can't add the info  Zed: " + cause},
        {"a sign-up field deleted", "DELETE_MEMBER_SIGNUP_INFO", {{"MEMBER_SIGNUP_INFO_TO_DELETE", "Yew"}},
         "KIVO_Members", false, "Can't delete the info Yew: " + cause},
        {"a referral level deleted", "DELETE_DOWNLINE_LEVELS", {{"LEVELS_TO_DEL", "1"}}, "KIVO_Uplines", false,
         "Can't change the tables: " + cause},
        {"a sign-up field added when let go", "ADD_MEMBER_SIGNUP_INFO", {{"MEMBER_SIGNUP_INFO_TO_ADD", "Zed"}},
         "KIVO_Members", true, ""},
        {"a sign-up field deleted when let go", "DELETE_MEMBER_SIGNUP_INFO", {{"MEMBER_SIGNUP_INFO_TO_DELETE", "Yew"}},
         "KIVO_Members", true, ""},
    };
    // Each field's row and column agree: the rows, and the columns of the fields' names.
    auto fields = [&] {
        // Rows named, then existing columns named Yew or Zed; equal halves mean every field row
        // has its column and no column is left without its row.
        return page.Value("SELECT GROUP_CONCAT(Name ORDER BY Name) FROM KIVO_Member_Signup_Info") + "/" +
               page.Value("SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY COLUMN_NAME) FROM information_schema.COLUMNS WHERE "
                          "TABLE_SCHEMA=DATABASE() AND TABLE_NAME='KIVO_Members' AND COLUMN_NAME IN ('Yew','Zed')");
    };
    auto shape = [&] {
        return page.Columns("KIVO_Members") + "/" + page.Columns("KIVO_Uplines") + "/" + Levels(page) + "/" +
               page.Value("SELECT GROUP_CONCAT(Name) FROM KIVO_Member_Signup_Info");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string before = shape();
        Cgi_Response response;
        {
            // With lets_go the reader gets a 3000 ms duration, otherwise none. It lives only in
            // this block, so it is gone before the checks.
            Table_In_Use reader(page.Site.Db.Name, c.held,
                                c.lets_go ? std::optional(std::chrono::milliseconds(3000)) : std::nullopt);
            response = page.Post(c.op, c.fields);
        }
        EXPECT_EQ(Message_Of(response.Body).Text, c.message);
        // When the table is let go the change must happen; when it is held the shape must stay
        // exactly as before.
        if (c.lets_go) EXPECT_NE(shape(), before);
        else EXPECT_EQ(shape(), before);
        // Rows and columns must agree after every case, refused or done.
        EXPECT_EQ(fields().substr(0, fields().find('/')), fields().substr(fields().find('/') + 1));
    }
    EXPECT_EQ(fields(), "Zed/Zed");
}
