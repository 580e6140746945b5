#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "db_fixture.h"
#include "kivo/waits.h"

using namespace kivo;

using Database = Library_Database;

TEST_F(Database, SlotsHoldTheirResultsIndependently) {
    ASSERT_TRUE(Db_Query(1, "SELECT 'a', 'b', NULL UNION ALL SELECT 'c', '', 'f'"));
    ASSERT_TRUE(Db_Query(2, "SELECT 42"));
    EXPECT_FALSE(Db_Query(3, "SELEC nonsense"));
    EXPECT_EQ(Db_Row_Count(1), 2);
    EXPECT_EQ(Db_Field_Count(1), 3);
    struct Case {
        long long row, column;
        const char* value;
    } cases[] = {{0, 0, "a"}, {1, 2, "f"}, {0, 2, ""}, {1, 1, ""}, {2, 0, ""}, {0, 3, ""}, {-1, 0, ""}, {0, -1, ""}};
    for (const auto& c : cases) EXPECT_EQ(Db_Field(1, c.row, c.column), c.value) << c.row << "," << c.column;
    EXPECT_EQ(Db_Field(2, 0, 0), "42");
    // A failed statement empties only its own slot.
    EXPECT_EQ(Db_Row_Count(3), 0);
    EXPECT_FALSE(Db_Has_Result(3));
    EXPECT_FALSE(Db_Error(3).empty());
    ASSERT_FALSE(Db_Query(1, "SELEC again"));
    EXPECT_EQ(Db_Field(1, 0, 0), "");
    EXPECT_EQ(Db_Field(2, 0, 0), "42");
    // Rows can be read in any order, any number of times.
    ASSERT_TRUE(Db_Query(1, "SELECT Name FROM KIVO_Pages_Locations ORDER BY Name"));
    long long rows = Db_Row_Count(1);
    ASSERT_GT(rows, 40);
    std::string last = Db_Field(1, rows - 1, 0);
    EXPECT_EQ(Db_Field(1, 0, 0) < last, true);
    EXPECT_EQ(Db_Field(1, rows - 1, 0), last);
}

TEST_F(Database, StatementsWithoutRowsAndTheirCounts) {
    ASSERT_TRUE(Db_Query(2, "INSERT INTO KIVO_Requested_Payouts (User,Amount,Date,Payout_Type) VALUES ('u',5,CURDATE(),'x')"));
    EXPECT_TRUE(Db_Has_Result(2));
    EXPECT_EQ(Db_Row_Count(2), 0);
    EXPECT_EQ(Db_Field_Count(2), 0);
    EXPECT_EQ(Db_Field(2, 0, 0), "");
    EXPECT_EQ(Db_Affected_Rows(2), 1);
    EXPECT_GT(Db_Insert_Id(2), 0u);
    ASSERT_TRUE(Db_Query(1, "UPDATE KIVO_Requested_Payouts SET Status=1 WHERE User='nobody'"));
    EXPECT_EQ(Db_Affected_Rows(1), 0);
    ASSERT_TRUE(Db_Query(1, "SELECT ID AS Payout FROM KIVO_Requested_Payouts WHERE 1=0"));
    EXPECT_EQ(Db_Field_Count(1), 1);
    EXPECT_EQ(Db_Field_Name(1, 0), "Payout");
    EXPECT_EQ(Db_Field_Name(1, 1), "");
}

TEST_F(Database, OneStatementACallOnly) {
    EXPECT_FALSE(Db_Query(1, "SELECT 1; SELECT 2"));
    EXPECT_EQ(Db_Field(1, 0, 0), "");
}

