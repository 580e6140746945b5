#include <string>

#include "db_fixture.h"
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
