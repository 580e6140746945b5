// "Refresh groups" as the operator follows it: a line as it walks the members, and a mark in the
// settings, from its start until every group is refreshed whole, that the groups' counts may be
// partly refreshed, which the groups section shows: a refresh cut short (its page left and its
// program ended by the web server, say) leaves counts that nothing else would tell apart.
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/progress_page.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"
#include "members_page.h"

namespace kivo {

namespace {

// The mark's key in KIVO_Default_Config; its value is the time the refresh began.
constexpr const char* Unfinished_Refresh = "Groups_Refresh_Unfinished";

}  // namespace

void Refresh_Groups_Page() {
    Progress_Page page(15);
    // Marked once the refresh holds the members' numbers, just before the first flag changes: a
    // refresh refused before then leaves the mark as it was; a mark that cannot be written leaves
    // no refresh unmarked.
    auto mark = [] {
        if (Db_Query(1, std::string("INSERT INTO KIVO_Default_Config (Opt,Val) VALUES ('") + Unfinished_Refresh +
                            "',NOW()) ON DUPLICATE KEY UPDATE Val=VALUES(Val)"))
            return true;
        Write_Refusal("The groups could not be refreshed: " + Db_Error(1));
        return false;
    };
    Refresh_End end = Refresh_Groups(mark, Rows_Of_Table_Lines(page, "KIVO_Members", "members", "refreshed"));
    // Cleared only once every group was refreshed whole; a mark that stays says less than is true.
    if (end == Refresh_End::Whole)
        (void)Db_Query(1, std::string("DELETE FROM KIVO_Default_Config WHERE Opt='") + Unfinished_Refresh + "'");
    page.End(end == Refresh_End::Whole  ? Html("The groups were refreshed.")
             : end == Refresh_End::Partly ? Html("The refresh of the groups ended with the refusals above: their "
                                                 "counts may be partly refreshed.")
                                          : Html("The refresh of the groups did not begin."));
}

void Write_Unfinished_Refresh_Note(int level) {
    if (Read_Or_Refuse(3, std::string("SELECT Val FROM KIVO_Default_Config WHERE Opt='") + Unfinished_Refresh + "'") == 0)
        return;
    Write_Line("<p style=\"color:red\">The refresh of the groups begun " + Escaped(Db_Field(3, 0, 0)) +
                   " has not ended whole: it is running still, or it was cut short or refused. The counts below "
                   "may be partly refreshed; \"Refresh groups\" refreshes every group again.</p>",
               level);
}

}  // namespace kivo
