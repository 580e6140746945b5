// Member records: add with the referrer's chain, edit with the rename that reaches every table,
// delete, and each of them whole or not at all.
#include <gtest/gtest.h>

#include "accounts_fixture.h"

using namespace kivo_test;

namespace {

// Builds the post that adds a member called name with the given referrer, its e-mail made from the
// name. Override takes the fields in more, so a case lists only what it changes, as the status and
// hostile-value cases do.
Form Add_Form(const std::string& name, const std::string& referrer, Form more = {}) {
    Form form = {{"STORE_NEW_USER_IN_DB", "YES"}, {"STORE_OP", "ADD_AN_USER"}, {"USERNAME", name},
                 {"EMAIL", name + "@example.com"}, {"PASSWORD", "pw"}, {"USER_TYPE", "default"},
                 {"REFERRER", referrer}, {"STATUS", "1"}, {"VACATION_END", ""}, {"NOTES", "it's noted"}};
    return Override(form, more);
}

// Builds the post that stores member user under name: equal names edit in place, different ones
// rename. The rename test reads back the e-mail, the password new pw and status 2 to see that the
// fields were written.
Form Edit_Form(const std::string& user, const std::string& name, Form more = {}) {
    Form form = {{"STORE_NEW_USER_IN_DB", "YES"}, {"STORE_OP", "STORE_USER_DETAILS"}, {"USER", user},
                 {"USERNAME", name}, {"EMAIL", name + "@new.example"}, {"PASSWORD", "new pw"},
                 {"USER_TYPE", "default"}, {"STATUS", "2"}, {"VACATION_END", ""}, {"NOTES", "edited"}};
    return Override(form, more);
}

// The opening of the red paragraph a refused post shows; a post that must succeed may not contain
// it.
const char* const Refusal = "<p style=\"color:red\">";

}  // namespace

// A new member takes its referrer, then the referrer's chain moved down one level with its last
// level dropped. bob's chain is {alice, "", ""}, so carol, referred by bob, gets {bob, alice, ""}.
// The referrer is found whatever its case and stored as the member's own spelling, so BOB gives
// bob. None of these adds is refused. A referrer that is the new name itself in any case, that
// names nobody, or that is empty leaves both the referrer and the chain empty.
TEST(MemberRecords, AddTakesTheReferrersChainOneLevelUp) {
    Accounts_Console page;
    Add_Levels(page.Db(), 3);
    Add_Member(page.Db(), "alice");
    Add_Member(page.Db(), "bob", "alice", {"alice", "", ""});
    struct Case {
        std::string Name, Referrer, Stored_Referrer;
        std::vector<std::string> Chain;
    };
    for (const Case& c : std::vector<Case>{{"carol", "bob", "bob", {"bob", "alice", ""}},
                                           {"dave", "BOB", "bob", {"bob", "alice", ""}},
                                           {"self", "self", "", {"", "", ""}},
                                           {"Myself", "MYSELF", "", {"", "", ""}},
                                           {"eve", "nobody", "", {"", "", ""}},
                                           {"frank", "", "", {"", "", ""}}}) {
        auto body = page.Post("kivo08.cgi", Add_Form(c.Name, c.Referrer)).Body;
        EXPECT_FALSE(Contains(body, Refusal)) << c.Name;
        EXPECT_EQ(page.Value("SELECT Referrer FROM KIVO_Members WHERE Username='" + c.Name + "'"), c.Stored_Referrer);
        EXPECT_EQ(Chain_Of(page.Db(), c.Name, 3), c.Chain) << c.Name;
    }
    // carol's row keeps the typed fields, the apostrophe in the notes included. The empty vacation
    // end is stored as NULL, Cash starts at zero with eight decimals, and the sign-up time is set,
    // so the last column reads 1.
    auto row = page.Query("SELECT Password, User_Type, Status, Vacation_End, Notes, Cash, Signup_Time IS NOT NULL "
                          "FROM KIVO_Members WHERE Username='carol'")[0];
    EXPECT_EQ(row, (std::vector<std::string>{"pw", "default", "1", "NULL", "it's noted", "0.00000000", "1"}));
}

