// A statement that takes a table for itself waits for a table in use a short while at a time (one
// whose work is a moment, a fraction of a second), so that the statements queued behind it wait
// no longer; it tries again within the session's wait for a table, and then says that the table
// stayed in use.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "db_fixture.h"
#include "kivo/exclusive_statement.h"
#include "kivo/renumber.h"
#include "kivo/trigger_copies.h"

using namespace kivo;
using namespace std::chrono;

using Exclusive_Statements = Library_Database;

TEST_F(Exclusive_Statements, WaitAShortWhileAtATimeAndNameATableInUse) {
    database->Execute("CREATE TABLE T (Id INT PRIMARY KEY) ENGINE=InnoDB; INSERT INTO T VALUES (1000)");
    // Tries of two seconds within six, a second's pause between them: the second try finds the
    // table free when the reader has let go after the first. Each statement is a request's own.
    const struct {
        const char* what;
        std::optional<milliseconds> lets_go_after;
        std::string statement;
        bool done, in_use;
        double least_seconds, most_seconds;
        bool briefly = false;  // tried a moment at a time (Db_Exclusive_Briefly)
    } cases[] = {
        {"the reader stays", std::nullopt, "ALTER TABLE T ADD COLUMN A INT", false, true, 4.5, 6.5},
        {"the reader lets go after the first try", milliseconds(2500), "ALTER TABLE T ADD COLUMN A INT", true, false,
         2.5, 4.5},
        // A statement's own settings stay with it: strict, the new type refuses the value 1000 (the
        // session's lenient rules would cut it), a refusal for another cause, not tried again.
        {"settings of its own", milliseconds(0),
         "SET STATEMENT sql_mode='STRICT_ALL_TABLES' FOR ALTER TABLE T ADD COLUMN B INT", true, false, 0, 2.5},
        {"settings of its own refusing", std::nullopt,
         "SET STATEMENT sql_mode='STRICT_ALL_TABLES' FOR ALTER TABLE T MODIFY COLUMN Id TINYINT", false, false, 0, 1},
        // A moment at a time: the same bounds, the read queued behind a try a moment only.
        {"briefly, the reader stays", std::nullopt, "CREATE TRIGGER T_Changed AFTER UPDATE ON T FOR EACH ROW SET @x=1",
         false, true, 5.0, 7.0, true},
        {"briefly, the reader lets go", milliseconds(1800),
         "CREATE TRIGGER T_Changed AFTER UPDATE ON T FOR EACH ROW SET @x=1", true, false, 1.8, 3.5, true},
        {"briefly, refused for another cause", std::nullopt,
         "CREATE TRIGGER T_Other AFTER UPDATE ON No_Such FOR EACH ROW SET @x=1", false, false, 0, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reconnect();
        ASSERT_TRUE(Db_Query(1, "SET SESSION lock_wait_timeout=6"));
        auto reader = std::make_unique<kivo_test::Held_Rows>(database->Name, "SELECT * FROM T");
        std::thread letting_go;
        if (c.lets_go_after) letting_go = std::thread([&] {
            std::this_thread::sleep_for(*c.lets_go_after);
            reader->Release();
        });
        // Another connection's read, queued behind the statement's wait.
        double queued = -1;
        std::thread queued_read([&] {
            std::this_thread::sleep_for(milliseconds(500));
            auto start = steady_clock::now();
            database->Value("SELECT COUNT(*) FROM T");
            queued = duration<double>(steady_clock::now() - start).count();
        });
        auto start = steady_clock::now();
        bool done = c.briefly ? Db_Exclusive_Briefly(1, c.statement) : Db_Exclusive(1, c.statement);
        double took = duration<double>(steady_clock::now() - start).count();
        bool in_use = Db_Table_In_Use(1);
        queued_read.join();
        if (letting_go.joinable()) letting_go.join();
        reader.reset();
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(in_use, c.in_use);
        EXPECT_GE(queued, 0);
        EXPECT_LT(queued, c.briefly ? duration<double>(Brief_Exclusive_Wait).count() + 0.75 : Exclusive_Wait_Seconds + 1.0);
        EXPECT_GE(took, c.least_seconds);
        EXPECT_LT(took, c.most_seconds);
    }
    EXPECT_EQ(database->Value("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND "
                              "TABLE_NAME='T' AND COLUMN_NAME IN ('A','B')"),
              "2");
    EXPECT_EQ(database->Value("SELECT DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND "
                              "TABLE_NAME='T' AND COLUMN_NAME='Id'"),
              "int");
    EXPECT_EQ(database->Value("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA=DATABASE() AND "
                              "EVENT_OBJECT_TABLE='T'"),
              "1");
}

TEST_F(Exclusive_Statements, RenumberingGivesCountersFromOneAndKeepsEveryRow) {
    struct Case {
        const char* table;
        const char* name_column;
    } cases[] = {{"KIVO_Members", "Username"},        {"KIVO_Advertisers", "Business_Name"},
                 {"KIVO_PTC_Campaigns", "Name"},      {"KIVO_PTR_Campaigns", "Name"},
                 {"KIVO_PTS_Campaigns", "Name"},      {"KIVO_Rotating_Content", "Name"},
                 {"KIVO_Groups_of_Users", "Name"},    {"KIVO_Mail_Messages", "Name"},
                 {"KIVO_Products_Info", "Name"}};
    for (const auto& c : cases) {
        std::string table = c.table, column = c.name_column;
        for (const char* name : {"first", "second", "third", "fourth"})
            ASSERT_TRUE(Db_Query(1, "INSERT INTO " + table + " (" + column + ") VALUES ('" + name + "')")) << table;
        ASSERT_TRUE(Db_Query(1, "DELETE FROM " + table + " WHERE " + column + "='second'"));
        ASSERT_EQ(Renumber_Refusal(1, table), std::nullopt);
        ASSERT_TRUE(Db_Query(1, "SELECT Number, " + column + " FROM " + table + " ORDER BY Number"));
        ASSERT_EQ(Db_Row_Count(1), 3) << table;
        const char* expected[] = {"first", "third", "fourth"};
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(Db_Field(1, row, 0), std::to_string(row + 1)) << table;
            EXPECT_EQ(Db_Field(1, row, 1), expected[row]) << table;
        }
        ASSERT_TRUE(Db_Query(1, "SHOW COLUMNS FROM " + table));
        EXPECT_EQ(Db_Field(1, 0, 0), "Number") << table;
    }
    // Nothing of the resets is left beside the tables, and each keeps its triggers.
    ASSERT_TRUE(Db_Query(1, "SELECT (SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE() AND "
                            "(TABLE_NAME LIKE '%\\_Renumber%' OR TABLE_NAME LIKE '%\\_Old')),(SELECT COUNT(*) FROM "
                            "information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA=DATABASE())"));
    EXPECT_EQ(Db_Field(1, 0, 0), "0");
    EXPECT_EQ(Db_Field(1, 0, 1), "27");
    // A table without the counter is left as it was.
    EXPECT_FALSE(Db_Renumber(1, "KIVO_Default_Config"));
    EXPECT_FALSE(Db_Renumber(1, "bad`name"));
    ASSERT_TRUE(Db_Query(1, "SELECT COUNT(*) FROM KIVO_Default_Config"));
    EXPECT_NE(Db_Field(1, 0, 0), "0");
}

