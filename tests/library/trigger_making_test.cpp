// A trigger made again, on its own table or copied onto another, is made as it was: under its own
// sql_mode (a strict trigger still refuses a value that a lenient one cuts), character set of the
// client and collations, in its place among its table's triggers of its timing and event, whatever
// the session that makes it; and the session and the database are given back as they were.
#include <string>
#include <vector>

#include "db_fixture.h"
#include "kivo/trigger_copies.h"
#include "kivo/trigger_making.h"

using namespace kivo;

using Trigger_Making = Library_Database;

namespace {

// What the server records of a table's triggers, but their names, in their order.
const std::string Recorded =
    "SELECT ACTION_TIMING,EVENT_MANIPULATION,ACTION_ORDER,ACTION_STATEMENT,SQL_MODE,CHARACTER_SET_CLIENT,"
    "COLLATION_CONNECTION,DATABASE_COLLATION FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA=DATABASE() "
    "AND EVENT_OBJECT_TABLE=";
const std::string In_Order = " ORDER BY ACTION_TIMING,EVENT_MANIPULATION,ACTION_ORDER";

// The session's settings and the database's collation, which the making gives back.
const std::string Settings = "SELECT @@SESSION.sql_mode,@@SESSION.character_set_client,@@SESSION.collation_connection,"
                             "(SELECT DEFAULT_COLLATION_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME=DATABASE())";

kivo_test::Rows Read(const std::string& statement) {
    kivo_test::Rows rows;
    EXPECT_TRUE(Db_Query(1, statement)) << Db_Error(1);
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        rows.emplace_back();
        for (int field = 0; field < Db_Field_Count(1); ++field) rows.back().push_back(Db_Field(1, row, field));
    }
    return rows;
}

void Checked(const std::string& statement) { ASSERT_TRUE(Db_Query(1, statement)) << Db_Error(1) << "\n" << statement; }

}  // namespace