// Each bad value is refused with its message, and the checksum stays as it was. ANN is taken
// because ann exists in another case. A status that only starts with a valid one, 1 OR 1, is
// refused as a whole.
TEST(MemberRecords, AddRefusesBadValuesBeforeWritingAnything) {
    Accounts_Console page;
    Add_Member(page.Db(), "ann");
    std::string before = Checksum_All(page.Db());
    struct Case {
        Form Fields;
        std::string Message;
    };
    for (const Case& c : std::vector<Case>{
             {Add_Form("", ""), "A user name is needed."},
             {Add_Form(std::string(33, 'x'), ""), "is longer than 32 characters."},
             {Add_Form("ANN", ""), "The user name ANN is taken."},
             {Add_Form("newbie", "", {{"STATUS", "1 OR 1"}}), "The status 1 OR 1 is not one of the list."},
         }) {
        Form form = c.Fields;
        auto body = page.Post("kivo08.cgi", form).Body;
        EXPECT_TRUE(Contains(body, c.Message)) << c.Message;
        // One snapshot serves each case because none of them may write anything.
        EXPECT_EQ(Checksum_All(page.Db()), before) << c.Message;
    }
}

// Quotes, an SQL comment and a backslash typed into a field are stored as the exact text. The
// sign-up info row and its matching column make Home Town a field the add writes; its name has a
// space and needs backticks.
TEST(MemberRecords, HostileValuesAreStoredAsText) {
    Accounts_Console page;
    page.Execute("INSERT INTO KIVO_Member_Signup_Info (Name) VALUES ('Home Town')");
    page.Execute("ALTER TABLE KIVO_Members ADD `Home Town` VARCHAR(64) NOT NULL DEFAULT '' AFTER Vacation_End");
    // Pasted unquoted into an assignment, this would close the string, set Cash to 1000 and
    // comment out the rest. The stored Cash of 0.00000000 shows it did not.
    std::string hostile = "x', Cash=1000 -- \\";
    auto body = page.Post("kivo08.cgi", Add_Form("o'neil", "", {{"EMAIL", hostile}, {"PASSWORD", hostile},
                                                                {"USER_TYPE", hostile}, {"NOTES", hostile},
                                                                {"Home Town", hostile}, {"VACATION_END", hostile}}))
                    .Body;
    EXPECT_FALSE(Contains(body, Refusal)) << body;
    // The C++ escapes give the SQL literal 'o\'neil', that is, the name o'neil.
    auto row = page.Query("SELECT E_Mail, Password, User_Type, Notes, `Home Town`, Cash, Vacation_End FROM KIVO_Members "
                          "WHERE Username='o\\'neil'");
    ASSERT_EQ(row.size(), 1u);
    // The string has 18 characters, so cutting User_Type to 32 keeps it whole. The hostile
    // vacation end is no date-time, and with no earlier value the add stores NULL.
    EXPECT_EQ(row[0], (std::vector<std::string>{hostile, hostile, hostile.substr(0, 32), hostile, hostile,
                                                "0.00000000", "NULL"}));
    // The vacation end: a date-time is stored, empty is NULL, anything else keeps the value.
    struct Case {
        std::string Typed, Stored;
    };
    // The cases run in order, and each expectation rests on the value left before it. A valid
    // date-time is stored. tomorrow and the impossible February 30 keep that value. An empty field
    // clears it to NULL.
    for (const Case& c : std::vector<Case>{{"2030-01-02 03:04:05", "2030-01-02 03:04:05"},
                                           {"tomorrow", "2030-01-02 03:04:05"},
                                           {"2030-02-30 00:00:00", "2030-01-02 03:04:05"},
                                           {"", "NULL"}}) {
        page.Post("kivo08.cgi", Edit_Form("o'neil", "o'neil", {{"VACATION_END", c.Typed}}));
        EXPECT_EQ(page.Value("SELECT IFNULL(Vacation_End,'NULL') FROM KIVO_Members WHERE Username='o\\'neil'"), c.Stored)
            << c.Typed;
    }
}

