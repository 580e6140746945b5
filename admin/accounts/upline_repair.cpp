// Upline repair: tie up closes the holes that deleted members left in the chains and rebuilds the
// chains from the direct referrers, keeping every referral; cut up empties every level above a hole. Each statement
// works on the whole table at once, and the repair is one transaction, so a request cut short
// leaves no chain half mended.
#include "admin_access.h"
#include "admin_forms.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/schema.h"
#include "kivo/text.h"
#include "kivo/transaction.h"
#include "kivo/unreachable.h"
#include "members_page.h"

namespace kivo {

namespace {

std::string Level_Column(const std::string& level, const char* table = "") {
    return std::string(table) + Sql_Identifier(Upline_Column(level));
}

// Closes one hole per chain: each empty level takes the level above it, which is emptied where
// it now repeats the level below.
std::vector<std::string> Close_Holes(const std::vector<std::string>& levels) {
    std::vector<std::string> statements;
    for (std::size_t i = 0; i + 1 < levels.size(); ++i) {
        std::string low = Level_Column(levels[i]), high = Level_Column(levels[i + 1]);
        statements.push_back("UPDATE KIVO_Uplines SET " + low + "=" + high + " WHERE " + low + "=''");
        statements.push_back("UPDATE KIVO_Uplines SET " + high + "='' WHERE " + high + "=" + low);
    }
    return statements;
}

std::vector<std::string> Tie_Up(const std::vector<std::string>& levels) {
    std::vector<std::string> statements = Close_Holes(levels);
    std::string first = Level_Column(levels[0]);
    // Direct referrers from the chains' first level where it names someone: an empty first level
    // (a member who joined before the site had levels) says nothing about his referrer.
    statements.push_back("UPDATE KIVO_Members JOIN KIVO_Uplines ON KIVO_Uplines.Username = KIVO_Members.Username "
                         "SET KIVO_Members.Referrer = KIVO_Uplines." + first + " WHERE KIVO_Uplines." + first + " <> ''");
    // The other way round for those: an empty first level takes the member's referrer, when that
    // is a member of the site.
    statements.push_back("UPDATE KIVO_Uplines JOIN KIVO_Members ON KIVO_Members.Username = KIVO_Uplines.Username "
                         "JOIN KIVO_Members AS Referrers ON Referrers.Username = KIVO_Members.Referrer SET KIVO_Uplines." +
                         first + " = Referrers.Username WHERE KIVO_Uplines." + first +
                         " = '' AND KIVO_Members.Referrer <> '' AND Referrers.Username <> KIVO_Uplines.Username");
    // Level by level upwards: wherever a member stands at one level, his referrer is the next.
    for (std::size_t i = 0; i + 1 < levels.size(); ++i)
        statements.push_back("UPDATE KIVO_Uplines JOIN KIVO_Members ON KIVO_Members.Username = KIVO_Uplines." +
                             Level_Column(levels[i]) + " AND KIVO_Members.Referrer <> '' SET KIVO_Uplines." +
                             Level_Column(levels[i + 1]) + " = KIVO_Members.Referrer");
    return statements;
}

std::vector<std::string> Cut_Up(const std::vector<std::string>& levels) {
    std::vector<std::string> statements;
    for (std::size_t i = 0; i + 1 < levels.size(); ++i)
        statements.push_back("UPDATE KIVO_Uplines SET " + Level_Column(levels[i + 1]) + "='' WHERE " +
                             Level_Column(levels[i]) + "=''");
    return statements;
}

}  // namespace

std::vector<std::string> Upline_Levels(int slot) {
    std::vector<std::string> levels;
    Read_Or_Refuse(slot, "SELECT * FROM KIVO_Uplines LIMIT 0");
    std::vector<std::string> columns;
    for (long long column = 1; column < Db_Field_Count(slot); ++column) columns.push_back(Db_Field_Name(slot, column));
    for (const std::string& level : Column_Values(slot, "SELECT Level FROM KIVO_Members_Downline ORDER BY Level"))
        for (const std::string& column : columns)
            if (Lower_Case(column) == Lower_Case(Upline_Column(level))) levels.push_back(level);
    return levels;
}

void Repair_Form() {
    Write_Line("<h3> Restore uplines: </h3>", 15);
    Write_Line(Form_Open("kivo08.cgi#users"), 15);
    Write_Line("<table>", 16);
    // The choice's buttons have no class.
    const Box_Look plain{.Class = {}};
    Write_Line("<tr><td>" + Radio_Button("RESTORE_OPTION", "TIE_UP", true, plain) + " Tie up broken uplines.</td></tr>",
               17);
    Write_Line("<tr><td>" + Radio_Button("RESTORE_OPTION", "CUT_UP", false, plain) + " Cut up broken uplines.</td></tr>",
               17);
    Write_Line("</table>", 16);
    Write_Hidden("RESTORE_UPLINES", "YES", 16);
    Write_Admin_Pair_Fields(16);
    Write_Line("<p>" + Submit_Button("DO", "Go") + "</p>", 16);
    Write_Line("</form>", 15);
    Write_Back_To_Page("kivo08.cgi#users");
}

void Restore_Uplines() {
    std::string option = Cgi_Var("RESTORE_OPTION");
    std::vector<std::string> levels = Upline_Levels(2);
    if (levels.size() < 2 || (option != "TIE_UP" && option != "CUT_UP")) return;
    std::vector<std::string> statements = option == "TIE_UP" ? Tie_Up(levels) : Cut_Up(levels);
    std::string error;
    Transaction_End end = Run_Transaction([&] {
        if (Run_Statements(1, statements)) return Transaction_End::Commit;
        error = Db_Error(1);
        return Transaction_End::Failed;
    });
    if (end != Transaction_End::Commit) Write_Refusal("The uplines could not be restored: " + error);
}

}  // namespace kivo
