// Advertiser records: the record form, the store of an add or an edit (with the rename reaching
// his referrals, campaigns and purchases) and the delete. Each edit and delete is one transaction.
#include "account_records.h"
#include "admin_access.h"
#include "admin_forms.h"
#include "advertisers_page.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/password_stamp.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "kivo/transaction.h"
#include "kivo/unreachable.h"

namespace kivo {

namespace {

// The referrer kinds a new advertiser's referrer may carry. Code "0" looks the referrer up among
// members' usernames and "1" among advertisers' business names. The code goes unquoted into the
// insert, so only these two may pass.
const std::vector<Status_Word> Referrer_Kinds = {{"0", "user", ""}, {"1", "advertiser", ""}};

// The values that the add and the edit forms both post. Refusal holds the first check that failed
// and stays empty when every check passed.
struct Advertiser_Values {
    std::string Business_Name, Email, Password, Advertiser_Type, Status, Notes;
    std::string Refusal;
};

// The checks run in order and stop at the first failure: an empty name, then a name over
// Business_Name_Width characters, then a status outside Advertiser_Statuses. The e-mail, password,
// type and notes are taken as posted.
Advertiser_Values Read_Advertiser_Values() {
    Advertiser_Values values{Cgi_Var("BUSINESS_NAME"), Cgi_Var("EMAIL"), Cgi_Var("PASSWORD"),
                             Cgi_Var("ADVERTISER_TYPE"), Cgi_Var("STATUS"), Cgi_Var("NOTES"), {}};
    if (values.Business_Name.empty())
        values.Refusal = "A business name is needed.";
    else if (values.Business_Name.size() > Business_Name_Width)
        values.Refusal = "The business name " + values.Business_Name + " is longer than " +
                         std::to_string(Business_Name_Width) + " characters.";
    else if (!Is_Status_Code(Advertiser_Statuses, values.Status))
        values.Refusal = "The status " + values.Status + " is not one of the list.";
    return values;
}

// fields are the extra signup columns, each stored from the posted variable of the same name.
void Add_Advertiser(const Advertiser_Values& values, const std::vector<std::string>& fields) {
    std::string referrer = Cgi_Var("REFERRER"), kind = Cgi_Var("REFERRER_TYPE");
    // The kind is checked only when a referrer is given, because with no referrer the kind is
    // never stored.
    if (!referrer.empty() && !Is_Status_Code(Referrer_Kinds, kind))
        return Write_Refusal("The referrer kind " + kind + " is not one of the list.");
    // One insert: the name's unique key refuses a name taken meanwhile.
    if (Name_Taken(Advertiser_Accounts, values.Business_Name, ""))
        return Write_Refusal("The business name " + values.Business_Name + " is taken.");
    // A referrer that names nobody of his kind is not kept; one that cannot be read refuses the add.
    std::string stored_referrer;
    // Slot 2 holds the lookup. The referrer is kept only when exactly one row matches, and the
    // name kept is the one the table holds. For example, "acme" of kind "1" with one advertiser of
    // that name stores that row's Business_Name. Zero rows leave the new advertiser with no
    // referrer.
    if (!referrer.empty() &&
        Read_Or_Refuse(2, kind == "0" ? "SELECT Username FROM KIVO_Members WHERE Username=" + Sql_Quote(referrer)
                                      : "SELECT Business_Name FROM KIVO_Advertisers WHERE Business_Name=" +
                                            Sql_Quote(referrer)) == 1)
        stored_referrer = Db_Field(2, 0, 0);
    // Signup_Time comes from the server's NOW(), and each new account gets a fresh password stamp.
    std::string columns = "Business_Name,E_Mail,Signup_Time,Password,Password_Stamp,Advertiser_Type,Status,Notes";
    // The values follow the columns one for one. Status goes in unquoted, having passed the check
    // in Read_Advertiser_Values.
    std::string row = Sql_Quote(values.Business_Name) + "," + Sql_Quote(values.Email) + ",NOW()," +
                      Sql_Quote(values.Password) + "," + Sql_Quote(New_Password_Stamp()) + "," +
                      Sql_Quote(values.Advertiser_Type) + "," + values.Status + "," + Sql_Quote(values.Notes);
    // Referrer and Referrer_Type are added together or not at all, so a kind is never stored
    // without the name it qualifies.
    if (!stored_referrer.empty()) {
        columns += ",Referrer,Referrer_Type";
        row += "," + Sql_Quote(stored_referrer) + "," + kind;
    }
    for (const std::string& field : fields) {
        columns += "," + Sql_Identifier(field);
        row += "," + Sql_Quote(Cgi_Var(field));
    }
    // A failed insert, including a name taken in the meantime, becomes one refusal naming the
    // advertiser.
    if (!Db_Query(1, "INSERT INTO KIVO_Advertisers (" + columns + ") VALUES (" + row + ")"))
        Write_Refusal("The advertiser " + values.Business_Name + " could not be added.");
}

// ADVERTISER names the row as it stood before the edit. When values.Business_Name differs from it,
// the store is a rename.
void Edit_Advertiser(const Advertiser_Values& values, const std::vector<std::string>& fields) {
    std::string advertiser = Cgi_Var("ADVERTISER");
    // The form always carries the password: each store sets it, and ends the account's device cookies.
    std::string sets = "Business_Name=" + Sql_Quote(values.Business_Name) + ",E_Mail=" + Sql_Quote(values.Email) + "," +
                       Password_Assignments(values.Password) + ",Advertiser_Type=" +
                       Sql_Quote(values.Advertiser_Type) + ",Status=" + values.Status + ",Notes=" +
                       Sql_Quote(values.Notes);
    // The extra signup columns are set from their posted variables, as in the add.
    for (const std::string& field : fields) sets += "," + Sql_Identifier(field) + "=" + Sql_Quote(Cgi_Var(field));
    // Store_Account_Edit gets the old name, the new name, the SET list and a builder. The builder
    // is given the stored current name and the new name, and returns the statements a rename also
    // runs.
    Store_Account_Edit(Advertiser_Accounts, advertiser, values.Business_Name, sets,
                       [](const std::string& current, const std::string& renamed) {
                           std::string from = Sql_Quote(current), to = Sql_Quote(renamed);
                           // Only rows with Referrer_Type 1 name an advertiser as referrer. A
                           // member's referrals that carry the same text are left alone.
                           std::vector<std::string> statements = {"UPDATE KIVO_Advertisers SET Referrer=" + to +
                                                                  " WHERE Referrer=" + from + " AND Referrer_Type=1"};
                           // The three campaign tables and the shopping box take the new name,
                           // because the statistics page finds their rows by an exact match on
                           // Advertiser.
                           for (const char* table : {"KIVO_PTC_Campaigns", "KIVO_PTR_Campaigns", "KIVO_PTS_Campaigns",
                                                     "KIVO_Shopping_Box"})
                               statements.push_back(std::string("UPDATE ") + table + " SET Advertiser=" + to +
                                                    " WHERE Advertiser=" + from);
                           return statements;
                       });
}

}  // namespace

// Writes the add or the edit form. Every input is filled from slot 1's row for the advertiser
// named by ADVERTISER.
void Advertiser_Form(bool edit) {
    std::string advertiser = Cgi_Var("ADVERTISER");
    Write_Line(Form_Open("kivo09.cgi"), 15);
    // A row that cannot be read refuses the form, never shown empty to be stored so.
    Read_Or_Refuse(1, "SELECT Number, Business_Name, E_Mail, Password, Advertiser_Type, Referrer, Referrer_Type, "
                      "Signup_Time, Signup_IP, Signup_Domain, Signup_Country, Signup_Browser, Status, Notes FROM "
                      "KIVO_Advertisers WHERE Business_Name=" + Sql_Quote(advertiser));
    // field(n) reads column n of the select above: 1 name, 2 e-mail, 3 password, 4 type, 5
    // referrer, 6 referrer kind, 12 status, 13 notes.
    auto field = [](int column) { return Db_Field(1, 0, column); };
    if (!edit) {
        Write_Line("<h3> Add an Advertiser: </h3>", 16);
    } else {
        Write_Line("<h3> View / Edit <em>" + Escaped(advertiser) + "</em> details: </h3>", 16);
        Write_Signup_Stats("ADVERTISER_NUMBER", 7);
    }
    Write_Line("<fieldset>", 16);
    Write_Line("<legend>Basic info</legend>", 17);
    Write_Line("<table>", 17);
    Write_Line("<tr>", 18);
    // The input's limit is Business_Name_Width, the same limit Read_Advertiser_Values enforces.
    Write_Labelled_Input("Business name:", "BUSINESS_NAME", field(1), 16, static_cast<int>(Business_Name_Width), false, 19);
    Write_Labelled_Input("E-Mail:", "EMAIL", field(2), 16, 64, false, 19);
    Write_Line("</tr>", 18);
    Write_Line("<tr>", 18);
    Write_Labelled_Input("Password:", "PASSWORD", field(3), 16, 16, false, 19);
    Write_Line("<td>Advertiser type: </td><td>" + Select_Open("ADVERTISER_TYPE"), 19);
    // "default" always heads the list, followed by one option per row of KIVO_Advertising_Types.
    // The stored type is preselected.
    Write_Line(Option("default", "default", field(4) == "default"), 20);
    for (const std::string& type : Column_Values(2, "SELECT Name FROM KIVO_Advertising_Types"))
        Write_Line(Option(type, type, field(4) == type), 20);
    Write_Line("</select></td>", 19);
    Write_Line("</tr>", 18);
    Write_Line("<tr>", 18);
    // On an edit the referrer is read-only and its kind disabled, since Edit_Advertiser never
    // stores either. A disabled select is not posted at all.
    Write_Line("<td>Referrer:</td><td>" +
                   Text_Input("REFERRER", field(5), 16,
                              {.Max_Length = 32, .Class = {}, .Value_At = Value_Place::After_Length,
                               .Tail = edit ? Html(" readonly") : Html()}) +
                   " " + Select_Open("REFERRER_TYPE", edit ? Html(" disabled") : Html()) +
                   Option("0", "user", field(6) == "0") + Option("1", "advertiser", field(6) == "1") + "</select></td>",
               19);
    Write_Line("<td>Status: </td><td>" + Select_Open("STATUS"), 19);
    // One option per entry of Advertiser_Statuses, the same list the store checks against.
    for (const Status_Word& status : Advertiser_Statuses) Write_Line(Option(status.Code, status.Word, field(12) == status.Code), 20);
    Write_Line("</select></td>", 19);
    Write_Line("</tr>", 18);
    Write_Line("</table>", 17);
    Write_Line("</fieldset>", 16);

    Write_Extra_Info(Advertiser_Accounts, advertiser, Signup_Fields(Advertiser_Accounts, 2));
    Write_Line("<fieldset>", 16);
    Write_Line("<legend>Admin info</legend>", 17);
    Write_Line("Notes:<br>", 17);
    Write_Line(Text_Area("NOTES", field(13), 4, 48), 17);
    Write_Line("</fieldset>", 16);

    // The hidden ADVERTISER is sent only on an edit, where Edit_Advertiser reads it as the name
    // before the change.
    Write_Details_Form_End({"STORE_NEW_ADVERTISER_IN_DB", "ADD_AN_ADVERTISER", "ADD_ADVERTISER", "STORE_ADVERTISER_DETAILS",
                            true},
                           edit ? std::optional<Hidden_Field>({"ADVERTISER", advertiser}) : std::nullopt);
    Write_Back_To_Page("kivo09.cgi");
}

// Acts only on the two store operations the form posts; any other STORE_OP does nothing.
void Store_Advertiser() {
    std::string op = Cgi_Var("STORE_OP");
    if (op != "ADD_AN_ADVERTISER" && op != "STORE_ADVERTISER_DETAILS") return;
    Advertiser_Values values = Read_Advertiser_Values();
    // A failed check refuses before any database work is done.
    if (!values.Refusal.empty()) return Write_Refusal(values.Refusal);
    std::vector<std::string> fields = Signup_Fields(Advertiser_Accounts, 1);
    if (op == "ADD_AN_ADVERTISER")
        Add_Advertiser(values, fields);
    else
        Edit_Advertiser(values, fields);
}

void Delete_Advertiser() {
    std::string advertiser = Cgi_Var("ADVERTISER");
    // The read and the delete share one transaction. FOR UPDATE locks the row so that it cannot
    // change between them.
    Transaction_End end = Run_Transaction([&] {
        if (!Db_Query(3, "SELECT Business_Name, E_Mail, Signup_Time FROM KIVO_Advertisers WHERE Business_Name=" +
                             Sql_Quote(advertiser) + " FOR UPDATE"))
            return Transaction_End::Failed;
        // Rollback rather than Failed, yet the page still refuses below, since only Commit counts
        // as done.
        if (Db_Row_Count(3) != 1) return Transaction_End::Rollback;  // nobody to delete: nothing is logged
        // stored is the name as the table holds it, quoted for the three statements. signup is
        // kept unquoted so it can be tested for empty.
        std::string stored = Sql_Quote(Db_Field(3, 0, 0)), signup = Db_Field(3, 0, 2);
        // Three statements run in order. The row is deleted, advertisers he referred lose their
        // referrer, and the deleted account is logged with its e-mail, its signup time (NULL when
        // empty) and the time of the delete. Any failing statement ends the transaction as Failed.
        return Run_Statements(
                   1, {"DELETE FROM KIVO_Advertisers WHERE Business_Name=" + stored,
                       "UPDATE KIVO_Advertisers SET Referrer='' WHERE Referrer=" + stored + " AND Referrer_Type=1",
                       "INSERT INTO KIVO_Deleted_Advertisers (Business_Name,E_Mail,Signup_Time,Unsubscribe_Time) VALUES (" +
                           stored + "," + Sql_Quote(Db_Field(3, 0, 1)) + "," +
                           (signup.empty() ? "NULL" : Sql_Quote(signup)) + ",NOW())"})
                   ? Transaction_End::Commit
                   : Transaction_End::Failed;
    });
    // Nobody of that name is a refusal too: the page says so rather than showing nothing.
    if (end != Transaction_End::Commit) Write_Refusal("The advertiser " + advertiser + " could not be deleted.");
}

}  // namespace kivo