TEST_F(Database, QuotedTextsComeBackByteForByte) {
    const std::string values[] = {
        "O'Brien",          "back\\slash",     "\"double\"",          "line\nbreak\r\x1a",
        "' OR '1'='1",       "\x99\xAE latin", std::string("nul\0inside", 10), "",
    };
    ASSERT_TRUE(Db_Query(1, "CREATE TEMPORARY TABLE Texts (Value BLOB)"));
    for (const auto& value : values) {
        ASSERT_TRUE(Db_Query(1, "DELETE FROM Texts"));
        ASSERT_TRUE(Db_Query(1, "INSERT INTO Texts VALUES (" + Sql_Quote(value) + ")"));
        ASSERT_TRUE(Db_Query(1, "SELECT Value, LENGTH(Value) FROM Texts"));
        // Reading stops at a NUL byte; the stored length shows nothing was lost.
        EXPECT_EQ(Db_Field(1, 0, 0), value.substr(0, value.find('\0'))) << value;
        EXPECT_EQ(Db_Field(1, 0, 1), std::to_string(value.size())) << value;
    }
}

TEST_F(Database, ConnectionIsSingleByteWithOneSqlMode) {
    ASSERT_TRUE(Db_Query(1, "SELECT @@character_set_client, @@character_set_results, @@sql_mode"));
    EXPECT_EQ(Db_Field(1, 0, 0), "latin1");
    EXPECT_EQ(Db_Field(1, 0, 1), "latin1");
    EXPECT_EQ(Db_Field(1, 0, 2), Session_Sql_Mode);
    // Page texts keep the Windows-1252 trade mark and registered signs as single bytes.
    // A quoted text finds its row; the slot keeps it while slot 2 is used.
    ASSERT_TRUE(Db_Query(1, "SELECT Location FROM KIVO_Pages_Locations WHERE Name=" + Sql_Quote("Page_Not_Found")));
    EXPECT_EQ(Db_Row_Count(1), 1);
    ASSERT_TRUE(Db_Query(2, "UPDATE KIVO_Default_Config SET Val=" + Sql_Quote("Kivo\x99\xAE") + " WHERE Opt='Site_Name'"));
    ASSERT_TRUE(Db_Query(2, "SELECT Val, LENGTH(Val) FROM KIVO_Default_Config WHERE Opt='Site_Name'"));
    EXPECT_EQ(Db_Field(2, 0, 0), "Kivo\x99\xAE");
    EXPECT_EQ(Db_Field(2, 0, 1), "6");
    EXPECT_EQ(Db_Field(1, 0, 0), "../templates/Page_Not_Found.html");
}

// A statement that writes money fails where the lenient rules would cap or round silently; the
// strict rules hold for that statement only, in the same round trip.
TEST_F(Database, StrictStatementsFailWhereLenientOnesCap) {
    ASSERT_TRUE(Db_Query(1, "SELECT @@tx_isolation"));
    EXPECT_EQ(Db_Field(1, 0, 0), Session_Isolation);
    ASSERT_TRUE(Db_Query(1, "CREATE TEMPORARY TABLE Balances (Number INT PRIMARY KEY, Cash DECIMAL(5,2) NOT NULL)"));
    ASSERT_TRUE(Db_Query(1, "INSERT INTO Balances VALUES (1,10),(2,20)"));
    struct Case {
        std::string statement;
        bool strict, accepted;
        long long matched;  // rows the update found, as the strict statement reports them
        const char* cash;   // both rows after it
    } cases[] = {
        {"UPDATE Balances SET Cash=Cash+990 WHERE Number=1", true, false, 0, "10.00,20.00"},
        {"INSERT INTO Balances VALUES (3,12345)", true, false, 0, "10.00,20.00"},
        {"UPDATE Balances SET Cash=Cash+1.5 WHERE Number<=2", true, true, 2, "11.50,21.50"},
        {"UPDATE Balances SET Cash=Cash+990 WHERE Number=1", false, true, 1, "999.99,21.50"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Db_Query(2, c.strict ? Strict(c.statement) : c.statement), c.accepted) << c.statement;
        if (c.accepted) {
            EXPECT_EQ(Db_Matched_Rows(2), c.matched) << c.statement;
        }
        ASSERT_TRUE(Db_Query(1, "SELECT GROUP_CONCAT(Cash ORDER BY Number) FROM Balances"));
        EXPECT_EQ(Db_Field(1, 0, 0), c.cash) << c.statement;
    }
    ASSERT_TRUE(Db_Query(1, "SELECT @@sql_mode"));
    EXPECT_EQ(Db_Field(1, 0, 0), Session_Sql_Mode);
}

