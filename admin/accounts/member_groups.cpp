// Groups of users: a named condition over the members and a flag column per group that holds who
// met it when the group was stored or refreshed. The group's row and its column live and die
// through the one way of names that own columns (kivo/name_changes.h): changes of such names are
// serialized, the column changes before the row is added or renamed and goes after it is deleted,
// and where an undo cannot run the row follows the column, so that the two always agree.
#include <set>

#include "admin_access.h"
#include "admin_forms.h"
#include "kivo/database.h"
#include "kivo/exclusive_statement.h"
#include "kivo/key_walk.h"
#include "kivo/name_changes.h"
#include "kivo/number_jobs.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "kivo/transaction.h"
#include "kivo/unreachable.h"
#include "members_page.h"
#include "newest_accounts.h"

namespace kivo {

namespace {

constexpr std::size_t Group_Name_Width = 32;

bool Valid_Group_Name(const std::string& name) {
    if (name.empty() || name.size() > Group_Name_Width) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// The condition as stored: its single quotes become double quotes. The refresh runs what is
// stored, so the condition is tried, and the flags are set, as stored too: the group means one
// thing from its first store on.
std::string Stored_Criteria(std::string criteria) {
    for (char& c : criteria)
        if (c == '\'') c = '"';
    return criteria;
}

std::string Set_Flags_Statement(const std::string& name, const std::string& criteria) {
    return "UPDATE KIVO_Members SET " + Group_Column(name) + "=1 WHERE (" + criteria + ")";
}

// The condition as the server reads it, run on no row: a refusal before anything has changed.
bool Condition_Refused(const std::string& group, const std::string& criteria) {
    if (Db_Query(2, "SELECT 1 FROM KIVO_Members WHERE (" + criteria + ") LIMIT 0")) return false;
    Write_Refusal("The condition of the group " + group + " is refused: " + Db_Error(2));
    return true;
}

// The rows that name the group take its new name: its own, with the criteria given, and those of
// the campaigns and mails restricted to it.
std::vector<std::string> Renaming_Statements(const std::string& stored, const std::string& name,
                                             const std::string& criteria) {
    std::vector<std::string> statements = {"UPDATE KIVO_Groups_of_Users SET Name=" + Sql_Quote(name) +
                                           ",Criteria=" + Sql_Quote(criteria) + " WHERE Name=" + Sql_Quote(stored)};
    if (name == stored) return statements;
    for (const char* table : {"KIVO_PTC_Campaigns", "KIVO_PTR_Campaigns", "KIVO_PTS_Campaigns"})
        statements.push_back(std::string("UPDATE ") + table + " SET Target_Group=" + Sql_Quote(name) +
                             " WHERE Target_Group=" + Sql_Quote(stored));
    statements.push_back("UPDATE KIVO_Mail_Messages SET Recipient=" + Sql_Quote(name) +
                         " WHERE Recipient_Type=4 AND Recipient=" + Sql_Quote(stored));
    return statements;
}

// What a change says of the column it had to leave without its row.
std::string Left_Column_Note(const std::string& name) {
    return "Its column " + Group_Column(name) + " was left: adding the group again takes it over.";
}

// A refusal followed by what the change left.
std::string Followed_By(std::string refusal, std::string_view note) {
    if (!refusal.empty() && refusal.back() != '.') refusal += '.';
    return refusal + " " + std::string(note);
}

// What the page says of a refused change of the group `group` to `name` ("added", "renamed",
// "stored", "deleted"); nothing when the page's own check said it already.
std::string Refusal(const Name_Change_Outcome& outcome, const std::string& group, const std::string& name,
                    const std::string& words) {
    std::string refused = "The group " + group + " could not be " + words;
    switch (outcome.Refusal) {
        case Name_Refusal::None:
        case Name_Refusal::Checked: return {};
        case Name_Refusal::Taken: return "The group " + name + " already exists.";
        case Name_Refusal::No_Row:
            return words == "deleted" ? refused + ": there is no such group."
                                      : "The group " + group + " does not exist any more.";
        case Name_Refusal::Not_Checked: return refused + ": " + outcome.Error;
        case Name_Refusal::Column_Stands:
            return refused + ": the column " + Sql_Identifier(outcome.Column) + " stands already.";
        case Name_Refusal::Column_Owned:
        case Name_Refusal::Columns_Shared: return refused + ": " + Owner_Sentence(outcome.Owner) + ".";
        default: return refused + Name_Change_Cause(outcome);
    }
}

void Add_Group(const std::string& name, const std::string& typed) {
    std::string criteria = Stored_Criteria(typed);
    std::string statement = Set_Flags_Statement(name, criteria);
    Name_Change_Outcome added = Add_Named(
        {Groups_Of_Users}, name, [&] { return !Condition_Refused(name, criteria); },
        [&] {
            return Run_Statements(1, {"INSERT INTO KIVO_Groups_of_Users (Name,Criteria) VALUES (" + Sql_Quote(name) +
                                          "," + Sql_Quote(criteria) + ")",
                                      statement});
        });
    if (added.Done()) return Write_Statement_Echo(statement);
    std::string refusal = Refusal(added, name, name, "added");
    if (!added.Left.empty()) refusal = Followed_By(refusal, Left_Column_Note(name));
    if (!refusal.empty()) Write_Refusal(refusal);
}

void Change_Group(const std::string& group, const std::string& name, const std::string& typed) {
    std::string criteria = Stored_Criteria(typed);
    std::string statement = Set_Flags_Statement(name, criteria);
    // The flags and the campaigns and mails that name the group change together.
    Name_Change_Outcome changed = Rename_Named(
        {Groups_Of_Users}, group, name, [&] { return !Condition_Refused(group, criteria); },
        [&](const std::string& stored) {
            std::vector<std::string> statements = Renaming_Statements(stored, name, criteria);
            statements.insert(statements.begin() + 1, statement);
            return Run_Statements(1, statements);
        });
    if (changed.Done()) return Write_Statement_Echo(statement);
    bool renamed = !changed.Stored.empty() && changed.Stored != name;
    std::string refusal = Refusal(changed, group, name, renamed ? "renamed" : "stored");
    if (!changed.Left.empty())
        refusal = Followed_By(refusal, "Its column is named " + Group_Column(name) + " " + Until_Settled + ".");
    if (!refusal.empty()) Write_Refusal(refusal);
}

// A group that a refresh flags anew: its name and its condition as stored.
struct Refreshed_Group {
    std::string Name, Criteria;
};

// The members a step of a refresh flags, by their key.
constexpr long long Refresh_Step_Members = 500;

// A refusal followed by the cause of the slot's failed statement: a row or table in use, or the
// server's error.
std::string Refusal_Cause(const std::string& refusal, int slot) {
    return Db_Lock_Conflict(slot) ? Refusal_With_Cause(refusal, true) : refusal + ": " + Db_Error(slot);
}

// Sets the group's flags of the step's members, 1 where its condition holds and 0 elsewhere, in a
// short transaction tried again as any is; what the page says when it could not, else nothing.
std::string Refresh_Step(const Refreshed_Group& group, const Key_Step& step) {
    const std::string refused = "The group " + group.Name + " could not be refreshed" + (step.After == 0 ? "" : " whole");
    std::string refusal;
    bool done = Run_Transaction([&] {
        if (Db_Query(2, "UPDATE KIVO_Members SET " + Group_Column(group.Name) + "=IF((" + group.Criteria + "),1,0) WHERE " +
                            step.Range()))
            return true;
        // Read before the rollback, which clears the slot's error.
        refusal = Refusal_Cause(refused, 2);
        return false;
    }, 2);
    if (done) return {};
    return refusal.empty() ? refused + "." : refusal;
}

}  // namespace

std::string Group_Column(const std::string& name) { return Sql_Identifier("Group_" + name + "_Belonging"); }

void Group_Form(bool edit) {
    std::string group = Cgi_Var("GROUP");
    Write_Line(Form_Open("kivo08.cgi#groups"), 15);
    Write_Line(edit ? "<h3> View / Edit <em>" + Escaped(group) + "</em> details: </h3>"
                    : Html("<h3> Add a Group of Users: </h3>"),
               16);
    // A row that cannot be read refuses the form, never shown empty to be stored so.
    Read_Or_Refuse(1, "SELECT Name, Criteria FROM KIVO_Groups_of_Users WHERE Name=" + Sql_Quote(group));
    Write_Line("<table>", 16);
    Write_Line("<tr><td>Name:</td><td>" +
                   Text_Input("GROUP_NAME", Db_Field(1, 0, 0), 16,
                              {.Max_Length = 32, .Class = {}, .Value_At = Value_Place::After_Length}) +
                   "</td></tr>",
               17);
    Write_Line("<tr><td>Criteria :</td><td>" + Text_Area("GROUP_CRITERIA", Db_Field(1, 0, 1), 4, 64) + "</td></tr>", 17);
    Write_Line("</table>", 16);
    Write_Details_Form_End({"STORE_NEW_GROUP_IN_DB", "ADD_A_GROUP", "ADD_GROUP", "STORE_GROUP_DETAILS", true},
                           edit ? std::optional<Hidden_Field>({"GROUP", group}) : std::nullopt);
    Write_Back_To_Page("kivo08.cgi");
}

void Store_Group() {
    std::string op = Cgi_Var("STORE_OP");
    std::string name = Cgi_Var("GROUP_NAME"), criteria = Cgi_Var("GROUP_CRITERIA");
    if (op != "ADD_A_GROUP" && op != "STORE_GROUP_DETAILS") return;
    if (!Valid_Group_Name(name)) {
        Write_Refusal("The group name " + name + " must be 1 to 32 letters, digits or underscores.");
        return;
    }
    if (criteria.empty()) {
        Write_Refusal("The group " + name + " needs a condition.");
        return;
    }
    if (op == "ADD_A_GROUP")
        Add_Group(name, criteria);
    else
        Change_Group(Cgi_Var("GROUP"), name, criteria);
}

Refresh_End Refresh_Groups(const std::function<bool()>& begin, const Walk_Progress& progress) {
    // A job that the operator starts, however many members: each step's waits are its own.
    Db_Wait_As_Job();
    // The members' numbers stay as they are until it ends: a reset of their counter waits.
    Numbers_Hold hold = Walk_Numbers(2, "KIVO_Members", Number_Job::Refresh_Groups);
    if (!hold.Held()) {
        Write_Refusal("The groups could not be refreshed: " + hold.Cause());
        return Refresh_End::Not_Begun;
    }
    if (!Db_Query(1, "SELECT Name, Criteria FROM KIVO_Groups_of_Users ORDER BY Number")) {
        Write_Refusal(Refusal_Cause("The groups could not be refreshed", 1));
        return Refresh_End::Not_Begun;
    }
    bool whole = true;
    std::vector<Refreshed_Group> groups;
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        std::string name = Db_Field(1, row, 0), criteria = Db_Field(1, row, 1);
        if (!Valid_Group_Name(name)) {
            Write_Refusal("The group " + name + " is not refreshed: its name must be 1 to 32 letters, digits or "
                          "underscores.");
            whole = false;
            continue;
        }
        // The condition as the server reads it, before any flag changes.
        if (!Db_Query(2, "SELECT 1 FROM KIVO_Members WHERE (" + criteria + ") LIMIT 0")) {
            Write_Refusal(Db_Lock_Conflict(2) ? Refusal_Cause("The group " + name + " could not be refreshed", 2)
                                              : "The condition of the group " + name + " is refused: " + Db_Error(2));
            whole = false;
            continue;
        }
        groups.push_back({name, criteria});
    }
    // No flag changed so far: with no group left to refresh, every group is as it was.
    if (groups.empty()) return whole ? Refresh_End::Whole : Refresh_End::Not_Begun;
    if (begin && !begin()) return Refresh_End::Not_Begun;
    // The members step by step, every group's flags in each: a step's members are held a moment.
    // A group refused at a step is left; the walk ends once no group is left.
    bool walked = Walk_By_Number(2, "KIVO_Members", Refresh_Step_Members, [&](const Key_Step& step) {
        for (auto group = groups.begin(); group != groups.end();) {
            std::string refusal = Refresh_Step(*group, step);
            if (refusal.empty()) {
                ++group;
                continue;
            }
            Write_Refusal(refusal);
            whole = false;
            group = groups.erase(group);
        }
        return !groups.empty();
    }, progress);
    if (!walked && !groups.empty()) {
        Write_Refusal(Refusal_Cause("The groups could not be refreshed whole", 2));
        whole = false;
    }
    return whole ? Refresh_End::Whole : Refresh_End::Partly;
}

void Delete_Group() {
    std::string group = Cgi_Var("GROUP");
    Name_Change_Outcome deleted = Delete_Named({Groups_Of_Users}, group, [](const std::string& stored) {
        return Db_Query(1, "DELETE FROM KIVO_Groups_of_Users WHERE Name=" + Sql_Quote(stored)) &&
               Db_Affected_Rows(1) == 1;
    });
    std::string stored = deleted.Stored.empty() ? group : deleted.Stored;
    if (!deleted.Done()) return Write_Refusal(Refusal(deleted, stored, stored, "deleted"));
    if (!deleted.Left.empty())
        Write_Refusal("The group " + deleted.Stored + " was deleted. " + Left_Column_Note(deleted.Stored));
}

void Groups_Section() {
    Settle_Cut_Short_Renames();
    // Read before the section is written: groups or counts that cannot be read refuse the page,
    // never shown as no group or blank counts.
    Read_Or_Refuse(1, "SELECT Number , Name FROM KIVO_Groups_of_Users ORDER BY Number");
    // A group without its column (a row written by hand) has no count to show; the others do.
    std::set<std::string> flags;
    long long columns =
        Db_Row_Count(1) > 0 ? Read_Or_Refuse(2, "SHOW COLUMNS FROM KIVO_Members LIKE 'Group\\_%\\_Belonging'") : 0;
    for (long long row = 0; row < columns; ++row) flags.insert(Lower_Case(Db_Field(2, row, 0)));
    // Every count in one statement, each read from its flag's index.
    std::string counts;
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        std::string name = Db_Field(1, row, 1), column = Group_Column(name);
        bool flagged = Valid_Group_Name(name) && flags.count(Lower_Case("Group_" + name + "_Belonging"));
        counts += std::string(counts.empty() ? "" : ",") +
                  (flagged ? "(SELECT COUNT(*) FROM KIVO_Members WHERE " + column + "=1)" : std::string("NULL"));
    }
    if (!counts.empty()) Read_Or_Refuse(2, "SELECT " + counts);
    Write_Line("<a name=\"groups\"></a>", 15);
    Write_Line("<fieldset>", 15);
    Write_Line("<legend>Groups of Users</legend>", 16);
    Write_Unfinished_Refresh_Note(16);
    Write_Line("<table class=\"data\">", 16);
    Write_Line("<tr><td colspan=4>Groups of users at database:</td></tr>", 17);
    Write_Line("<tr><th class=\"data\">#</th><th class=\"data\">Name</th><th class=\"data\">Number of users</th>"
               "<th class=\"data\">Operations</th></tr>",
               17);
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        std::string name = Db_Field(1, row, 1);
        Write_Line("<tr>", 17);
        Write_Line("<td class=\"data\">" + Escaped(Db_Field(1, row, 0)) + "</td>", 18);
        Write_Line("<td class=\"data\">" + Escaped(name) + "</td>", 18);
        Write_Line("<td class=\"data\">" + Escaped(Db_Field(2, 0, row)) + "</td>", 18);
        Write_Line("<td class=\"data\">", 18);
        Write_Line(Picture_Link(Page_Link("kivo08.cgi", "EDIT_GROUP_DETAILS").With("GROUP", name), "edit.jpg",
                                "Edit group details."),
                   19);
        Write_Line(Picture_Link(Page_Link("kivo08.cgi", "DEL_GROUP").With("GROUP", name), "del.jpg", "Delete this group."),
                   19);
        Write_Line("</td>", 18);
        Write_Line("</tr>", 17);
    }
    if (Db_Row_Count(1) == 0)
        Write_Line("<tr><td class=\"data\" colspan=4>There is no group of users yet.</td></tr>", 17);
    Write_Line("</table>", 16);
    Write_Link_Bar({Plain_Link(Page_Link("kivo08.cgi", "ADD_A_GROUP"), "Add a group"),
                    Plain_Link(Page_Link("kivo08.cgi", "REFRESH_GROUPS"), "Refresh groups"),
                    Plain_Link(Page_Link("kivo08.cgi", "RESET_GROUPS_COUNTER"), "Reset counter")},
                   "<td class=\"td1\">", 16);
    Write_Line("</fieldset>", 15);
}

}  // namespace kivo
