// A table whose triggers did not load. The server loads a table's triggers into each copy of the
// table it keeps open; a connection ended while it loads them (killed, or its statement's time run
// out) leaves a copy whose triggers failed to load, and every write that is given that copy is
// refused ("Trigger '<name>' has an error in its body: ...", or "Unknown trigger ...") for as long
// as the server keeps it, which may be until it restarts. A change of the table's definition that
// changes nothing (its comment set to itself) makes the server put every open copy away; the next
// statement loads the triggers again.
#pragma once
#include <string_view>

namespace kivo {

// Whether a statement was refused so: nothing of it ran.
bool Triggers_Not_Loaded(unsigned error, std::string_view message);
// Has the server load again the triggers of the table that the refusal names (of every table with
// triggers when it names none), each change tried briefly (kivo/exclusive_statement.h). Outside a
// transaction only: a change of a table ends one. Whether every one was made.
bool Db_Triggers_Loaded_Again(int slot, std::string_view refusal);

}  // namespace kivo
