// The flag columns named after a campaign or mail message: their shape as the database keeps it,
// and changes that leave every table changed or none.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db_fixture.h"
#include "kivo/column_owners.h"
#include "kivo/exclusive_statement.h"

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

// How each of the mail flag columns named after `name` stands, as a change of a name reads them:
// the members' three, then the advertisers' three, each "F" of the flags' shape, "-" missing or
// "O" another column ("FFF ---").
std::string Shapes(const std::string& name) {
    std::optional<std::vector<Column_Shape>> shapes = Shapes_Of(Columns_Of(Mail_Messages, name), 2);
    if (!shapes) return "not read";
    std::string shown;
    for (std::size_t i = 0; i < shapes->size(); ++i) {
        if (i == 3) shown += ' ';
        Column_Shape shape = (*shapes)[i];
        shown += shape == Column_Shape::Flag ? 'F' : shape == Column_Shape::Missing ? '-' : 'O';
    }
    return shown;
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
    EXPECT_EQ(Shapes("my news"), "FFF FFF");
    EXPECT_EQ(Shapes("fresh"), "--- ---");

    database->Execute("UPDATE KIVO_Members SET `my news_Sent`=1,`my news_Inbox_Read`=1 WHERE Username='bob'");
    ASSERT_TRUE(Rename_Flag_Columns(Mail_Flag_Columns, "my news", "fresh"));
    EXPECT_TRUE(Mail_Flags(*database, "my news").empty());
    EXPECT_EQ(Mail_Flags(*database, "fresh"), Six_Flags("fresh"));
    EXPECT_EQ(database->Query("SELECT Username,fresh_Sent,fresh_Inbox_Sent,fresh_Inbox_Read FROM KIVO_Members "
                              "ORDER BY Username"),
              (kivo_test::Rows{{"ann", "0", "0", "0"}, {"bob", "1", "0", "1"}}));

    // A column gone already does not keep the others.
    database->Execute("ALTER TABLE KIVO_Members DROP fresh_Inbox_Sent");
    EXPECT_TRUE(Drop_Flag_Columns(Mail_Flag_Columns, "fresh"));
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
        EXPECT_FALSE(Drop_Flag_Columns(Mail_Flag_Columns, name));
    }
    EXPECT_EQ(database->Query(columns), before);
}

// What stands of a name's columns tells a column of the flags' shape, left by a change cut short,
// from any other column; a replacing add takes the first over afresh, never the second.
TEST_F(Flag_Columns, LeftoversOfTheFlagsShapeAreReplacedAndOtherColumnsRefused) {
    database->Execute("INSERT INTO KIVO_Members (Username) VALUES ('ann')");
    database->Execute("ALTER TABLE KIVO_Members ADD left_Sent TINYINT(1) UNSIGNED NOT NULL DEFAULT 0;"
                      "UPDATE KIVO_Members SET left_Sent=1;"
                      "ALTER TABLE KIVO_Advertisers ADD other_Inbox_Read TINYINT(1) NULL");
    EXPECT_EQ(Shapes("left"), "F-- ---");
    EXPECT_EQ(Shapes("LEFT"), "F-- ---");
    EXPECT_EQ(Shapes("other"), "--- --O");
    EXPECT_FALSE(Add_Flag_Columns(Mail_Flag_Columns, "left"));
    ASSERT_TRUE(Add_Flag_Columns(Mail_Flag_Columns, "left", true));
    EXPECT_EQ(Mail_Flags(*database, "left"), Six_Flags("left"));
    EXPECT_EQ(database->Value("SELECT left_Sent FROM KIVO_Members"), "0");
}

// A change meets a table in use by another connection: one that stays in use stops it, one let go
// after a few seconds does not. A drop stops at the table in use and keeps what it dropped before
// (columns made again would have lost their values); an add whose undoing meets a table in use
// too says where its columns were left.
TEST_F(Flag_Columns, ATableInUseStopsAChangeAndWhatCouldNotBeUndoneIsTold) {
    using namespace std::chrono;
    // Each change is a request of its own, whose waits for a table end after six seconds.
    auto new_request = [&] {
        Reconnect();
        ASSERT_TRUE(Db_Query(1, "SET SESSION lock_wait_timeout=6"));
    };
    database->Execute("INSERT INTO KIVO_Members (Username) VALUES ('ann')");
    auto hold = [&](const char* table) {
        return std::make_unique<kivo_test::Held_Rows>(database->Name, std::string("SELECT COUNT(*) FROM ") + table);
    };
    const struct {
        const char* what;
        const char* held;
        bool lets_go;
        bool done;
        std::vector<std::string> left;
        int columns_after;  // of the six
    } cases[] = {
        {"the first table stays in use", "KIVO_Members", false, false, {"KIVO_Members", "KIVO_Advertisers"}, 6},
        {"the second table stays in use", "KIVO_Advertisers", false, false, {"KIVO_Advertisers"}, 3},
        {"the first table is let go", "KIVO_Members", true, true, {}, 0},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        new_request();
        std::string name = "drop" + std::to_string(++number);
        ASSERT_TRUE(Add_Flag_Columns(Mail_Flag_Columns, name));
        database->Execute("UPDATE KIVO_Members SET " + name + "_Sent=1");
        auto reader = hold(c.held);
        std::thread letting_go;
        if (c.lets_go) letting_go = std::thread([&] {
            std::this_thread::sleep_for(milliseconds(2500));
            reader->Release();
        });
        Flag_Change dropped = Drop_Flag_Columns(Mail_Flag_Columns, name);
        bool in_use = Db_Table_In_Use(1);
        if (letting_go.joinable()) letting_go.join();
        reader.reset();
        EXPECT_EQ(dropped.Done, c.done);
        EXPECT_EQ(in_use, !c.done);
        EXPECT_EQ(dropped.Left, c.left);
        EXPECT_EQ(static_cast<int>(Mail_Flags(*database, name).size()), c.columns_after);
        if (c.columns_after == 6) {
            EXPECT_EQ(database->Value("SELECT " + name + "_Sent FROM KIVO_Members"), "1");
        }
    }
    EXPECT_EQ(Left_Columns_Note({.Left = {"KIVO_Members", "KIVO_Advertisers"}}, "x"),
              "The flag columns of \"x\" were left in KIVO_Members and KIVO_Advertisers: the name can be used again, "
              "which replaces them.");
    EXPECT_EQ(Left_Columns_Note({.Done = true}, "x"), "");

    // The add meets the advertisers' table in use; while it waits, the members' table is taken too,
    // so that the columns it made there cannot go again.
    new_request();
    auto advertisers = hold("KIVO_Advertisers");
    std::unique_ptr<kivo_test::Held_Rows> members;
    std::thread taking([&] {
        std::this_thread::sleep_for(milliseconds(1000));
        members = hold("KIVO_Members");
    });
    Flag_Change added = Add_Flag_Columns(Mail_Flag_Columns, "late");
    bool in_use = Db_Table_In_Use(1);
    taking.join();
    members.reset();
    advertisers.reset();
    EXPECT_FALSE(added.Done);
    EXPECT_TRUE(in_use);
    EXPECT_EQ(added.Left, std::vector<std::string>{"KIVO_Members"});
    EXPECT_EQ(Mail_Flags(*database, "late").size(), 3u);
    // The name can be used again: its leftovers are replaced.
    EXPECT_EQ(Shapes("late"), "FFF ---");
    EXPECT_TRUE(Add_Flag_Columns(Mail_Flag_Columns, "late", true));
    EXPECT_EQ(Mail_Flags(*database, "late"), Six_Flags("late"));
}
