#include <string>

#include "db_fixture.h"
#include "kivo/remembered.h"
#include "kivo/settings.h"

using namespace kivo;

using Settings_Read = Library_Database;

TEST_F(Settings_Read, ValuesComeByKeyWhateverTheOrderAndCase) {
    database->Execute("DELETE FROM KIVO_Default_Config WHERE Opt='Site_EMail'");
    database->Execute("UPDATE KIVO_Default_Config SET Val='My Site' WHERE Opt='Site_Name'");
    database->Execute("UPDATE KIVO_Default_Config SET Val='o''x' WHERE Opt='Site_Copyright_Notice'");
    Settings read = Read_Settings(Default_Config, {"site_name", "Site_EMail", "SITE_COPYRIGHT_NOTICE", "No'Such"});
    struct Case {
        const char* key;
        const char* value;
    } cases[] = {{"Site_Name", "My Site"}, {"site_name", "My Site"}, {"Site_Copyright_Notice", "o'x"},
                 {"Site_EMail", ""}, {"No'Such", ""}};
    for (const auto& c : cases) EXPECT_EQ(Settings_Value(read, c.key), c.value) << c.key;
    EXPECT_EQ(read.count("Site_EMail"), 0u);
    EXPECT_EQ(Read_Setting(Default_Config, "SITE_NAME", 2), "My Site");
    EXPECT_EQ(Read_Setting(Signup_Config, "Site_Name"), "");
}

// A request reads each settings table once: later keys come from that read, a change made
// meanwhile by another request is not seen, and after Forget_Remembered (the request's own
// change) or on another connection the table is read again.
TEST_F(Settings_Read, OneReadServesTheRequestUntilItChangesThem) {
    auto statements = [] { return kivo_test::Session_Statements(2); };
    long long before = statements();
    EXPECT_EQ(Read_Setting(Default_Config, "Site_Name"), "Kivoforge");
    database->Execute("UPDATE KIVO_Default_Config SET Val='Renamed' WHERE Opt='Site_Name'");
    Settings read = Read_Settings(Default_Config, {"Site_Name", "Session_Time_Out"});
    EXPECT_EQ(Settings_Value(read, "Site_Name"), "Kivoforge");
    EXPECT_EQ(Settings_Value(read, "Session_Time_Out"), "3600");
    EXPECT_EQ(statements() - before, 2);  // the settings' read and the second count
    Forget_Remembered();
    EXPECT_EQ(Read_Setting(Default_Config, "Site_Name"), "Renamed");
    database->Execute("UPDATE KIVO_Default_Config SET Val='Again' WHERE Opt='Site_Name'");
    Db_Close();
    Db_Connect("localhost", kivo_test::Db_User, kivo_test::Db_Password, database->Name);
    EXPECT_EQ(Read_Setting(Default_Config, "Site_Name"), "Again");
}

// Statements sent together come back in their order, each as Db_Query gives it, a failed one
// between the others included; remembered ones ahead of a page's statement are kept (a failed
// one is not, and is sent again when asked for) and cost no statement of their own later.
TEST_F(Settings_Read, StatementsSentTogetherAnswerInTurn) {
    std::vector<std::string> answers;
    Db_Query_Together(1, {"SELECT 'one'", "SELECT no_such_column", "SELECT 2,'two'", "SELECT 3 LIMIT 0"},
                      [&](std::size_t n, bool accepted) {
                          answers.push_back(std::to_string(n) + (accepted ? "+" : "-") + Db_Field(1, 0, 0) +
                                            Db_Field(1, 0, 1) + "/" + std::to_string(Db_Row_Count(1)));
                      });
    EXPECT_EQ(answers, (std::vector<std::string>{"0+one/1", "1-/0", "2+2two/1", "3+/0"}));
    EXPECT_TRUE(Db_Has_Result(1));

    // Each into a slot of its own: a failed one's error stays there behind the others.
    Db_Query_Together({{2, "SELECT no_such_column"}, {1, "SELECT 'behind'"}}, [](std::size_t, bool) {});
    EXPECT_NE(Db_Error_Number(2), 0u);
    EXPECT_EQ(Db_Field(1, 0, 0), "behind");

    auto statements = [] { return kivo_test::Session_Statements(2); };
    long long before = statements();
    EXPECT_TRUE(Query_Remembering(1, "SELECT 'page'", {Settings_Statement(Default_Config), "SELECT no_such_column"}));
    EXPECT_EQ(Db_Field(1, 0, 0), "page");
    EXPECT_EQ(statements() - before, 4);  // the three sent together and the count
    EXPECT_EQ(Read_Setting(Default_Config, "Site_Name"), "Kivoforge");
    EXPECT_FALSE(Remembered("SELECT no_such_column").Succeeded);
    Remember_Together({Settings_Statement(Default_Config), Settings_Statement(Signup_Config)});
    EXPECT_EQ(Read_Settings(Signup_Config, {"Max_Members_Signup"}).size(), 1u);
    EXPECT_EQ(statements() - before, 4 + 1 + 1 + 1);  // the failed one again, the signup table, the count
}
