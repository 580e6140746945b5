/*
 * Builds one compound statement that remakes a table's chosen triggers, each under the sql_mode,
 * client character set, connection collation and database collation it was stored with. With no
 * target table, each trigger is dropped and made again in place under a write lock, at its old
 * position. With a target, copies are made there under new names. After each trigger, and in the
 * exit handler on any error, the session settings, the lock and the database collation are
 * restored before the error is raised again.
 */
#include "kivo/trigger_making.h"

#include <string>

#include "kivo/database.h"

namespace kivo {

std::string Triggers_Made_Again(std::string_view table, std::string_view which, const Made_Onto& onto) {
    // An empty target table means the triggers are remade on their own table.
    const bool in_place = onto.Table.empty();
    const std::string on = Sql_Identifier(in_place ? table : onto.Table);
    // Asked by their table's database, which the server reads alone (asked by the trigger's, it
    // reads every database). A trigger's place is before the next of its timing and event, which
    // keeps its name when it is made again itself.
    const std::string triggers =
        "SELECT TRIGGER_NAME AS Name," + onto.Name + " AS Made_Name,ACTION_TIMING AS Timing,EVENT_MANIPULATION AS "
        "Event,ACTION_STATEMENT AS Body,SQL_MODE AS Mode,CHARACTER_SET_CLIENT AS Client,COLLATION_CONNECTION AS "
        "Connection,DATABASE_COLLATION AS Db_Collation,ACTION_ORDER AS Place,LEAD(TRIGGER_NAME) OVER (PARTITION BY "
        "ACTION_TIMING,EVENT_MANIPULATION ORDER BY ACTION_ORDER) AS Next,(" + std::string(which) + ") AS Chosen "
        "FROM information_schema.TRIGGERS AS Original WHERE EVENT_OBJECT_SCHEMA=DATABASE() AND EVENT_OBJECT_TABLE=" +
        Sql_Quote(table);
    // In place, PRECEDES names the next trigger of the same timing and event, read before any
    // drop, so the remade trigger gets its old position back.
    const std::string placed =
        in_place ? "IF(Made.Next IS NULL,'',CONCAT('PRECEDES '," + Quoted_Name("Made.Next") + ",' '))," : "";
    // The drop and the create run while this session holds the table's write lock.
    const std::string locked = in_place ? "    EXECUTE IMMEDIATE " + Sql_Quote("LOCK TABLES " + on + " WRITE") + ";\n" +
                                              "    EXECUTE IMMEDIATE CONCAT('DROP TRIGGER '," + Quoted_Name("Made.Name") + ");\n"
                                        : "";
    // The lock is released after each trigger, and again in the exit handler.
    const std::string unlocked = in_place ? "EXECUTE IMMEDIATE 'UNLOCK TABLES';" : "";
    const std::string session_back =
        "SET SESSION sql_mode=Kept_Mode,SESSION character_set_client=Kept_Client,SESSION "
        "collation_connection=Kept_Connection;";
    // Changed_From is NULL unless the database collation had to be switched to the trigger's own;
    // only then is it switched back, and cleared so the handler does not switch it twice.
    const std::string collation_back =
        "IF Changed_From IS NOT NULL THEN EXECUTE IMMEDIATE CONCAT('ALTER DATABASE COLLATE ',Changed_From); "
        "SET Changed_From=NULL; END IF;";
    // The handler restores everything and then uses RESIGNAL, so the caller's Db_Query still sees
    // the server's error.
    return "BEGIN NOT ATOMIC\n"
           "  DECLARE Kept_Mode TEXT DEFAULT @@SESSION.sql_mode;\n"
           "  DECLARE Kept_Client VARCHAR(64) DEFAULT @@SESSION.character_set_client;\n"
           "  DECLARE Kept_Connection VARCHAR(64) DEFAULT @@SESSION.collation_connection;\n"
           "  DECLARE Changed_From VARCHAR(64) DEFAULT NULL;\n"
           "  DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN " + session_back + " " + unlocked + " " + collation_back +
           " RESIGNAL; END;\n"
           "  FOR Made IN (SELECT * FROM (" + triggers + ") AS Listed WHERE Chosen ORDER BY Timing,Event,Place) DO\n"
           "    SET Changed_From=(SELECT IF(DEFAULT_COLLATION_NAME=Made.Db_Collation,NULL,DEFAULT_COLLATION_NAME) FROM "
           "information_schema.SCHEMATA WHERE SCHEMA_NAME=DATABASE());\n"
           "    IF Changed_From IS NOT NULL THEN EXECUTE IMMEDIATE CONCAT('ALTER DATABASE COLLATE ',Made.Db_Collation); "
           "END IF;\n" + locked +
           "    SET SESSION sql_mode=Made.Mode,SESSION character_set_client=Made.Client,SESSION "
           "collation_connection=Made.Connection;\n"
           "    EXECUTE IMMEDIATE CONCAT('CREATE TRIGGER '," + Quoted_Name("Made.Made_Name") +
           ",' ',Made.Timing,' ',Made.Event," + Sql_Quote(" ON " + on + " FOR EACH ROW ") + "," + placed +
           "Made.Body);\n"
           "    " + session_back + "\n"
           "    " + unlocked + "\n"
           "    " + collation_back + "\n"
           "  END FOR;\n"
           "END";
}

}  // namespace kivo
