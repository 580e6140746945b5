// Groups of users: the name check, the flag column with its index, the condition refused as a
// whole, the rename reaching campaigns and mails, the refresh and the delete.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "accounts_fixture.h"

using namespace kivo_test;

namespace {

Form Add_Group(const std::string& name, const std::string& criteria) {
    return {{"STORE_NEW_GROUP_IN_DB", "YES"}, {"STORE_OP", "ADD_A_GROUP"}, {"GROUP_NAME", name}, {"GROUP_CRITERIA", criteria}};
}

Form Change_Group(const std::string& group, const std::string& name, const std::string& criteria) {
    return {{"STORE_NEW_GROUP_IN_DB", "YES"}, {"STORE_OP", "STORE_GROUP_DETAILS"}, {"GROUP", group},
            {"GROUP_NAME", name}, {"GROUP_CRITERIA", criteria}};
}

std::string Flags(const Accounts_Console& page, const std::string& group) {
    std::string flags;
    for (const auto& row : page.Query("SELECT `Group_" + group + "_Belonging` FROM KIVO_Members ORDER BY Number")) flags += row[0];
    return flags;
}

std::string Columns_After_Points(const Accounts_Console& page) {
    std::string columns;
    bool after = false;
    for (const auto& row : page.Query("SHOW COLUMNS FROM KIVO_Members")) {
        if (row[0] == "Notes") break;
        if (after) columns += row[0] + " ";
        after = after || row[0] == "Points";
    }
    return columns;
}

}  // namespace

TEST(MemberGroups, GoldGetsItsColumnFlagsAndShowsTheStatementEscaped) {
    Accounts_Console page;
    Add_Member(page.Db(), "ann", "", {}, "User_Type='gold'");
    Add_Member(page.Db(), "bob");
    Add_Member(page.Db(), "cid", "", {}, "User_Type='gold'");
    auto body = page.Post("kivo08.cgi", Add_Group("gold", "User_Type='gold'")).Body;
    EXPECT_EQ(page.Value("SELECT Criteria FROM KIVO_Groups_of_Users WHERE Name='gold'"), "User_Type=\"gold\"");
    EXPECT_EQ(Flags(page, "gold"), "101");
    // The statement run is the condition as stored, which the refresh runs too.
    EXPECT_TRUE(Contains(body, "\nUPDATE KIVO_Members SET `Group_gold_Belonging`=1 WHERE (User_Type=&quot;gold&quot;)\n"));
    EXPECT_EQ(page.Value("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA=DATABASE() AND "
                         "TABLE_NAME='KIVO_Members' AND COLUMN_NAME='Group_gold_Belonging'"),
              "1");
    // The main view counts the members; a second group's flag comes first after Points.
    EXPECT_TRUE(Contains(body, "<td class=\"data\">gold</td>\n"));
    EXPECT_TRUE(Contains(body, "<td class=\"data\">2</td>"));
    page.Post("kivo08.cgi", Add_Group("silver", "Status=1"));
    EXPECT_EQ(Columns_After_Points(page), "Group_silver_Belonging Group_gold_Belonging ");
    // A member added by hand belongs to no group until the groups are refreshed.
    page.Post("kivo08.cgi", {{"STORE_NEW_USER_IN_DB", "YES"}, {"STORE_OP", "ADD_AN_USER"}, {"USERNAME", "dee"},
                             {"USER_TYPE", "gold"}, {"STATUS", "1"}});
    EXPECT_EQ(Flags(page, "gold"), "1010");
    page.Post("kivo08.cgi", {{"REFRESH_GROUPS", "YES"}});
    EXPECT_EQ(Flags(page, "gold"), "1011");
    EXPECT_EQ(Flags(page, "silver"), "1111");
    // A group whose stored name this page would refuse has no column to refresh, and says so.
    page.Execute("INSERT INTO KIVO_Groups_of_Users (Name, Criteria) VALUES ('a-b', '1')");
    body = page.Post("kivo08.cgi", {{"REFRESH_GROUPS", "YES"}}).Body;
    EXPECT_TRUE(Contains(body, "The group a-b is not refreshed: its name must be 1 to 32 letters")) << body;
    EXPECT_EQ(Flags(page, "gold"), "1011");
}

