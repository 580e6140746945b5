/*
 * Ends a request whose database work failed with an error page; the wording depends on whether the
 * request had already committed changes.
 */
#include "kivo/unreachable.h"

#include "kivo/database.h"
#include "kivo/output.h"

namespace kivo {

// With committed changes, the page says what changed stands; otherwise it says nothing was
// changed.
void Refuse_Request() {
    if (Db_Committed_Changes() > 0)
        Error_Page("Your request could not be completed whole.",
                   "What it changed before this point stands; the rest could not be read: look again in a moment "
                   "before sending it again.");
    Error_Page("Your request could not be completed.", "Nothing was changed: please try again in a moment.");
}

// Returns the row count of a successful read.
long long Read_Or_Refuse(int slot, std::string_view statement) {
    if (!Db_Query(slot, statement)) Refuse_Request();
    return Db_Row_Count(slot);
}

long long Change_Or_Refuse(int slot, std::string_view statement) {
    if (!Db_Query(slot, statement)) Refuse_Request();
    return Db_Affected_Rows(slot);
}

// A failed read shows as zero rows instead of a refusal.
long long Read_Shown_Empty_If_Failed(int slot, std::string_view statement) {
    return Db_Query(slot, statement) ? Db_Row_Count(slot) : 0;
}

void Database_Unreachable_Page(const Unreachable_Words& words) {
    // While connected, the failure is a refused request, not an unreachable database.
    if (Db_Connected) Refuse_Request();
    Error_Page(words.Title, words.Advice);
}

void Connect_Or_Unreachable_Page(const Unreachable_Words& words) {
    Db_Connect_From_Config();
    if (!Db_Connected) Database_Unreachable_Page(words);
}

}  // namespace kivo