// Renaming bob to robert rewrites the rows that name bob: carol's referrer, bob's place in the
// chains of carol and dan, the advertiser of Referrer_Type 0, the payout request and the
// crediting. The advertiser of Referrer_Type 1 keeps bob, so only type-0 referrers follow the
// rename.
TEST(MemberRecords, RenameReachesEveryTableThatNamesTheMember) {
    Accounts_Console page;
    Add_Levels(page.Db(), 3);
    Add_Member(page.Db(), "alice");
    Add_Member(page.Db(), "bob", "alice", {"alice", "", ""});
    Add_Member(page.Db(), "carol", "bob", {"bob", "alice", ""});
    Add_Member(page.Db(), "dan", "carol", {"carol", "bob", "alice"});
    page.Execute("INSERT INTO KIVO_Advertisers (Business_Name, Referrer, Referrer_Type) VALUES ('shop', 'bob', 0), "
                 "('namesake', 'bob', 1)");
    page.Execute("INSERT INTO KIVO_Requested_Payouts (User, Amount, Date) VALUES ('bob', 5, CURDATE())");
    page.Execute("INSERT INTO KIVO_Creditings (Credit_Time, Amount, Credited_User) VALUES (NOW(), 1, 'bob')");
    auto body = page.Post("kivo08.cgi", Edit_Form("bob", "robert")).Body;
    EXPECT_FALSE(Contains(body, Refusal)) << body;
    // The renamed row carries the edited fields with its old referrer alice.
    EXPECT_EQ(page.Value("SELECT CONCAT(E_Mail,'|',Password,'|',Status,'|',Referrer) FROM KIVO_Members WHERE Username='robert'"),
              "robert@new.example|new pw|2|alice");
    EXPECT_EQ(page.Value("SELECT Referrer FROM KIVO_Members WHERE Username='carol'"), "robert");
    // robert's own chain is untouched. robert stands first in carol's chain and second in dan's,
    // with alice after him.
    EXPECT_EQ(Chain_Of(page.Db(), "robert", 3), (std::vector<std::string>{"alice", "", ""}));
    EXPECT_EQ(Chain_Of(page.Db(), "carol", 3), (std::vector<std::string>{"robert", "alice", ""}));
    EXPECT_EQ(Chain_Of(page.Db(), "dan", 3), (std::vector<std::string>{"carol", "robert", "alice"}));
    EXPECT_EQ(page.Value("SELECT Referrer FROM KIVO_Advertisers WHERE Business_Name='shop'"), "robert");
    EXPECT_EQ(page.Value("SELECT Referrer FROM KIVO_Advertisers WHERE Business_Name='namesake'"), "bob");
    EXPECT_EQ(page.Value("SELECT User FROM KIVO_Requested_Payouts"), "robert");
    EXPECT_EQ(page.Value("SELECT Credited_User FROM KIVO_Creditings"), "robert");
    EXPECT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_Members WHERE Username='bob'"), "0");

    // Storing without a new name changes the fields and no reference.
    page.Post("kivo08.cgi", Edit_Form("robert", "robert", {{"EMAIL", "same@x"}}));
    EXPECT_EQ(page.Value("SELECT E_Mail FROM KIVO_Members WHERE Username='robert'"), "same@x");
    EXPECT_EQ(page.Value("SELECT Referrer FROM KIVO_Members WHERE Username='carol'"), "robert");
}

