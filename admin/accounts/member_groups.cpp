// Groups of users: a named condition over the members and a flag column per group that holds who
// met it when the group was stored or refreshed. Column changes cannot be rolled back: what can be
// checked is checked before the column changes, a step that fails undoes the column by hand, and
// where that cannot run either the row follows the column, so that the two always agree.
#include "admin_access.h"
#include "admin_forms.h"
#include "kivo/database.h"
#include "kivo/exclusive_statement.h"
#include "kivo/flag_columns.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "kivo/transaction.h"
#include "members_page.h"
#include "newest_accounts.h"

namespace kivo {

namespace {

constexpr std::size_t Group_Name_Width = 32;
const char* const Flag_Definition = " TINYINT(1) UNSIGNED NOT NULL DEFAULT 0";

bool Valid_Group_Name(const std::string& name) {
    if (name.empty() || name.size() > Group_Name_Width) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// The condition as stored: its single quotes become double quotes, which the server reads alike.
std::string Stored_Criteria(std::string criteria) {
    for (char& c : criteria)
        if (c == '\'') c = '"';
    return criteria;
}

std::string Set_Flags_Statement(const std::string& name, const std::string& criteria) {
    return "UPDATE KIVO_Members SET " + Group_Column(name) + "=1 WHERE (" + criteria + ")";
}

// The stored name of the group the request names, empty when there is none.
std::string Stored_Group(const std::string& group, std::string* criteria = nullptr, std::string* number = nullptr) {
    Db_Query(2, "SELECT Name, Criteria, Number FROM KIVO_Groups_of_Users WHERE Name=" + Sql_Quote(group));
    if (Db_Row_Count(2) != 1) return {};
    if (criteria) *criteria = Db_Field(2, 0, 1);
    if (number) *number = Db_Field(2, 0, 2);
    return Db_Field(2, 0, 0);
}

// The condition as the server reads it, run on no row: a refusal before anything has changed.
bool Condition_Refused(const std::string& group, const std::string& criteria) {
    if (Db_Query(2, "SELECT 1 FROM KIVO_Members WHERE (" + criteria + ") LIMIT 0")) return false;
    Write_Refusal("The condition of the group " + group + " is refused: " + Db_Error(2));
    return true;
}

// A group's flag column as a column family of its own, named "Group_<name>" with one suffix.
const Column_Families Group_Flag = {{"KIVO_Members", {"_Belonging"}}};

// Refuses a name whose column stands as another column than a group's flag (a group's flag that
// no row owns any more, left by an older change, is taken over: `left` tells); true when it refused.
bool Column_Refused(const std::string& name, std::string_view refusal, bool& left) {
    std::optional<Standing_Columns> standing = Flag_Columns_Standing(Group_Flag, "Group_" + name, 2);
    left = standing == Standing_Columns::Flag_Shaped;
    if (standing && *standing != Standing_Columns::Other) return false;
    Write_Refusal(std::string(refusal) + (standing ? ": the column " + Group_Column(name) + " stands already."
                                                   : ": " + Db_Error(2)));
    return true;
}

// The ALTER that renames a group's column, and its index of the same name when it has one.
std::string Rename_Column(const std::string& from, const std::string& to) {
    std::string statement = "ALTER TABLE KIVO_Members CHANGE " + Group_Column(from) + " " + Group_Column(to) +
                            Flag_Definition;
    Db_Query(3, "SELECT COUNT(IF(INDEX_NAME=" + Sql_Quote("Group_" + from + "_Belonging") +
                    ",1,NULL)),COUNT(IF(INDEX_NAME=" + Sql_Quote("Group_" + to + "_Belonging") +
                    ",1,NULL)) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA=DATABASE() AND "
                    "TABLE_NAME='KIVO_Members'");
    if (Db_Field(3, 0, 0) != "0" && Db_Field(3, 0, 1) == "0")
        statement += ", RENAME INDEX " + Group_Column(from) + " TO " + Group_Column(to);
    return statement;
}

// The rows that name the group take its new name: its own (with the criteria given) and those
// of the campaigns and mails restricted to it.
std::vector<std::string> Renaming_Statements(const std::string& stored, const std::string& name,
                                             const std::string& criteria) {
    std::vector<std::string> statements = {"UPDATE KIVO_Groups_of_Users SET Name=" + Sql_Quote(name) + ",Criteria=" +
                                           Sql_Quote(criteria) + " WHERE Name=" + Sql_Quote(stored)};
    if (name == stored) return statements;
    for (const char* table : {"KIVO_PTC_Campaigns", "KIVO_PTR_Campaigns", "KIVO_PTS_Campaigns"})
        statements.push_back(std::string("UPDATE ") + table + " SET Target_Group=" + Sql_Quote(name) +
                             " WHERE Target_Group=" + Sql_Quote(stored));
    statements.push_back("UPDATE KIVO_Mail_Messages SET Recipient=" + Sql_Quote(name) +
                         " WHERE Recipient_Type=4 AND Recipient=" + Sql_Quote(stored));
    return statements;
}

// Why statements run in one transaction failed: the server's error, and whether a table or row
// stayed in use (read before the rollback, which clears it).
struct Failure {
    std::string Error;
    bool In_Use = false;
};
// Runs the statements in one transaction; nothing when all ran.
std::optional<Failure> Transaction_Failure(const std::vector<std::string>& statements) {
    Failure failure;
    Transaction_End end = Run_Transaction([&] {
        if (Run_Statements(1, statements)) return Transaction_End::Commit;
        failure = {Db_Error(1), Db_Table_In_Use(1)};
        return Transaction_End::Failed;
    });
    if (end == Transaction_End::Commit) return std::nullopt;
    return failure;
}

// What a refused store of the group says: a table in use, else the server's refusal of its condition.
std::string Store_Refusal(const std::string& group, std::string_view words, const Failure& failure) {
    return failure.In_Use ? Refusal_With_Cause("The group " + group + " could not be " + std::string(words), true)
                          : "The condition of the group " + group + " is refused: " + failure.Error;
}

// A refusal followed by what the change left.
std::string Followed_By(std::string refusal, std::string_view note) {
    if (!refusal.empty() && refusal.back() != '.') refusal += '.';
    return refusal + " " + std::string(note);
}

void Add_Group(const std::string& name, const std::string& criteria) {
    if (!Stored_Group(name).empty()) {
        Write_Refusal("The group " + name + " already exists.");
        return;
    }
    std::string refused = "The group " + name + " could not be added";
    bool left = false;
    if (Condition_Refused(name, criteria) || Column_Refused(name, refused, left)) return;
    std::string column = Group_Column(name);
    if (!Db_Exclusive(1, "ALTER TABLE KIVO_Members ADD COLUMN IF NOT EXISTS " + column + Flag_Definition +
                             " AFTER Points, ADD INDEX IF NOT EXISTS " + column + " (" + column + ")")) {
        Write_Refusal(Refusal_With_Cause(refused, Db_Table_In_Use(1)));
        return;
    }
    // A column taken over keeps no flag of before.
    std::string statement = Set_Flags_Statement(name, criteria);
    std::optional<Failure> failure = Transaction_Failure(
        {"INSERT INTO KIVO_Groups_of_Users (Name,Criteria) VALUES (" + Sql_Quote(name) + "," +
             Sql_Quote(Stored_Criteria(criteria)) + ")",
         "UPDATE KIVO_Members SET " + column + "=0 WHERE " + column + "=1", statement});
    if (!failure) return Write_Statement_Echo(statement);
    std::string refusal = Store_Refusal(name, "added", *failure);
    if (!Db_Exclusive(2, "ALTER TABLE KIVO_Members DROP COLUMN IF EXISTS " + column))
        refusal = Followed_By(refusal, "Its column " + column + " was left: adding the group again takes it over.");
    Write_Refusal(refusal);
}

void Change_Group(const std::string& group, const std::string& name, const std::string& criteria) {
    std::string old_criteria;
    std::string stored = Stored_Group(group, &old_criteria);
    if (stored.empty()) {
        Write_Refusal("The group " + group + " does not exist any more.");
        return;
    }
    bool renamed = name != stored;
    std::string holder = renamed ? Stored_Group(name) : std::string();
    if (!holder.empty() && holder != stored) {
        Write_Refusal("The group " + name + " already exists.");
        return;
    }
    if (Condition_Refused(group, criteria)) return;
    if (renamed) {
        std::string refused = "The group " + group + " could not be renamed";
        bool left = false;
        if (Lower_Case(name) != Lower_Case(stored) && Column_Refused(name, refused, left)) return;
        // A flag column that an older change left under the new name goes first.
        if ((left && !Db_Exclusive(1, "ALTER TABLE KIVO_Members DROP COLUMN IF EXISTS " + Group_Column(name))) ||
            !Db_Exclusive(1, Rename_Column(stored, name))) {
            Write_Refusal(Refusal_With_Cause(refused, Db_Table_In_Use(1)));
            return;
        }
    }
    // The flags and the campaigns and mails that name the group change together.
    std::string statement = Set_Flags_Statement(name, criteria);
    std::vector<std::string> statements = Renaming_Statements(stored, name, Stored_Criteria(criteria));
    statements.insert(statements.begin() + 1, statement);
    std::optional<Failure> failure = Transaction_Failure(statements);
    if (!failure) return Write_Statement_Echo(statement);
    std::string refusal = Store_Refusal(group, "stored", *failure);
    // A column that cannot get its old name back keeps the new one, and so does the group.
    if (renamed && !Db_Exclusive(2, Rename_Column(name, stored)))
        refusal = Followed_By(refusal, Transaction_Failure(Renaming_Statements(stored, name, old_criteria))
                                           ? "Its column is named " + Group_Column(name) + " now."
                                           : "The group is named " + name + " now, as its column is; its condition "
                                             "stays as it was.");
    Write_Refusal(refusal);
}

}  // namespace

std::string Group_Column(const std::string& name) { return Sql_Identifier("Group_" + name + "_Belonging"); }

void Group_Form(bool edit) {
    std::string group = Cgi_Var("GROUP");
    Write_Line(Form_Open("kivo08.cgi#groups"), 15);
    Write_Line(edit ? "<h3> View / Edit <em>" + Escaped(group) + "</em> details: </h3>"
                    : Html("<h3> Add a Group of Users: </h3>"),
               16);
    Db_Query(1, "SELECT Name, Criteria FROM KIVO_Groups_of_Users WHERE Name=" + Sql_Quote(group));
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

void Refresh_Groups() {
    Db_Query(1, "SELECT Name, Criteria FROM KIVO_Groups_of_Users ORDER BY Number");
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        std::string name = Db_Field(1, row, 0);
        if (!Valid_Group_Name(name)) {
            Write_Refusal("The group " + name + " is not refreshed: its name must be 1 to 32 letters, digits or "
                          "underscores.");
            continue;
        }
        std::string column = Group_Column(name);
        if (!Db_Query(2, "UPDATE KIVO_Members SET " + column + "=IF((" + Db_Field(1, row, 1) + "),1,0)"))
            Write_Refusal("The condition of the group " + name + " is refused: " + Db_Error(2));
    }
}

void Delete_Group() {
    std::string group = Cgi_Var("GROUP"), criteria, number;
    std::string stored = Stored_Group(group, &criteria, &number);
    if (stored.empty())
        return Write_Refusal(Db_Table_In_Use(2)
                                 ? Refusal_With_Cause("The group " + group + " could not be deleted", true)
                                 : "The group " + group + " could not be deleted: there is no such group.");
    if (!Db_Query(1, "DELETE FROM KIVO_Groups_of_Users WHERE Name=" + Sql_Quote(stored)) || Db_Affected_Rows(1) != 1)
        return Write_Refusal("The group " + stored + " could not be deleted.");
    // A name this page refuses never got a flag column of its own.
    if (!Valid_Group_Name(stored) ||
        Db_Exclusive(1, "ALTER TABLE KIVO_Members DROP COLUMN IF EXISTS " + Group_Column(stored)))
        return;
    // No group without its column: the row comes back as it was.
    bool in_use = Db_Table_In_Use(1);
    bool back = Db_Query(1, "INSERT INTO KIVO_Groups_of_Users (Number,Name,Criteria) VALUES (" + Sql_Quote(number) +
                                "," + Sql_Quote(stored) + "," + Sql_Quote(criteria) + ")");
    std::string refusal = Refusal_With_Cause("The group " + stored + " could not be deleted", in_use);
    Write_Refusal(back ? refusal
                       : Followed_By(refusal, "It is gone, its column " + Group_Column(stored) +
                                                  " was left: adding the group again takes it over."));
}

void Groups_Section() {
    Write_Line("<a name=\"groups\"></a>", 15);
    Write_Line("<fieldset>", 15);
    Write_Line("<legend>Groups of Users</legend>", 16);
    Write_Line("<table class=\"data\">", 16);
    Write_Line("<tr><td colspan=4>Groups of users at database:</td></tr>", 17);
    Write_Line("<tr><th class=\"data\">#</th><th class=\"data\">Name</th><th class=\"data\">Number of users</th>"
               "<th class=\"data\">Operations</th></tr>",
               17);
    Db_Query(1, "SELECT Number , Name FROM KIVO_Groups_of_Users ORDER BY Number");
    // Every count in one statement, each read from its flag's index.
    std::string counts;
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        std::string column = Group_Column(Db_Field(1, row, 1));
        counts += std::string(counts.empty() ? "" : ",") + "(SELECT COUNT(*) FROM KIVO_Members WHERE " +
                  (Valid_Group_Name(Db_Field(1, row, 1)) ? column + "=1" : "FALSE") + ")";
    }
    if (!counts.empty()) Db_Query(2, "SELECT " + counts);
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