TEST_F(Database, IdentifiersAreCheckedAndQuoted) {
    struct Case {
        std::string name;
        bool valid;
    } cases[] = {{"Group_VIP_Belonging", true}, {"My Campaign_Sent", true}, {"a`b", false},
                 {"", false},                   {"trailing ", false},       {std::string(65, 'x'), false},
                 {"new\nline", false},          {std::string(64, 'x'), true}};
    for (const auto& c : cases) EXPECT_EQ(Is_Valid_Identifier(c.name), c.valid) << c.name;
    ASSERT_TRUE(Db_Query(1, "ALTER TABLE KIVO_Members ADD " + Sql_Identifier("My Campaign_Sent") +
                                " TINYINT(1) UNSIGNED NOT NULL DEFAULT 0"));
    ASSERT_TRUE(Db_Query(1, "SELECT " + Sql_Identifier("My Campaign_Sent") + " FROM KIVO_Members"));
    EXPECT_EQ(Db_Field_Name(1, 0), "My Campaign_Sent");
    EXPECT_EQ(Sql_Identifier("a`b"), "");
    EXPECT_FALSE(Db_Query(1, "SELECT " + Sql_Identifier("a`b") + " FROM KIVO_Members"));
}

TEST_F(Database, RowsFoundByAnUpdateCountedChangedOrNot) {
    ASSERT_TRUE(Db_Query(1, "CREATE TEMPORARY TABLE Accounts (Number INT PRIMARY KEY, Flag TINYINT NOT NULL DEFAULT 0)"));
    ASSERT_TRUE(Db_Query(1, "CREATE TEMPORARY TABLE Holds (Name CHAR(1) PRIMARY KEY, Live TINYINT NOT NULL)"));
    ASSERT_TRUE(Db_Query(1, "INSERT INTO Accounts (Number) VALUES (1),(2),(3)"));
    EXPECT_EQ(Db_Matched_Rows(1), -1);
    ASSERT_TRUE(Db_Query(1, "INSERT INTO Holds VALUES ('a',1),('b',0)"));
    const char* join = "UPDATE Accounts LEFT JOIN Holds ON Holds.Name='%s' AND Holds.Live=1 SET Accounts.Flag=1,"
                       "Holds.Live=1 WHERE Accounts.Number=%d";
    struct Case {
        const char* hold;
        int account;
        long long matched, changed;
    } cases[] = {
        {"a", 1, 2, 1},  // the account and the live hold, which keeps its value
        {"b", 2, 1, 1},  // the hold is not live: the account alone
        {"a", 2, 2, 0},  // found, nothing changed
        {"a", 9, 0, 0},  // no account, no hold either
    };
    for (const Case& c : cases) {
        char statement[256];
        std::snprintf(statement, sizeof statement, join, c.hold, c.account);
        ASSERT_TRUE(Db_Query(3, statement)) << statement;
        EXPECT_EQ(Db_Matched_Rows(3), c.matched) << statement;
        EXPECT_EQ(Db_Affected_Rows(3), c.changed) << statement;
    }
    ASSERT_TRUE(Db_Query(1, "SELECT GROUP_CONCAT(Flag ORDER BY Number) FROM Accounts"));
    EXPECT_EQ(Db_Field(1, 0, 0), "1,1,0");
    EXPECT_EQ(Db_Matched_Rows(1), -1);
}