// A refused or failing edit or delete leaves the checksum unchanged. The trigger fails the update
// of bob's payout request, a later statement of the rename than the member row. The unchanged
// checksum therefore shows that the earlier writes were undone too.
TEST(MemberRecords, EditsThatMustNotHappenChangeNothing) {
    Accounts_Console page;
    Add_Levels(page.Db(), 2);
    Add_Member(page.Db(), "ann");
    Add_Member(page.Db(), "bob", "ann", {"ann", ""});
    page.Execute("INSERT INTO KIVO_Requested_Payouts (User, Amount, Date) VALUES ('bob', 5, CURDATE())");
    // A trigger that refuses a later statement of the rename: the whole edit is undone.
    page.Execute("CREATE TRIGGER no_payout_rename BEFORE UPDATE ON KIVO_Requested_Payouts FOR EACH ROW "
                 "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='refused'");
    std::string before = Checksum_All(page.Db());
    struct Case {
        Form Fields;
        std::string Message;
    };
    // The stale form edits ghost, who does not exist, under the existing name ann. It is reported
    // as gone rather than as a taken name. A delete of ghost gets its own refusal.
    for (const Case& c : std::vector<Case>{
             {Edit_Form("bob", "robert"), "The user bob could not be stored."},
             // A stale form of a member deleted meanwhile, posted with another member's name.
             {Edit_Form("ghost", "ann"), "The user ghost does not exist any more."},
             {Edit_Form("bob", "ANN"), "The user name ANN is taken."},
             {Edit_Form("bob", ""), "A user name is needed."},
             {Edit_Form("bob", "bob", {{"STATUS", "7"}}), "The status 7 is not one of the list."},
             {{{"DEL_USER", "YES"}, {"USER", "ghost"}}, "The user ghost could not be deleted."},
         }) {
        Form form = c.Fields;
        auto body = page.Post("kivo08.cgi", form).Body;
        EXPECT_TRUE(Contains(body, c.Message)) << c.Message << body.substr(0, 3000);
        EXPECT_EQ(Checksum_All(page.Db()), before) << c.Message;
    }
}

// The trigger fails any update of KIVO_Uplines, and the add is refused there. The unchanged
// checksum shows that nothing of the add remains, the new member row included.
TEST(MemberRecords, AnAddRefusedLaterLeavesEveryTableAsItWas) {
    Accounts_Console page;
    Add_Levels(page.Db(), 2);
    Add_Member(page.Db(), "ann");
    page.Execute("CREATE TRIGGER no_chain BEFORE UPDATE ON KIVO_Uplines FOR EACH ROW "
                 "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='refused'");
    std::string before = Checksum_All(page.Db());
    auto body = page.Post("kivo08.cgi", Add_Form("bob", "ann")).Body;
    EXPECT_TRUE(Contains(body, "The user bob could not be added.")) << body;
    EXPECT_EQ(Checksum_All(page.Db()), before);
}

// Groups are known by their Group_<name>_Belonging columns. ann has only the gold flag, so the
// read-only GROUPS box lists gold alone with a trailing space. Status 1 is shown as the selected
// option active. The hidden STORE_OP names the store each form posts to, and the add form has no
// sign-up IP.
TEST(MemberRecords, FormShowsTheMemberAndHisGroups) {
    Accounts_Console page;
    page.Execute("INSERT INTO KIVO_Groups_of_Users (Name, Criteria) VALUES ('gold', 'Status=1'), ('silver', 'Status=0')");
    page.Execute("ALTER TABLE KIVO_Members ADD Group_gold_Belonging TINYINT(1) UNSIGNED NOT NULL DEFAULT 0 AFTER Points,"
                 " ADD Group_silver_Belonging TINYINT(1) UNSIGNED NOT NULL DEFAULT 0 AFTER Points");
    // The last argument holds column assignments for ann's row.
    Add_Member(page.Db(), "ann", "", {}, "Group_gold_Belonging=1, Signup_IP='1.2.3.4', Notes='my notes'");
    auto body = page.Post("kivo08.cgi", {{"Op", "EDIT_USER_DETAILS"}, {"USER", "ann"}}).Body;
    EXPECT_TRUE(Contains(body, "<h3> View / Edit <em>ann</em> details: </h3>"));
    EXPECT_TRUE(Contains(body, "name=\"SIGNUP_IP\" size=16 value=\"1.2.3.4\" readonly"));
    EXPECT_TRUE(Contains(body, "name=\"GROUPS\" rows=4 cols=48 readonly>gold </textarea>"));
    EXPECT_TRUE(Contains(body, ">my notes</textarea>"));
    EXPECT_TRUE(Contains(body, "<option value=\"1\" selected>active</option>"));
    EXPECT_TRUE(Contains(body, "name=\"STORE_OP\" value=\"STORE_USER_DETAILS\""));
    auto add = page.Post("kivo08.cgi", {{"Op", "ADD_AN_USER"}}).Body;
    EXPECT_TRUE(Contains(add, "<h3> Add an User: </h3>"));
    EXPECT_FALSE(Contains(add, "SIGNUP_IP"));
    EXPECT_TRUE(Contains(add, "name=\"STORE_OP\" value=\"ADD_AN_USER\""));
}

