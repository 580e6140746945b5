// Statements that take a live table for themselves: a rename, an ALTER, a DROP.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "kivo/waits.h"

namespace kivo {

// Runs the statement on the slot, waiting for a table in use at most Exclusive_Wait_Seconds a try
// and pausing between tries so that the statements queued behind it run, for as long as the
// connection's waiting lasts (kivo/waits.h; the session's lock_wait_timeout when that is
// shorter); a statement that begins with "SET STATEMENT" keeps its own settings. Returns whether
// the server accepted it; when it did not, the table being still in use at the end is told by
// Db_Table_In_Use.
[[nodiscard]] bool Db_Exclusive(int slot, std::string_view statement);

// The same for a statement whose work, once it has the table, is a moment (a trigger's making, a
// lock of tables, a rename; the try's time ends its work too): each try waits for a table in use
// at most Brief_Exclusive_Wait, the statements queued behind it running in the pause after it;
// the tries go on for Brief_Tries_Seconds: in a long job between its steps Job_Table_Wait_Seconds
// (the server's lock_wait_timeout when shorter), else the connection's waiting (the session's
// lock_wait_timeout when shorter); `between_tries` is called at each pause, where a job's page
// writes its line. A last try then takes the table only when it is free at once: one still in use
// is told by Db_Table_In_Use.
[[nodiscard]] bool Db_Exclusive_Briefly(int slot, std::string_view statement,
                                        const std::function<void()>& between_tries = {});

// What a change refused for that says, after its first words ("Can't ...: ").
inline constexpr char Table_In_Use_Cause[] =
    "a table is in use by another connection (a long query or an open transaction). Try again once it has ended.";

// A refusal's text ended by that cause when a table stayed in use, else by a full stop; given the
// table, the cause names it ("the table KIVO_Members is in use ...").
std::string Refusal_With_Cause(std::string_view text, bool table_in_use, std::string_view table = {});

// Whether the slot's last statement failed because a table (or a row) stayed in use by another
// connection past its wait.
bool Db_Table_In_Use(int slot);

// The same for a database client program (the setup script's): whether its output holds the
// server's refusal of a statement for that cause.
bool Client_Table_In_Use(std::string_view output);

}  // namespace kivo
