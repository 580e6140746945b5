// Member records: the member form, the store of an add or an edit (with the rename reaching every
// table that names the member), and the delete. Each store and delete is one transaction.
#include "account_records.h"
#include "admin_access.h"
#include "admin_forms.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/password_stamp.h"
#include "kivo/request.h"
#include "kivo/schema.h"
#include "kivo/text.h"
#include "kivo/transaction.h"
#include "kivo/unreachable.h"
#include "members_page.h"

namespace kivo {

namespace {

// The checked values of the form that a store writes; a refusal names what is wrong.
struct Member_Values {
    std::string Username, Email, Password, User_Type, Status, Notes;
    std::string Vacation_End_Sql;  // NULL, a quoted date-time, or empty: keep the stored value
    std::string Refusal;
};

// Reads the form's fields and checks them in this order: an empty user name, then a name longer
// than Member_Name_Width, then the status. The first failure becomes the refusal. The email,
// password, type and notes are taken as typed, with no check.
Member_Values Read_Member_Values() {
    Member_Values values;
    values.Username = Cgi_Var("USERNAME");
    values.Email = Cgi_Var("EMAIL");
    values.Password = Cgi_Var("PASSWORD");
    values.User_Type = Cgi_Var("USER_TYPE");
    values.Status = Cgi_Var("STATUS");
    values.Notes = Cgi_Var("NOTES");
    std::string vacation = Cgi_Var("VACATION_END");
    // A vacation end that is neither empty nor accepted by Is_Date_Time brings no refusal. It
    // leaves Vacation_End_Sql empty, so an edit keeps the stored value and an add stores NULL.
    if (vacation.empty())
        values.Vacation_End_Sql = "NULL";
    else if (Is_Date_Time(vacation))
        values.Vacation_End_Sql = Sql_Quote(vacation);
    if (values.Username.empty())
        values.Refusal = "A user name is needed.";
    else if (values.Username.size() > Member_Name_Width)
        values.Refusal = "The user name " + values.Username + " is longer than " + std::to_string(Member_Name_Width) +
                         " characters.";
    else if (!Is_Status_Code(Member_Statuses, values.Status))
        values.Refusal = "The status " + values.Status + " is not one of the list.";
    return values;
}

// The new member's referrer and levels: the referrer's own chain moved up by one level.
bool Chain_Under_Referrer(const std::string& username, const std::string& referrer) {
    // No referrer typed means the new member keeps an empty chain, and this still counts as
    // success.
    if (referrer.empty()) return true;
    // The new member's own row (already inserted) is no referrer, whatever the letter case.
    if (!Db_Query(2, "SELECT * FROM KIVO_Uplines WHERE Username=" + Sql_Quote(referrer) + " AND NOT Username=" +
                         Sql_Quote(username)))
        return false;
    if (Db_Row_Count(2) != 1) return true;  // an unknown referrer is ignored
    // Column 0 of the referrer's row is the name as stored. It is used instead of the typed text
    // so that Referrer matches the stored letter case.
    std::string stored = Db_Field(2, 0, 0);
    if (!Db_Query(3, "UPDATE KIVO_Members SET Referrer=" + Sql_Quote(stored) + " WHERE Username=" + Sql_Quote(username)))
        return false;
    // Each level column takes the referrer's value from one column to its left. For example, a
    // referrer row (Bob, Ann, Cid) gives the new member Bob at the first level and Ann at the
    // second, and Cid drops off the end.
    std::string sets;
    for (long long column = 1; column < Db_Field_Count(2); ++column) {
        std::string name = Sql_Identifier(Db_Field_Name(2, column));
        // A column name that Sql_Identifier rejects fails the whole chain, so the caller's
        // transaction ends Failed.
        if (name.empty()) return false;
        sets += (sets.empty() ? "" : ",") + name + "=" + Sql_Quote(Db_Field(2, 0, column - 1));
    }
    // With only the Username column there are no levels to set, which counts as success.
    return sets.empty() ||
           Db_Query(3, "UPDATE KIVO_Uplines SET " + sets + " WHERE Username=" + Sql_Quote(username));
}

// Stores a new member: the fixed columns, the extra signup fields, an empty uplines row and the
// chain under the referrer. A taken name is refused, and any other failure reports that the user
// could not be added.
void Add_Member(const Member_Values& values, const std::vector<std::string>& fields) {
    std::string columns = "Username,E_Mail,Signup_Time,Password,Password_Stamp,User_Type,Status,Vacation_End,Notes";
    std::string row = Sql_Quote(values.Username) + "," + Sql_Quote(values.Email) + ",NOW()," +
                      Sql_Quote(values.Password) + "," + Sql_Quote(New_Password_Stamp()) + "," +
                      Sql_Quote(values.User_Type) + "," + values.Status + "," +
                      (values.Vacation_End_Sql.empty() ? "NULL" : values.Vacation_End_Sql) + "," +
                      Sql_Quote(values.Notes);
    // Each extra signup field is a column of the same name, filled with the form variable of that
    // name.
    for (const std::string& field : fields) {
        columns += "," + Sql_Identifier(field);
        row += "," + Sql_Quote(Cgi_Var(field));
    }
    std::string refusal;
    // The name check runs in the same transaction as the inserts. A taken name rolls back with a
    // refusal, and a failed statement ends Failed.
    Transaction_End end = Run_Transaction([&] {
        if (Name_Taken(Member_Accounts, values.Username, "")) {
            refusal = "The user name " + values.Username + " is taken.";
            return Transaction_End::Rollback;
        }
        // The member row comes first, then an empty uplines row, then the chain. The chain reads
        // the referrer's uplines row and leaves out this new one.
        bool stored = Db_Query(1, "INSERT INTO KIVO_Members (" + columns + ") VALUES (" + row + ")") &&
                      Db_Query(1, "INSERT INTO KIVO_Uplines (Username) VALUES (" + Sql_Quote(values.Username) + ")") &&
                      Chain_Under_Referrer(values.Username, Cgi_Var("REFERRER"));
        return stored ? Transaction_End::Commit : Transaction_End::Failed;
    });
    // A taken-name refusal wins over the general message, because both end the transaction without
    // a commit.
    if (!refusal.empty())
        Write_Refusal(refusal);
    else if (end != Transaction_End::Commit)
        Write_Refusal("The user " + values.Username + " could not be added.");
}

// The statements that carry a new name from `from` to `to` into every table naming the member, at
// the upline levels given.
std::vector<std::string> Rename_Statements(const std::string& from, const std::string& to,
                                           const std::vector<std::string>& levels) {
    // Both names are quoted once and reused in every statement. Only advertisers with
    // Referrer_Type 0 have their referrer renamed.
    std::string f = Sql_Quote(from), t = Sql_Quote(to);
    std::vector<std::string> statements = {
        "UPDATE KIVO_Members SET Referrer=" + t + " WHERE Referrer=" + f,
        "UPDATE KIVO_Advertisers SET Referrer=" + t + " WHERE Referrer=" + f + " AND Referrer_Type=0",
        "UPDATE KIVO_Uplines SET Username=" + t + " WHERE Username=" + f,
        "UPDATE KIVO_Requested_Payouts SET User=" + t + " WHERE User=" + f,
        "UPDATE KIVO_Creditings SET Credited_User=" + t + " WHERE Credited_User=" + f,
    };
    // Every upline level column that holds the old name takes the new one, so chains under the
    // member follow the rename.
    for (const std::string& level : levels) {
        std::string column = Sql_Identifier(Upline_Column(level));
        statements.push_back("UPDATE KIVO_Uplines SET " + column + "=" + t + " WHERE " + column + "=" + f);
    }
    return statements;
}

void Edit_Member(const Member_Values& values, const std::vector<std::string>& fields) {
    // USER is the name the form was opened for, carried as a hidden field, and it picks the row to
    // update. When USERNAME differs from it, the store is a rename.
    std::string user = Cgi_Var("USER");
    // The form always carries the password: each store sets it, and ends the account's device cookies.
    std::string sets = "Username=" + Sql_Quote(values.Username) + ",E_Mail=" + Sql_Quote(values.Email) + "," +
                       Password_Assignments(values.Password) + ",User_Type=" + Sql_Quote(values.User_Type) +
                       ",Status=" + values.Status + ",Notes=" + Sql_Quote(values.Notes);
    // An empty Vacation_End_Sql, from an unreadable date, leaves the column out so the stored
    // value stays.
    if (!values.Vacation_End_Sql.empty()) sets += ",Vacation_End=" + values.Vacation_End_Sql;
    for (const std::string& field : fields) sets += "," + Sql_Identifier(field) + "=" + Sql_Quote(Cgi_Var(field));
    // Read before the transaction: its work writes no answer.
    std::vector<std::string> levels = Upline_Levels(2);
    // Store_Account_Edit gets the original name, the new name and the assignments. Its rename
    // callback builds the statements from the levels read above.
    Store_Account_Edit(Member_Accounts, user, values.Username, sets, [&](const std::string& from, const std::string& to) {
        return Rename_Statements(from, to, levels);
    });
}

// The statements that delete the member read into slot 3 and empty every reference to him.
std::vector<std::string> Deletion_Statements(const std::vector<std::string>& levels) {
    // Slot 3 must hold Delete_Member's locked row, with Username, E_Mail and Signup_Time as
    // columns 0 to 2. The stored name is used, not the typed USER.
    std::string stored = Sql_Quote(Db_Field(3, 0, 0));
    std::string signup = Db_Field(3, 0, 2);
    // The member row goes first, then referrers naming him are emptied, only for advertisers with
    // Referrer_Type 0, then his uplines row is deleted.
    std::vector<std::string> statements = {
        "DELETE FROM KIVO_Members WHERE Username=" + stored,
        "UPDATE KIVO_Members SET Referrer='' WHERE Referrer=" + stored,
        "UPDATE KIVO_Advertisers SET Referrer='' WHERE Referrer=" + stored + " AND Referrer_Type=0",
        "DELETE FROM KIVO_Uplines WHERE Username=" + stored,
    };
    // Every level column naming him is emptied, so the chains of his downline keep their other
    // levels.
    for (const std::string& level : levels) {
        std::string column = Sql_Identifier(Upline_Column(level));
        statements.push_back("UPDATE KIVO_Uplines SET " + column + "='' WHERE " + column + "=" + stored);
    }
    // The deletion is logged with Deletion_Type 1. An empty signup time is written as NULL instead
    // of an empty quoted string.
    statements.push_back(
        "INSERT INTO KIVO_Deleted_Users (Username,E_Mail,Signup_Time,Unsubscribe_Time,Deletion_Type) VALUES (" +
        stored + "," + Sql_Quote(Db_Field(3, 0, 1)) + "," + (signup.empty() ? "NULL" : Sql_Quote(signup)) +
        ",NOW(),1)");
    return statements;
}

}  // namespace

void Member_Form(bool edit) {
    std::string user = Cgi_Var("USER");
    Write_Line(Form_Open("kivo08.cgi#users"), 15);
    Write_Line(edit ? "<h3> View / Edit <em>" + Escaped(user) + "</em> details: </h3>" : Html("<h3> Add an User: </h3>"),
               16);
    // A row that cannot be read refuses the form, never shown empty to be stored so.
    Read_Or_Refuse(1, "SELECT Number, Username, E_Mail, Password, User_Type, Referrer, Signup_Time, Signup_IP, "
                      "Signup_Domain, Signup_Country, Signup_Browser, Status, Vacation_End, Notes FROM KIVO_Members "
                      "WHERE Username=" + Sql_Quote(user));
    // The column numbers follow the SELECT above: 1 Username, 2 E_Mail, 3 Password, 4 User_Type, 5
    // Referrer, 11 Status, 12 Vacation_End, 13 Notes.
    auto field = [](int column) { return Db_Field(1, 0, column); };
    if (edit) {
        Write_Signup_Stats("USER_NUMBER", 6);
    }
    Write_Line("<fieldset>", 16);
    Write_Line("<legend>Basic info</legend>", 17);
    Write_Line("<table>", 17);
    Write_Line("<tr>", 18);
    Write_Labelled_Input("Username:", "USERNAME", field(1), 16, static_cast<int>(Member_Name_Width), false, 19);
    Write_Labelled_Input("E-Mail:", "EMAIL", field(2), 16, 64, false, 19);
    Write_Line("</tr>", 18);
    Write_Line("<tr>", 18);
    Write_Labelled_Input("Password:", "PASSWORD", field(3), 16, 16, false, 19);
    Write_Line("<td>Affiliateship type:</td><td>" + Select_Open("USER_TYPE"), 19);
    // "default" is always offered first, then each type from KIVO_Membership_Types. The stored
    // User_Type is selected.
    Write_Line(Option("default", "default", field(4) == "default"), 20);
    for (const std::string& type : Column_Values(2, "SELECT Name FROM KIVO_Membership_Types"))
        Write_Line(Option(type, type, field(4) == type), 20);
    Write_Line("</select></td>", 19);
    Write_Line("</tr>", 18);
    Write_Line("<tr>", 18);
    // Edit_Member writes no Referrer, so the referrer is set only on an add, through
    // Chain_Under_Referrer.
    Write_Labelled_Input("Referrer:", "REFERRER", field(5), 16, static_cast<int>(Member_Name_Width), edit, 19);
    Write_Line("<td>Status:</td><td>" + Select_Open("STATUS"), 19);
    // Each option posts the status code and shows its word. The stored code is selected.
    for (const Status_Word& status : Member_Statuses) Write_Line(Option(status.Code, status.Word, field(11) == status.Code), 20);
    Write_Line("</select></td>", 19);
    Write_Line("</tr>", 18);
    Write_Line("<tr>", 18);
    Write_Labelled_Input("Vacation end", "VACATION_END", field(12), 19, 19, false, 19);
    Write_Line("</tr>", 18);
    Write_Line("</table>", 17);
    Write_Line("</fieldset>", 16);

    Write_Extra_Info(Member_Accounts, user, Signup_Fields(Member_Accounts, 2));

    Write_Line("<fieldset>", 16);
    Write_Line("<legend>Admin info</legend>", 17);
    if (edit) {
        std::vector<std::string> groups = Column_Values(2, "SELECT Name FROM KIVO_Groups_of_Users");
        std::string flags, belongs;
        // Each group's flag column goes into one comma-separated select list, in the same order as
        // groups.
        for (const std::string& group : groups) flags += (flags.empty() ? "" : ",") + Group_Column(group);
        // With no groups there is no query, and a failed query lists nothing. In both cases the
        // box shows empty.
        if (!flags.empty() && Db_Query(3, "SELECT " + flags + " FROM KIVO_Members WHERE Username=" + Sql_Quote(user)))
            for (std::size_t i = 0; i < groups.size(); ++i)
                if (Db_Field(3, 0, static_cast<long long>(i)) == "1") belongs += groups[i] + " ";
        Write_Line("User belongs to groups:<br>", 17);
        Write_Line(Text_Area("GROUPS", belongs, 4, 48, {.Tail = " readonly"}), 17);
        Write_Line("<br>", 17);
    }
    Write_Line("Notes:<br>", 17);
    Write_Line(Text_Area("NOTES", field(13), 4, 48), 17);
    Write_Line("</fieldset>", 16);

    // Only an edit carries the hidden USER, which Edit_Member uses as the original name of the
    // row.
    Write_Details_Form_End({"STORE_NEW_USER_IN_DB", "ADD_AN_USER", "ADD_USER", "STORE_USER_DETAILS", true},
                           edit ? std::optional<Hidden_Field>({"USER", user}) : std::nullopt);
    Write_Back_To_Page("kivo08.cgi#users");
}

void Store_Member() {
    std::string op = Cgi_Var("STORE_OP");
    // Any other operation returns without storing or writing anything.
    if (op != "ADD_AN_USER" && op != "STORE_USER_DETAILS") return;
    Member_Values values = Read_Member_Values();
    // A refusal is written before any database work, so nothing is stored.
    if (!values.Refusal.empty()) {
        Write_Refusal(values.Refusal);
        return;
    }
    std::vector<std::string> fields = Signup_Fields(Member_Accounts, 1);
    if (op == "ADD_AN_USER")
        Add_Member(values, fields);
    else
        Edit_Member(values, fields);
}

void Delete_Member() {
    std::string user = Cgi_Var("USER");
    std::string name = Sql_Quote(user);
    // The levels are read before the transaction, whose work writes no answer.
    std::vector<std::string> levels = Upline_Levels(2);
    Transaction_End end = Run_Transaction([&] {
        // FOR UPDATE holds the row until the transaction ends, so the values logged by
        // Deletion_Statements are the ones deleted.
        if (!Db_Query(3, "SELECT Username, E_Mail, Signup_Time FROM KIVO_Members WHERE Username=" + name + " FOR UPDATE"))
            return Transaction_End::Failed;
        if (Db_Row_Count(3) != 1) return Transaction_End::Rollback;  // nobody to delete: nothing is logged
        return Run_Statements(1, Deletion_Statements(levels)) ? Transaction_End::Commit : Transaction_End::Failed;
    });
    // Nobody of that name is a refusal too: the page says so rather than showing nothing.
    if (end != Transaction_End::Commit) Write_Refusal("The user " + user + " could not be deleted.");
}

}  // namespace kivo
