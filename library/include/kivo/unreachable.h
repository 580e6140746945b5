// What a program answers when its database fails it: an error page headed "Can't connect ..." in
// the program's own words (each program keeps its wording) when it cannot be reached, and the
// refusal "Nothing was changed" when it is reached but a read the request depends on fails. Both
// end the request.
#pragma once
#include <string_view>

#include "kivo/markup.h"

namespace kivo {

struct Unreachable_Words {
    Html Title;
    Html Advice;
};

// The refusal of a request that cannot go on: "Your request could not be completed." and
// "Nothing was changed: please try again in a moment."; it sets no cookie and ends the request.
// A request that has committed a change before (Db_Committed_Changes: a console page that stores,
// then reads its lists; a login that stored its session) is told instead that what it changed
// stands and the rest could not be read, never that nothing was changed. A page already on its
// way gets the message in its body (Error_Page): a request reads what it depends on before it
// writes a header line of its own, a cookie above all.
[[noreturn]] void Refuse_Request();
// Runs a read that the request depends on, on the slot, and gives the number of rows it found
// (the rows stay in the slot); one that fails refuses the request (Refuse_Request): what it could
// not read is never taken as missing or empty. Every such read goes through it.
long long Read_Or_Refuse(int slot, std::string_view statement);
// Runs a change the request goes on from (a setting stored, a row marked), on the slot, and gives
// the rows it changed; one the server refuses refuses the request (Refuse_Request): what was not
// stored is never reported as stored.
long long Change_Or_Refuse(int slot, std::string_view statement);
// Runs the read of a list that a page only shows, one that the page draws empty when the read
// fails (nothing is drawn from it: no form, no change, no count a change uses, no access), and
// gives the number of rows it found, none when it failed. Every such read goes through it, so
// that it says so; every other read is looked at or refuses.
long long Read_Shown_Empty_If_Failed(int slot, std::string_view statement);

// The error page of those words while the database cannot be reached; with the connection open, a
// statement failed, not the connection: Refuse_Request. Ends the request.
[[noreturn]] void Database_Unreachable_Page(const Unreachable_Words& words);
// Connects with the configuration file's values; when the database cannot be reached, ends the
// request with that page.
void Connect_Or_Unreachable_Page(const Unreachable_Words& words);

}  // namespace kivo