// The statements that committed a change are counted as the server keeps them: one outside a
// transaction that changed a row or a definition, one that ended a transaction that changed a row
// (a COMMIT, or a definition, which commits it too); never a read, a statement that changed
// nothing, a temporary table, a transaction undone or one left open when its connection closed,
// nor the library's upkeep.
TEST_F(Database, TheChangesCommittedAreCounted) {
    ASSERT_TRUE(Db_Query(1, "CREATE TABLE Kept (Id INT PRIMARY KEY, N INT NOT NULL) ENGINE=InnoDB"));
    ASSERT_TRUE(Db_Query(1, "INSERT INTO Kept VALUES (1,0),(2,0)"));
    struct Case {
        const char* what;
        std::vector<std::string> statements;
        unsigned long long counted;
    } cases[] = {
        {"a read", {"SELECT * FROM Kept"}, 0},
        {"a change of no row", {"UPDATE Kept SET N=0 WHERE Id=1", "DELETE FROM Kept WHERE Id=9"}, 0},
        {"a change outside a transaction", {"UPDATE Kept SET N=N+1 WHERE Id=1"}, 1},
        {"a change under settings of its own", {Strict("UPDATE Kept SET N=N+1 WHERE Id=1")}, 1},
        {"a transaction committed", {"START TRANSACTION", "UPDATE Kept SET N=N+1", "UPDATE Kept SET N=N+1", "COMMIT"}, 1},
        {"a transaction rolled back", {"START TRANSACTION", "UPDATE Kept SET N=N+1", "ROLLBACK"}, 0},
        {"a transaction that changed nothing", {"START TRANSACTION", "SELECT * FROM Kept FOR UPDATE", "COMMIT"}, 0},
        {"a transaction ended by a definition", {"START TRANSACTION", "UPDATE Kept SET N=N+1", "CREATE TABLE Other (Id INT)"}, 1},
        {"definitions", {"ALTER TABLE Kept ADD Spare INT", "SET STATEMENT lock_wait_timeout=5 FOR DROP TABLE Other"}, 2},
        {"a temporary table", {"CREATE TEMPORARY TABLE Own (Id INT)", "DROP TEMPORARY TABLE Own"}, 0},
        // A statement's first word is read in either case, past blanks and a SET STATEMENT's settings.
        {"definitions in lower case", {"set statement lock_wait_timeout=5 for create table Other (Id INT)", " \n\tdrop table Other"}, 2},
        {"a transaction rolled back in lower case", {"start transaction", "update Kept set N=N+1", "\n  rollback"}, 0},
        {"a temporary table in lower case", {"create temporary table Own (Id INT)", "Drop Temporary Table Own"}, 0},
        {"a transaction left open", {"START TRANSACTION", "UPDATE Kept SET N=N+1"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const unsigned long long before = Db_Committed_Changes();
        for (const std::string& statement : c.statements) ASSERT_TRUE(Db_Query(1, statement)) << statement;
        Reconnect();
        EXPECT_EQ(Db_Committed_Changes() - before, c.counted);
    }
    // The transaction left open was undone with its connection: the count said so.
    EXPECT_EQ(database->Value("SELECT GROUP_CONCAT(N ORDER BY Id) FROM Kept"), "5,3");

    // The library's upkeep is no change of the request's, alone or in the request's transaction,
    // whose own changes still count.
    for (bool own_change : {false, true}) {
        SCOPED_TRACE(own_change ? "with a change of its own" : "upkeep alone");
        const unsigned long long before = Db_Committed_Changes();
        ASSERT_TRUE(Db_Query(1, "START TRANSACTION"));
        {
            Db_Upkeep upkeep;
            ASSERT_TRUE(Db_Query(1, "UPDATE Kept SET N=N+1 WHERE Id=1"));
        }
        if (own_change) {
            ASSERT_TRUE(Db_Query(1, "UPDATE Kept SET N=N+1 WHERE Id=2"));
        }
        ASSERT_TRUE(Db_Query(1, "COMMIT"));
        {
            Db_Upkeep upkeep;
            ASSERT_TRUE(Db_Query(1, "UPDATE Kept SET N=N+1 WHERE Id=1"));
        }
        EXPECT_EQ(Db_Committed_Changes() - before, own_change ? 1u : 0u);
    }
    // Sent as upkeep, answered once its scope has ended: upkeep all the same.
    const unsigned long long before = Db_Committed_Changes();
    {
        Db_Upkeep upkeep;
        ASSERT_TRUE(Db_Send("UPDATE Kept SET N=N+1 WHERE Id=1"));
    }
    ASSERT_TRUE(Db_Finish(1));
    EXPECT_EQ(Db_Committed_Changes(), before);
}

TEST_F(Database, StatementSentWithoutWaitingIsAnsweredLaterOrDropped) {
    auto count = [] {
        EXPECT_TRUE(Db_Query(1, "SELECT COUNT(*) FROM KIVO_Requested_Payouts WHERE User='sent'"));
        return Db_Field(1, 0, 0);
    };
    const std::string insert = "INSERT INTO KIVO_Requested_Payouts (User,Amount,Date,Payout_Type) VALUES ('sent',5,CURDATE(),'x')";
    ASSERT_TRUE(Db_Query(2, "SELECT 'kept'"));
    // Finished: the answer lands in the slot asked for, the other slots keep theirs.
    ASSERT_TRUE(Db_Send(insert));
    ASSERT_TRUE(Db_Finish(3));
    EXPECT_EQ(Db_Affected_Rows(3), 1);
    EXPECT_EQ(Db_Field(2, 0, 0), "kept");
    ASSERT_TRUE(Db_Send("SELECT 7"));
    ASSERT_TRUE(Db_Finish(1));
    EXPECT_EQ(Db_Field(1, 0, 0), "7");
    // Not finished: the next statement reads the answer first, and the sent one has run.
    ASSERT_TRUE(Db_Send(insert));
    EXPECT_EQ(count(), "2");
    EXPECT_FALSE(Db_Finish(3));
    EXPECT_FALSE(Db_Has_Result(3));
    ASSERT_TRUE(Db_Send("SELEC nonsense"));
    EXPECT_FALSE(Db_Finish(3));
    EXPECT_NE(Db_Error_Number(3), 0u);
    // Sent last before closing: it has run when the connection ends.
    ASSERT_TRUE(Db_Send(insert));
    Db_Close();
    Db_Connect("localhost", kivo_test::Db_User, kivo_test::Db_Password, database->Name);
    ASSERT_TRUE(Db_Connected);
    EXPECT_EQ(count(), "3");
}

// The session's rules are sent with the connect and answered behind the first statement: a
// connection closed before any statement, and the next one's first statement, keep them.
TEST_F(Database, TheSessionsRulesHoldFromTheFirstStatement) {
    Db_Close();
    Db_Connect("localhost", kivo_test::Db_User, kivo_test::Db_Password, database->Name);
    ASSERT_TRUE(Db_Connected);
    ASSERT_TRUE(Db_Send("SELECT @@sql_mode, @@tx_isolation, @@innodb_lock_wait_timeout, @@lock_wait_timeout"));
    ASSERT_TRUE(Db_Finish(2));
    EXPECT_EQ(Db_Field(2, 0, 0), Session_Sql_Mode);
    EXPECT_EQ(Db_Field(2, 0, 1), Session_Isolation);
    EXPECT_EQ(Db_Field(2, 0, 2), std::to_string(Row_Wait_Seconds));
    EXPECT_EQ(Db_Field(2, 0, 3), std::to_string(Request_Wait_Seconds));
    ASSERT_TRUE(Db_Query(1, "SELECT 1"));
    EXPECT_EQ(Db_Field(1, 0, 0), "1");
}

TEST_F(Database, CloseTwiceAndReadWithoutConnection) {
    ASSERT_TRUE(Db_Query(1, "SELECT 1"));
    Db_Close();
    Db_Close();
    EXPECT_FALSE(Db_Connected);
    EXPECT_EQ(Db_Field(1, 0, 0), "");
    EXPECT_EQ(Db_Row_Count(1), 0);
    EXPECT_FALSE(Db_Query(1, "SELECT 1"));
    EXPECT_EQ(Db_Field_Count(1), 0);
    // Escaping works without a connection too.
    EXPECT_EQ(Sql_Quote("it's"), "'it\\'s'");
}

namespace {

int Losses = 0;
bool Connected_When_Told = true;
void Count_Loss() {
    ++Losses;
    Connected_When_Told = Db_Connected;
}

// Ends the library's connection from the server's side, as a server's KILL or restart does.
void Kill_Own_Connection() {
    ASSERT_TRUE(Db_Query(3, "SELECT CONNECTION_ID()"));
    kivo_test::Execute("", "KILL CONNECTION " + Db_Field(3, 0, 0));
}

}  // namespace

// A statement that finds its connection gone goes to the handler named for that connection, once,
// the connection closed first; a statement that fails otherwise does not, nor a loss without one.
TEST_F(Database, AConnectionFoundGoneGoesToItsHandler) {
    Losses = 0;
    Db_On_Lost(Count_Loss);
    EXPECT_FALSE(Db_Query(1, "SELECT * FROM No_Such_Table"));
    EXPECT_EQ(Losses, 0);
    EXPECT_TRUE(Db_Connected);
    Kill_Own_Connection();
    EXPECT_FALSE(Db_Query(2, "SELECT 1"));
    EXPECT_EQ(Losses, 1);
    EXPECT_FALSE(Connected_When_Told);
    EXPECT_FALSE(Db_Connected);
    EXPECT_FALSE(Db_Query(2, "SELECT 1"));
    EXPECT_EQ(Losses, 1);

    // A handler named before a close is forgotten with its connection.
    Db_Connect("localhost", kivo_test::Db_User, kivo_test::Db_Password, database->Name);
    ASSERT_TRUE(Db_Connected);
    Db_On_Lost(Count_Loss);
    Db_Close();
    Db_Connect("localhost", kivo_test::Db_User, kivo_test::Db_Password, database->Name);
    ASSERT_TRUE(Db_Connected);
    Kill_Own_Connection();
    EXPECT_FALSE(Db_Query(2, "SELECT 1"));
    EXPECT_EQ(Losses, 1);
    EXPECT_NE(Db_Error_Number(2), 0u);
}

TEST(Database_Connect, AWrongPasswordLeavesTheLibraryUnconnected) {
    setenv("MYSQL_UNIX_PORT", kivo_test::Server_Socket().c_str(), 1);
    Library_Init();
    Db_Connect("localhost", kivo_test::Db_User, "wrong", "kivo_template");
    EXPECT_FALSE(Db_Connected);
    EXPECT_FALSE(Db_Query(1, "SELECT 1"));
}

TEST_F(Database, AFailureIsToldByItsKindAndNoOther) {
    database->Execute("CREATE TABLE Kinds (Id INT PRIMARY KEY) ENGINE=InnoDB; INSERT INTO Kinds VALUES (1),(2)");
    kivo_test::Held_Rows held(database->Name, "SELECT * FROM Kinds WHERE Id=2 FOR UPDATE");
    const struct {
        const char* statement;
        std::optional<Server_Error> kind;
    } cases[] = {
        {"INSERT INTO Kinds VALUES (1)", Server_Error::Duplicate_Key},
        {"SELECT * FROM No_Such_Kinds", Server_Error::No_Such_Table},
        {"SET STATEMENT innodb_lock_wait_timeout=1 FOR UPDATE Kinds SET Id=3 WHERE Id=2",
         Server_Error::Lock_Wait_Timeout},
        {"SELEC nonsense", std::nullopt},
        {"SELECT 1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(Db_Query(1, c.statement), !c.kind && std::string(c.statement) == "SELECT 1");
        for (Server_Error kind : {Server_Error::Lock_Wait_Timeout, Server_Error::Deadlock, Server_Error::No_Such_Table,
                                  Server_Error::Duplicate_Key})
            EXPECT_EQ(Db_Failed_With(1, kind), c.kind == kind);
    }
}
