// Triggers made again as they were: the server parses a trigger's statement under the sql_mode,
// character set and collations in force when it is made, and keeps them with it (a strict mode
// refuses a value that a lenient one cuts), so a trigger made again from its statement alone
// would change what it does with the session that makes it.
#pragma once
#include <string>
#include <string_view>

namespace kivo {

// Where triggers are made again: on their own table, or onto another.
struct Made_Onto {
    // The table to make them on; empty for their own table.
    std::string_view Table;
    // An SQL expression of information_schema.TRIGGERS's columns that gives each one's name there.
    std::string Name = "TRIGGER_NAME";
};

// A compound statement of the server's that makes again each trigger of `table` for which `which`
// holds (an SQL condition on information_schema.TRIGGERS's columns, its row named `Original`), in
// their order, as the
// account that runs it, each under its own sql_mode, character set of the client, collation of
// the connection and collation of the database, the session's and the database's given back after
// it (and after a failure, which the statement then reports as its own).
// - On its own table, each trigger is dropped and made again under the table's write lock, which
//   it holds that moment only, so that no write finds it away; it keeps its place among the
//   table's triggers of its timing and event.
// - Onto another table, each is made under its name there after that table's triggers of its
//   timing and event, so that triggers made in one statement keep their order.
// A database whose collation is not the trigger's has it for the moment of the making, which
// needs no lock held and no transaction open.
std::string Triggers_Made_Again(std::string_view table, std::string_view which, const Made_Onto& onto = {});

}  // namespace kivo