TEST(MemberGroups, RefusedNamesAndConditionsLeaveNoTrace) {
    Accounts_Console page;
    Add_Member(page.Db(), "ann");
    page.Post("kivo08.cgi", Add_Group("gold", "Status=1"));
    std::string before = Checksum_All(page.Db()), columns = Columns_After_Points(page);
    struct Case {
        Form Fields;
        std::string Message;
    };
    for (const Case& c : std::vector<Case>{
             {Add_Group("x`; DROP TABLE KIVO_Members; --", "1"), "must be 1 to 32 letters, digits or underscores."},
             {Add_Group("a b", "1"), "must be 1 to 32 letters"},
             {Add_Group("", "1"), "must be 1 to 32 letters"},
             {Add_Group(std::string(33, 'g'), "1"), "must be 1 to 32 letters"},
             {Add_Group("gold", "1"), "The group gold already exists."},
             {Add_Group("GOLD", "1"), "The group GOLD already exists."},
             {Add_Group("bad", "No_Such_Column=1"), "The condition of the group bad is refused"},
             {Add_Group("bad", "1=1) OR (SELECT"), "The condition of the group bad is refused"},
             {Add_Group("bad", ""), "needs a condition"},
             {Change_Group("gold", "gold", "No_Such_Column=1"), "The condition of the group gold is refused"},
             {Change_Group("gold", "platinum", "No_Such_Column=1"), "The condition of the group gold is refused"},
             {Change_Group("nothing", "other", "1"), "The group nothing does not exist any more."},
             {Change_Group("gold", "a-b", "1"), "must be 1 to 32 letters"},
             {{{"DEL_GROUP", "YES"}, {"GROUP", "nothing"}}, "The group nothing could not be deleted: there is no such group."},
         }) {
        auto body = page.Post("kivo08.cgi", c.Fields).Body;
        EXPECT_TRUE(Contains(body, c.Message)) << c.Message;
        EXPECT_EQ(Checksum_All(page.Db()), before) << c.Message;
        EXPECT_EQ(Columns_After_Points(page), columns) << c.Message;
        EXPECT_EQ(page.Value("SELECT GROUP_CONCAT(Name) FROM KIVO_Groups_of_Users"), "gold") << c.Message;
    }
}

TEST(MemberGroups, ChangeRenamesTheColumnAndEveryoneNamingTheGroup) {
    Accounts_Console page;
    Add_Member(page.Db(), "ann", "", {}, "Status=1");
    Add_Member(page.Db(), "bob", "", {}, "Status=0");
    page.Post("kivo08.cgi", Add_Group("gold", "Status=1"));
    page.Execute("INSERT INTO KIVO_PTC_Campaigns (Name, Target_Group) VALUES ('c1', 'gold'), ('c2', 'other')");
    page.Execute("INSERT INTO KIVO_PTS_Campaigns (Name, Target_Group) VALUES ('s1', 'gold')");
    page.Execute("INSERT INTO KIVO_Mail_Messages (Name, Recipient_Type, Recipient) VALUES ('m1', 4, 'gold'), "
                 "('m2', 0, 'gold')");
    // A narrower condition only adds flags: bob keeps none, ann keeps hers until a refresh.
    page.Post("kivo08.cgi", Change_Group("gold", "platinum", "Status=0"));
    EXPECT_EQ(Flags(page, "platinum"), "11");
    EXPECT_EQ(page.Value("SELECT CONCAT(Name,'|',Criteria) FROM KIVO_Groups_of_Users"), "platinum|Status=0");
    EXPECT_EQ(page.Value("SELECT GROUP_CONCAT(Target_Group ORDER BY Name) FROM KIVO_PTC_Campaigns"), "platinum,other");
    EXPECT_EQ(page.Value("SELECT Target_Group FROM KIVO_PTS_Campaigns"), "platinum");
    EXPECT_EQ(page.Value("SELECT GROUP_CONCAT(Recipient ORDER BY Name) FROM KIVO_Mail_Messages"), "platinum,gold");
    page.Post("kivo08.cgi", {{"REFRESH_GROUPS", "YES"}});
    EXPECT_EQ(Flags(page, "platinum"), "01");
    // The form shows the stored group.
    auto form = page.Post("kivo08.cgi", {{"Op", "EDIT_GROUP_DETAILS"}, {"GROUP", "platinum"}}).Body;
    EXPECT_TRUE(Contains(form, "name=\"GROUP_NAME\" size=16 maxlength=32 value=\"platinum\""));
    EXPECT_TRUE(Contains(form, ">Status=0</textarea>"));
}

