// The referral levels: a row of KIVO_Members_Downline and a column Referrer_<L> of KIVO_Uplines
// each, numbered 1 to n without gaps.
#include "kivo/database.h"
#include "kivo/exclusive_statement.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/schema.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"
#include "setting_rules.h"
#include "signup_options.h"

namespace kivo {

namespace {

// Each level is a column and an index of KIVO_Uplines (InnoDB keeps at most 64 indexes) and one
// more credit row for every credited visit.
constexpr long long Max_Levels = 50;

std::string Level_Column(long long level) { return Sql_Identifier(Upline_Column(std::to_string(level))); }

long long Level_Count() {
    Read_Or_Refuse(1, "SELECT COUNT(*) FROM KIVO_Members_Downline");
    long long count = 0;
    Parse_Whole(Db_Field(1, 0, 0), count);
    return count;
}

// Adds one level whole, or nothing: the row, then its column with an index of its own, the row
// taken back when the column cannot be made; table_in_use tells whether the column waited in vain,
// row_left whether the row could not be taken back.
bool Add_Level(long long level, bool& table_in_use, bool& row_left) {
    std::string l = std::to_string(level);
    if (!Db_Query(2, "INSERT INTO KIVO_Members_Downline (Level) VALUES(" + l + ")")) return false;
    if (Db_Exclusive(2, "ALTER TABLE KIVO_Uplines ADD COLUMN " + Level_Column(level) +
                            " VARCHAR(32) NOT NULL DEFAULT '', ADD INDEX " + Level_Column(level) + " (" +
                            Level_Column(level) + ")"))
        return true;
    table_in_use = Db_Table_In_Use(2);
    row_left = !Db_Query(2, "DELETE FROM KIVO_Members_Downline WHERE Level=" + l);
    return false;
}

// Deletes one level whole, or nothing: the row, then its column, the row put back when the column
// cannot be dropped; table_in_use tells whether the drop waited in vain, row_left whether the row
// could not be put back.
bool Delete_Level(long long level, bool& table_in_use, bool& row_left) {
    std::string l = std::to_string(level);
    std::string restore = Restoring_Insert("KIVO_Members_Downline", "Level=" + l);
    if (!Db_Query(2, "DELETE FROM KIVO_Members_Downline WHERE Level=" + l)) return false;
    // Rebuilt at each drop: a column dropped in place stays hidden in the rows, and with an index per
    // level the table soon refuses every further change as too wide.
    if (Db_Exclusive(2, "ALTER TABLE KIVO_Uplines DROP COLUMN IF EXISTS " + Level_Column(level) + ", FORCE"))
        return true;
    table_in_use = Db_Table_In_Use(2);
    row_left = !restore.empty() && !Db_Query(2, restore);
    return false;
}

}  // namespace

void Store_Downline_Settings() {
    Read_Or_Refuse(1, "SELECT Level FROM KIVO_Members_Downline");
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        std::string level = Db_Field(1, row, 0);
        std::string number;
        if (!Is_Whole(level)) continue;
        // A percentage above 0.
        if (!Parse_Decimal(Cgi_Var("LEVEL_" + level + "_COMISSION"), number, Any_Decimal, Number_Form::Exponent) ||
            number.front() == '-' || number.find_first_of("123456789") == std::string::npos) {
            Action_Message = Invalid_Value;
            continue;
        }
        Change_Or_Refuse(2, "UPDATE KIVO_Members_Downline SET Comission=" + number + " WHERE Level=" + level);
    }
}

void Add_Downline_Levels() {
    long long count = Read_Whole(Skip_Leading_Blanks(Cgi_Var("LEVELS_TO_ADD")), INT_MIN, INT_MAX).value_or(0);
    if (count < 1) {
        Action_Message = Invalid_Value;
        return;
    }
    if (!Db_Get_Lock(1, Schema_Lock)) {
        Action_Message = Invalid_Value;
        return;
    }
    // Numbered from the table as it stands under the lock, so that two adds never meet.
    long long levels = Level_Count();
    if (levels + count > Max_Levels) {
        Action_Message = Invalid_Value;
    } else {
        bool table_in_use = false, row_left = false;
        for (long long level = levels + 1; level <= levels + count; ++level)
            if (!Add_Level(level, table_in_use, row_left)) {
                Refuse_Shape_Change(table_in_use);
                if (row_left) Action_Message += Html(" The level's row was left without its column.");
                break;
            }
    }
    Db_Release_Lock(1, Schema_Lock);
}

void Delete_Downline_Levels() {
    long long count = Read_Whole(Skip_Leading_Blanks(Cgi_Var("LEVELS_TO_DEL")), INT_MIN, INT_MAX).value_or(0);
    if (count < 1) {
        Action_Message = Invalid_Value;
        return;
    }
    if (!Db_Get_Lock(1, Schema_Lock)) {
        Action_Message = Invalid_Value;
        return;
    }
    long long levels = Level_Count();
    if (count > levels) {
        Action_Message = Invalid_Value;
    } else {
        // The deepest level first, so that the columns left stay Referrer_1 to Referrer_<n>.
        bool table_in_use = false, row_left = false;
        for (long long level = levels; level > levels - count; --level)
            if (!Delete_Level(level, table_in_use, row_left)) {
                Refuse_Shape_Change(table_in_use);
                if (row_left) Action_Message += Html(" The level's row could not be put back beside its column.");
                break;
            }
    }
    Db_Release_Lock(1, Schema_Lock);
}

void Draw_Downline_Levels() {
    const char* ops[] = {"STORE_DOWNLINE_SETTINGS", "ADD_DOWNLINE_LEVELS", "DELETE_DOWNLINE_LEVELS"};
    Open_Section("members_downline", "Users downline");
    Write_Line(Form_Open(Section_Action("members_downline")), 16);
    Write_Line("<table class=\"data\">", 17);
    Write_Line("<tr>", 18);
    Write_Line("<th class=\"data\">Level</th>", 19);
    Write_Line("<th class=\"data\">Comission (%)</th>", 19);
    Write_Line("</tr>", 18);
    Read_Section_Or_Refuse(1, "SELECT * FROM KIVO_Members_Downline ORDER BY Level");
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        std::string level = Db_Field(1, row, 0);
        Write_Line("<tr>", 18);
        Write_Line("<td class=\"data\">", 19);
        Write_Line(Escaped(level), 20);
        Write_Line("</td>", 19);
        Write_Line("<td class=\"data\">", 19);
        Write_Line(Text_Input(Field::Built("LEVEL_" + level + "_COMISSION"), Db_Field(1, row, 1), 5), 20);
        Write_Line("</td>", 19);
        Write_Line("</tr>", 18);
    }
    if (Db_Row_Count(1) == 0) {
        Write_Line("<tr>", 18);
        Write_Line("<td class=\"data\" colspan=2>There is no downline schema yet.</td>", 19);
        Write_Line("</tr>", 18);
    }
    Write_Line("</table><br>", 17);
    Close_Settings_Form(ops[0], {ops[0], ops[1], ops[2]});
    Write_Small_Forms("members_downline", {"Add", "LEVELS_TO_ADD", "ADD_LEVELS", "Add", ops[1], 2, 0, " levels."},
                      {"Delete", "LEVELS_TO_DEL", "DEL_LEVELS", "Del", ops[2], 2, 0, " levels."});
    Close_Section();
}

}  // namespace kivo
