// The flag columns named after a campaign or mail message: their shape as the database keeps it,
// and changes that leave every table changed or none.
#include <string>

#include "db_fixture.h"
#include "kivo/flag_columns.h"

using namespace kivo;

namespace {

using Flag_Columns = Library_Database;

// Each column of the mail flags named after `name` that the account tables have: table, column,
// type, nullable, default, in table and column order.
kivo_test::Rows Mail_Flags(const kivo_test::Test_Database& db, const std::string& name) {
    return db.Query("SELECT TABLE_NAME,COLUMN_NAME,COLUMN_TYPE,IS_NULLABLE,COLUMN_DEFAULT FROM information_schema.COLUMNS "
                    "WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME IN ('KIVO_Members','KIVO_Advertisers') AND "
                    "COLUMN_NAME IN ('" + name + "_Sent','" + name + "_Inbox_Sent','" + name + "_Inbox_Read') "
                    "ORDER BY TABLE_NAME,ORDINAL_POSITION");
}

kivo_test::Rows Six_Flags(const std::string& name) {
    kivo_test::Rows rows;
    for (const char* table : {"KIVO_Advertisers", "KIVO_Members"})
        for (const char* suffix : {"_Sent", "_Inbox_Sent", "_Inbox_Read"})
            rows.push_back({table, name + suffix, "tinyint(1) unsigned", "NO", "0"});
    return rows;
}

}  // namespace

TEST_F(Flag_Columns, MadeRenamedAndDroppedInTheirOneShapeWithTheirValues) {
    database->Execute("INSERT INTO KIVO_Members (Username) VALUES ('ann'),('bob')");
    // A blank in the name stands in a quoted identifier.
    ASSERT_TRUE(Add_Flag_Columns(Mail_Flag_Columns, "my news"));
    EXPECT_EQ(Mail_Flags(*database, "my news"), Six_Flags("my news"));
    EXPECT_EQ(Flag_Columns_Taken(Mail_Flag_Columns, "my news", 2), true);
    EXPECT_EQ(Flag_Columns_Taken(Mail_Flag_Columns, "fresh", 2), false);

    database->Execute("UPDATE KIVO_Members SET `my news_Sent`=1,`my news_Inbox_Read`=1 WHERE Username='bob'");
    ASSERT_TRUE(Rename_Flag_Columns(Mail_Flag_Columns, "my news", "fresh"));
    EXPECT_TRUE(Mail_Flags(*database, "my news").empty());
    EXPECT_EQ(Mail_Flags(*database, "fresh"), Six_Flags("fresh"));
    EXPECT_EQ(database->Query("SELECT Username,fresh_Sent,fresh_Inbox_Sent,fresh_Inbox_Read FROM KIVO_Members "
                              "ORDER BY Username"),
              (kivo_test::Rows{{"ann", "0", "0", "0"}, {"bob", "1", "0", "1"}}));

    // A column gone already does not keep the others.
    database->Execute("ALTER TABLE KIVO_Members DROP fresh_Inbox_Sent");
    Drop_Flag_Columns(Mail_Flag_Columns, "fresh");
    EXPECT_TRUE(Mail_Flags(*database, "fresh").empty());
}

TEST_F(Flag_Columns, AChangeThatFailsInAnyTableLeavesEveryTableAsItWas) {
    struct Case {
        std::string What;
        bool Rename;
        std::string Blocker_Table, Blocker_Suffix;  // a column of the new name stands already
    } cases[] = {
        {"add, first table", false, "KIVO_Members", "_Inbox_Read"},
        {"add, second table", false, "KIVO_Advertisers", "_Sent"},
        {"rename, first table", true, "KIVO_Members", "_Inbox_Sent"},
        {"rename, second table", true, "KIVO_Advertisers", "_Inbox_Read"},
    };
    database->Execute("INSERT INTO KIVO_Members (Username) VALUES ('ann')");
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::string old_name = "old" + std::to_string(++number), name = "news" + std::to_string(number);
        if (c.Rename) {
            ASSERT_TRUE(Add_Flag_Columns(Mail_Flag_Columns, old_name));
            database->Execute("UPDATE KIVO_Members SET " + old_name + "_Sent=1");
        }
        database->Execute("ALTER TABLE " + c.Blocker_Table + " ADD " + name + c.Blocker_Suffix + " INT");
        auto blocker = Mail_Flags(*database, name);

        EXPECT_FALSE(c.Rename ? Rename_Flag_Columns(Mail_Flag_Columns, old_name, name)
                              : Add_Flag_Columns(Mail_Flag_Columns, name));
        EXPECT_EQ(Mail_Flags(*database, name), blocker);
        EXPECT_EQ(Mail_Flags(*database, old_name), c.Rename ? Six_Flags(old_name) : kivo_test::Rows{});
        if (c.Rename) {
            EXPECT_EQ(database->Value("SELECT " + old_name + "_Sent FROM KIVO_Members"), "1");
        }
    }
}

TEST_F(Flag_Columns, ANameThatCannotMakeItsColumnsChangesNothing) {
    const std::string columns = "SELECT TABLE_NAME,COLUMN_NAME FROM information_schema.COLUMNS WHERE "
                                "TABLE_SCHEMA=DATABASE() AND TABLE_NAME IN ('KIVO_Members','KIVO_Advertisers') "
                                "ORDER BY TABLE_NAME,ORDINAL_POSITION";
    auto before = database->Query(columns);
    for (const std::string& name : {std::string(), std::string(60, 'x'), std::string("back`quote")}) {
        SCOPED_TRACE("[" + name + "]");
        EXPECT_FALSE(Can_Name_Flag_Columns(Mail_Flag_Columns, name));
        EXPECT_FALSE(Add_Flag_Columns(Mail_Flag_Columns, name));
        EXPECT_FALSE(Rename_Flag_Columns(Mail_Flag_Columns, name, "fresh"));
        Drop_Flag_Columns(Mail_Flag_Columns, name);
    }
    EXPECT_EQ(database->Query(columns), before);
}