// Deleting x empties each reference to it: y's referrer, the first level of y's chain (w stays at
// the second), and the advertiser's referrer. x's chain row goes. One row in KIVO_Deleted_Users
// keeps x's name, e-mail, both times and deletion type 1.
TEST(MemberRecords, DeleteEmptiesEveryReferenceAndLogsOnlyRealDeletions) {
    Accounts_Console page;
    Add_Levels(page.Db(), 3);
    Add_Member(page.Db(), "w");
    Add_Member(page.Db(), "x", "w", {"w", "", ""});
    Add_Member(page.Db(), "y", "x", {"x", "w", ""});
    page.Execute("INSERT INTO KIVO_Advertisers (Business_Name, Referrer, Referrer_Type) VALUES ('shop', 'x', 0)");
    page.Post("kivo08.cgi", {{"DEL_USER", "YES"}, {"USER", "x"}});
    EXPECT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_Members WHERE Username='x'"), "0");
    // Chain_Of reports a member without a chain row as the single entry (no row).
    EXPECT_EQ(Chain_Of(page.Db(), "x", 3), (std::vector<std::string>{"(no row)"}));
    EXPECT_EQ(Chain_Of(page.Db(), "y", 3), (std::vector<std::string>{"", "w", ""}));
    EXPECT_EQ(page.Value("SELECT Referrer FROM KIVO_Members WHERE Username='y'"), "");
    EXPECT_EQ(page.Value("SELECT Referrer FROM KIVO_Advertisers"), "");
    EXPECT_EQ(page.Value("SELECT CONCAT(Username,'|',E_Mail,'|',Signup_Time IS NOT NULL,'|',Unsubscribe_Time IS NOT NULL,"
                         "'|',Deletion_Type) FROM KIVO_Deleted_Users"),
              "x|x@example.com|1|1|1");
    // Nobody of that name: nothing is deleted and nothing logged.
    std::string before = Checksum_All(page.Db());
    // x no longer exists and the quoted name matches nobody, so neither post deletes or logs
    // anything.
    page.Post("kivo08.cgi", {{"DEL_USER", "YES"}, {"USER", "x"}});
    page.Post("kivo08.cgi", {{"DEL_USER", "YES"}, {"USER", "' OR '1'='1"}});
    EXPECT_EQ(Checksum_All(page.Db()), before);
}

// The reset closes the gap b leaves and keeps the members' order, so a, c and d get 1, 2 and 3.
TEST(MemberRecords, RenumberGivesConsecutiveNumbers) {
    Accounts_Console page;
    for (const char* name : {"a", "b", "c", "d"}) Add_Member(page.Db(), name);
    page.Post("kivo08.cgi", {{"DEL_USER", "YES"}, {"USER", "b"}});
    page.Post("kivo08.cgi", {{"RESET_USERS_COUNTER", "YES"}});
    auto rows = page.Query("SELECT Number, Username FROM KIVO_Members ORDER BY Number");
    EXPECT_EQ(rows, (Rows{{"1", "a"}, {"2", "c"}, {"3", "d"}}));
}