TEST(MemberGroups, DeleteDropsTheColumnOnlyWithItsRow) {
    Accounts_Console page;
    Add_Member(page.Db(), "ann");
    page.Post("kivo08.cgi", Add_Group("gold", "1"));
    page.Post("kivo08.cgi", Add_Group("silver", "1"));
    page.Post("kivo08.cgi", {{"DEL_GROUP", "YES"}, {"GROUP", "nothing"}});
    EXPECT_EQ(Columns_After_Points(page), "Group_silver_Belonging Group_gold_Belonging ");
    auto body = page.Post("kivo08.cgi", {{"DEL_GROUP", "YES"}, {"GROUP", "gold"}}).Body;
    EXPECT_EQ(Columns_After_Points(page), "Group_silver_Belonging ");
    EXPECT_EQ(page.Value("SELECT GROUP_CONCAT(Name) FROM KIVO_Groups_of_Users"), "silver");
    EXPECT_FALSE(Contains(body, "GROUP=gold"));
    page.Post("kivo08.cgi", {{"RESET_GROUPS_COUNTER", "YES"}});
    EXPECT_EQ(page.Value("SELECT Number FROM KIVO_Groups_of_Users"), "1");
}

// While another connection has the members' table in use (a long query, an open transaction), a
// group's column cannot be added, renamed or dropped, nor the counters renumbered: the page names
// the cause once its wait is over, and no group is left without its column. A delete removes the
// row first and names the column it had to leave. A connection that lets go within the wait lets
// the change through whole.
TEST(MemberGroups, AMembersTableInUseNamesItsCauseAndLeavesEveryGroupWhole) {
    Accounts_Console page;
    Add_Member(page.Db(), "ann");
    Add_Member(page.Db(), "bob");
    page.Execute("DELETE FROM KIVO_Members WHERE Username='ann'");
    page.Post("kivo08.cgi", Add_Group("gold", "Status=1"));
    page.Site.Use_Short_Table_Wait();
    const std::string cause = ": " + Table_In_Use_Text;
    // A reset waits for the table's lock before its first step: nothing changes.
    auto counter_refused = [](const std::string& table) {
        return "The counter could not be reset: " + Table_In_Use_Text_Naming(table);
    };
    auto state = [&] {
        return page.Value("SELECT GROUP_CONCAT(CONCAT(Name,'/',Criteria) ORDER BY Number) FROM KIVO_Groups_of_Users") +
               " " + Columns_After_Points(page) + page.Value("SELECT GROUP_CONCAT(Number) FROM KIVO_Members");
    };
    const struct {
        const char* what;
        Form fields;
        const char* table;
        bool lets_go;
        std::string message;  // none when done
        std::string after;
    } cases[] = {
        {"an add", Add_Group("silver", "1"), "KIVO_Members", false, "The group silver could not be added" + cause,
         "gold/Status=1 Group_gold_Belonging 2"},
        {"a rename", Change_Group("gold", "platinum", "1"), "KIVO_Members", false,
         "The group gold could not be renamed" + cause, "gold/Status=1 Group_gold_Belonging 2"},
        {"the members renumbered", {{"RESET_USERS_COUNTER", "YES"}}, "KIVO_Members", false, counter_refused("KIVO_Members"),
         "gold/Status=1 Group_gold_Belonging 2"},
        {"the groups renumbered", {{"RESET_GROUPS_COUNTER", "YES"}}, "KIVO_Groups_of_Users", false,
         counter_refused("KIVO_Groups_of_Users"),
         "gold/Status=1 Group_gold_Belonging 2"},
        {"an add let through", Add_Group("silver", "1"), "KIVO_Members", true, "",
         "gold/Status=1,silver/1 Group_silver_Belonging Group_gold_Belonging 2"},
        {"a rename let through", Change_Group("gold", "platinum", "1"), "KIVO_Members", true, "",
         "platinum/1,silver/1 Group_silver_Belonging Group_platinum_Belonging 2"},
        {"a delete let through", {{"DEL_GROUP", "YES"}, {"GROUP", "silver"}}, "KIVO_Members", true, "",
         "platinum/1 Group_platinum_Belonging 2"},
        {"the members renumbered when let go", {{"RESET_USERS_COUNTER", "YES"}}, "KIVO_Members", true, "",
         "platinum/1 Group_platinum_Belonging 1"},
        {"a delete", {{"DEL_GROUP", "YES"}, {"GROUP", "platinum"}}, "KIVO_Members", false,
         "The group platinum was deleted. Its column `Group_platinum_Belonging` was left: adding the group again "
         "takes it over.",
         "NULL Group_platinum_Belonging 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Cgi_Response response;
        {
            Table_In_Use reader(page.Db().Name, c.table,
                                c.lets_go ? std::optional(std::chrono::milliseconds(3000)) : std::nullopt);
            response = page.Post("kivo08.cgi", c.fields);
        }
        if (c.message.empty())
            EXPECT_FALSE(Contains(response.Body, "<p style=\"color:red\">")) << response.Body.substr(0, 3000);
        else
            EXPECT_TRUE(Contains(response.Body, "<p style=\"color:red\">" + c.message + "</p>"))
                << response.Body.substr(0, 3000);
        EXPECT_EQ(state(), c.after);
    }
}

// Checked before its column changes, a group's condition refused by the server changes nothing;
// one that fails only while it runs has its column change undone, the server's error given, and
// where another connection keeps that undo from running: an add leaves a column that the next add
// of the name takes over, a rename leaves its column under the new name until the next change of a
// name gives it back its old one (the group keeps its name, condition and campaigns).
TEST(MemberGroups, AnUndoThatCannotRunLeavesTheRowAndItsColumnAgreeing) {
    Accounts_Console page;
    for (const char* name : {"ann", "bob", "cid"}) Add_Member(page.Db(), name, "", {}, "Status=1");
    page.Post("kivo08.cgi", Add_Group("R3", "Status=9"));
    page.Execute("INSERT INTO KIVO_PTC_Campaigns (Name, Target_Group) VALUES ('c1', 'R3')");
    page.Site.Use_Short_Table_Wait();
    // Another member's name for every member: more than one row, refused only while it runs.
    const std::string failing = "(SELECT m.Username FROM KIVO_Members AS m WHERE m.Number<>KIVO_Members.Number)='x'";
    // The group's row waits a while in each change, so that the members' table is taken between
    // the column's change and its undo.
    page.Execute("CREATE TRIGGER Slow_Add BEFORE INSERT ON KIVO_Groups_of_Users FOR EACH ROW DO SLEEP(2)");
    page.Execute("CREATE TRIGGER Slow_Change BEFORE UPDATE ON KIVO_Groups_of_Users FOR EACH ROW DO SLEEP(2)");
    auto has_column = [&](const std::string& column) {
        return page.Value("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND "
                          "TABLE_NAME='KIVO_Members' AND COLUMN_NAME='" + column + "'") == "1";
    };
    const struct {
        const char* what;
        Form fields;
        std::string column;  // made or renamed to before the undo
        std::string message, groups, columns, targets;
    } cases[] = {
        {"a rename", Change_Group("R3", "R4", failing), "Group_R4_Belonging",
         "The group R3 could not be renamed: Subquery returns more than 1 row. Its column is named "
         "`Group_R4_Belonging` until the next change of a name or view of this page gives back the old one.",
         "R3/Status=9", "Group_R4_Belonging ", "R3"},
        {"an add, which gives the renamed column its old name back first", Add_Group("R5", failing),
         "Group_R5_Belonging",
         "The group R5 could not be added: Subquery returns more than 1 row. Its column `Group_R5_Belonging` "
         "was left: adding the group again takes it over.",
         "R3/Status=9", "Group_R5_Belonging Group_R3_Belonging ", "R3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Table_In_Use> reader;
        std::thread taking([&] {
            for (int i = 0; i < 250 && !has_column(c.column); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            reader = std::make_unique<Table_In_Use>(page.Db().Name, "KIVO_Members");
        });
        auto response = page.Post("kivo08.cgi", c.fields);
        taking.join();
        reader.reset();
        EXPECT_TRUE(Contains(response.Body, "<p style=\"color:red\">" + c.message + "</p>"))
            << response.Body.substr(0, 3000);
        EXPECT_EQ(page.Value("SELECT GROUP_CONCAT(CONCAT(Name,'/',Criteria)) FROM KIVO_Groups_of_Users"), c.groups);
        EXPECT_EQ(Columns_After_Points(page), c.columns);
        EXPECT_EQ(page.Value("SELECT Target_Group FROM KIVO_PTC_Campaigns"), c.targets);
    }
    // The group counts its members; the name whose column was left is used again, its column taken
    // over with flags of its own condition.
    page.Execute("DROP TRIGGER Slow_Add; DROP TRIGGER Slow_Change");
    auto body = page.Post("kivo08.cgi", Add_Group("R5", "Username<>'bob'")).Body;
    EXPECT_FALSE(Contains(body, "<p style=\"color:red\">")) << body.substr(0, 3000);
    EXPECT_EQ(Flags(page, "R5"), "101");
    EXPECT_EQ(Columns_After_Points(page), "Group_R5_Belonging Group_R3_Belonging ");
    EXPECT_TRUE(Contains(body, "<td class=\"data\">R3</td>\n"));
    EXPECT_FALSE(Contains(body, "<td class=\"data\"></td>"));
}

// A group's condition is tried, and its flags set, as it is stored (its single quotes turned into
// double quotes), which is what every refresh runs: a condition that only the typed text could run
// is refused with nothing changed, and one whose quotes change its meaning flags at its add the
// members that a refresh flags.
TEST(MemberGroups, AConditionIsTriedAndRunAsItIsStored) {
    struct Case {
        const char* what;
        std::string criteria;
        std::string refusal;  // empty: stored
        std::string flags;    // after the add, and again after a refresh
    } cases[] = {
        {"a single quote between double quotes", "Notes=\"it's\"", "The condition of the group quoted is refused: ",
         ""},
        {"quotes that change its meaning", "Notes='\" OR \"1\"=\"1'", "", "11"},
        {"plain single quotes", "Username='bob'", "", "01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Accounts_Console page;
        Add_Member(page.Db(), "ann");
        Add_Member(page.Db(), "bob");
        auto body = page.Post("kivo08.cgi", Add_Group("quoted", c.criteria)).Body;
        if (!c.refusal.empty()) {
            EXPECT_TRUE(Contains(body, "<p style=\"color:red\">" + c.refusal)) << body.substr(0, 3000);
            EXPECT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_Groups_of_Users"), "0");
            EXPECT_EQ(Columns_After_Points(page), "");
            continue;
        }
        EXPECT_EQ(Flags(page, "quoted"), c.flags);
        page.Post("kivo08.cgi", {{"REFRESH_GROUPS", "YES"}});
        EXPECT_EQ(Flags(page, "quoted"), c.flags);
    }
}