// Restores and resets in turn each copy a table's triggers onto the table that takes its place:
// a trigger keeps one of two names however often they alternate, where adding each one's prefix
// to the name before would soon pass the server's 64 characters.
TEST_F(Exclusive_Statements, TriggerCopiesKeepOneOfTwoNamesAsRestoresAndResetsAlternate) {
    database->Execute("CREATE TABLE KIVO_T (Number INT PRIMARY KEY) ENGINE=InnoDB; CREATE TABLE KIVO_T_Log (N INT); "
                      "CREATE TRIGGER KIVO_T_Added AFTER INSERT ON KIVO_T FOR EACH ROW INSERT INTO KIVO_T_Log VALUES (NEW.Number)");
    const std::string_view prefixes[] = {Reset_Copy_Prefix, Restore_Copy_Prefix, Reset_Copy_Prefix, Reset_Copy_Prefix,
                                         Restore_Copy_Prefix, Reset_Copy_Prefix, Restore_Copy_Prefix, Restore_Copy_Prefix};
    for (std::string_view prefix : prefixes) {
        SCOPED_TRACE(prefix);
        database->Execute("CREATE TABLE KIVO_T_Copy LIKE KIVO_T");
        ASSERT_TRUE(Copy_Triggers(1, "KIVO_T", "KIVO_T_Copy", prefix)) << Db_Error(1);
        database->Execute("DROP TABLE KIVO_T; RENAME TABLE KIVO_T_Copy TO KIVO_T");
        std::string name = database->Value("SELECT GROUP_CONCAT(TRIGGER_NAME) FROM information_schema.TRIGGERS WHERE "
                                           "EVENT_OBJECT_SCHEMA=DATABASE() AND EVENT_OBJECT_TABLE='KIVO_T'");
        EXPECT_TRUE(name == "KIVO_T_Added" || name == std::string(prefix) + "KIVO_T_Added") << name;
    }
    database->Execute("INSERT INTO KIVO_T VALUES (7)");
    EXPECT_EQ(database->Value("SELECT GROUP_CONCAT(N) FROM KIVO_T_Log"), "7");
}