TEST_F(Trigger_Making, MadeAgainOrCopiedAsItWasWhateverTheSessionThatMakesIt) {
    // Each trigger logs a row's number times 1000 into a TINYINT, which a strict trigger refuses
    // and a lenient one cuts to 127, and a text above 127 as its client sent it.
    const std::string log = " FOR EACH ROW INSERT INTO L (N,S) VALUES (NEW.Id*1000,";
    const struct {
        const char* what;
        std::vector<std::string> made;  // statements on the library's connection (latin1, lenient)
        std::string which;              // the triggers made again in place
        std::string remade_under;       // the session's settings where they are made again
        bool refused;                   // an insert into T is refused (else logged, cut)
        std::string logged;             // what the log holds then, N and HEX(S)
    } cases[] = {
        {"strict, made again by a lenient session",
         {"SET SESSION sql_mode='STRICT_ALL_TABLES'", "CREATE TRIGGER T_Logged AFTER INSERT ON T" + log + "'x')"},
         "TRUE", "SET SESSION sql_mode='NO_ENGINE_SUBSTITUTION'", true, ""},
        {"lenient, made again by a strict session",
         {"SET SESSION sql_mode=''", "CREATE TRIGGER T_Logged AFTER INSERT ON T" + log + "'x')"},
         "TRUE", "SET SESSION sql_mode='STRICT_ALL_TABLES'", false, "127 78"},
        {"its client's character set utf8mb4, made again by a latin1 one",
         {"SET SESSION character_set_client=utf8mb4,collation_connection=utf8mb4_unicode_ci",
          "CREATE TRIGGER T_Logged AFTER INSERT ON T" + log + "'\xC3\xA9')"},
         "TRUE", "SET SESSION character_set_client=latin1,collation_connection=latin1_swedish_ci", false, "127 C3A9"},
        {"its client's latin1, made again by a utf8mb4 one",
         {"CREATE TRIGGER T_Logged AFTER INSERT ON T" + log + "'\xE9')"},
         "TRUE", "SET SESSION character_set_client=utf8mb4,collation_connection=utf8mb4_general_ci", false, "127 C3A9"},
        {"made under another collation of the database",
         {"ALTER DATABASE COLLATE latin1_german1_ci", "CREATE TRIGGER T_Logged AFTER INSERT ON T" + log + "'x')",
          "ALTER DATABASE COLLATE utf8mb4_general_ci"},
         "TRUE", "DO 0", false, "127 78"},
        // The first of two of one timing and event made again alone stays first; the second logs
        // the first's row, which the first has written.
        {"two of one timing and event, the first made again alone",
         {"SET SESSION sql_mode='STRICT_ALL_TABLES'",
          "CREATE TRIGGER T_First BEFORE INSERT ON T FOR EACH ROW INSERT INTO L (N,S) VALUES (NEW.Id,'1')",
          "SET SESSION sql_mode=''",
          "CREATE TRIGGER T_Second BEFORE INSERT ON T FOR EACH ROW INSERT INTO L (N,S) SELECT MAX(N)*1000,'2' FROM L"},
         "TRIGGER_NAME='T_First'", "DO 0", false, "7 31,127 32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        database->Execute("ALTER DATABASE COLLATE utf8mb4_general_ci; DROP TABLE IF EXISTS T, T_Copy, L; "
                          "CREATE TABLE T (Id INT PRIMARY KEY) ENGINE=InnoDB; CREATE TABLE T_Copy LIKE T; "
                          "CREATE TABLE L (N TINYINT, S VARCHAR(8)) CHARACTER SET utf8mb4 ENGINE=InnoDB");
        Reconnect();
        for (const std::string& statement : c.made) Checked(statement);
        Reconnect();
        const kivo_test::Rows made = Read(Recorded + "'T'" + In_Order);
        ASSERT_FALSE(made.empty());

        // When each was made, and whether it is chosen: those chosen are made again, the others not.
        const std::string created = "SELECT TRIGGER_NAME,CREATED,(" + c.which + ") FROM information_schema.TRIGGERS "
                                    "WHERE EVENT_OBJECT_SCHEMA=DATABASE() AND EVENT_OBJECT_TABLE='T' ORDER BY TRIGGER_NAME";
        const kivo_test::Rows made_at = Read(created);
        Checked("DO SLEEP(0.05)");

        Checked(c.remade_under);
        const kivo_test::Rows session = Read(Settings);
        Checked(Triggers_Made_Again("T", c.which));
        EXPECT_EQ(Read(Settings), session);
        const kivo_test::Rows made_again_at = Read(created);
        ASSERT_EQ(made_again_at.size(), made_at.size());
        for (std::size_t i = 0; i < made_at.size(); ++i)
            EXPECT_EQ(made_again_at[i][1] != made_at[i][1], made_at[i][2] == "1") << made_at[i][0];
        ASSERT_TRUE(Copy_Triggers(1, "T", "T_Copy", Restore_Copy_Prefix)) << Db_Error(1);
        EXPECT_EQ(Read(Settings), session);
        EXPECT_EQ(Read(Recorded + "'T'" + In_Order), made);
        EXPECT_EQ(Read(Recorded + "'T_Copy'" + In_Order), made);

        // What the triggers do, on the table and on its copy, written by a lenient session.
        Reconnect();
        for (const char* table : {"T", "T_Copy"}) {
            SCOPED_TRACE(table);
            Checked("DELETE FROM L");
            EXPECT_EQ(Db_Query(1, std::string("INSERT INTO ") + table + " VALUES (7)"), !c.refused) << Db_Error(1);
            EXPECT_EQ(Read("SELECT IFNULL(GROUP_CONCAT(N,' ',HEX(S) ORDER BY N),'') FROM L")[0][0], c.logged);
        }
    }
}

// A making that fails (its table gone) is reported, and the session and the database are given
// back as they were: a strict trigger made under another collation of the database.
TEST_F(Trigger_Making, AFailedMakingGivesTheSessionAndTheDatabaseBack) {
    database->Execute("CREATE TABLE T (Id INT PRIMARY KEY) ENGINE=InnoDB; CREATE TABLE L (N TINYINT)");
    Checked("ALTER DATABASE COLLATE latin1_german1_ci");
    Checked("SET SESSION sql_mode='STRICT_ALL_TABLES',character_set_client=utf8mb4");
    Checked("CREATE TRIGGER T_Logged AFTER INSERT ON T FOR EACH ROW INSERT INTO L VALUES (NEW.Id)");
    Checked("ALTER DATABASE COLLATE utf8mb4_general_ci");
    Reconnect();
    const kivo_test::Rows session = Read(Settings);
    EXPECT_FALSE(Copy_Triggers(1, "T", "No_Such_Table", Restore_Copy_Prefix));
    EXPECT_NE(Db_Error(1), "");
    EXPECT_EQ(Read(Settings), session);
}
