/*
 * Carries the per-kind account logic that both sides share, driven by an Account_Kind that names
 * the table, the name column and the sign-up info table. Signup_Fields filters sign-up field names
 * down to usable identifiers. Write_Extra_Info reads those same columns for one account and lays
 * them out as text areas. Store_Account_Edit locks the edited row, checks the new name with
 * Name_Taken and runs the update plus any rename statements in one transaction.
 */
#include "account_records.h"

#include "account_pages.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/text.h"
#include "kivo/transaction.h"
#include "kivo/unreachable.h"

namespace kivo {

const Account_Kind Member_Accounts = {"KIVO_Members", "Username", "KIVO_Member_Signup_Info", "user", "user name"};
const Account_Kind Advertiser_Accounts = {"KIVO_Advertisers", "Business_Name", "KIVO_Advertiser_Signup_Info",
                                          "advertiser", "business name"};

std::vector<std::string> Signup_Fields(const Account_Kind& kind, int slot) {
    std::vector<std::string> fields;
    for (const std::string& name : Column_Values(slot, std::string("SELECT Name FROM ") + kind.Signup_Info))
        if (Is_Valid_Identifier(name)) fields.push_back(name);
    return fields;
}

void Write_Extra_Info(const Account_Kind& kind, const std::string& name, const std::vector<std::string>& fields) {
    if (fields.empty()) return;
    std::string columns;
    for (const std::string& field : fields) {
        if (!columns.empty()) columns += ",";
        columns += Sql_Identifier(field);
    }
    // The columns are selected in field order on slot 3, so field i is read from column i below. A
    // name with no row is read as row 0 all the same.
    Read_Or_Refuse(3,
                   "SELECT " + columns + " FROM " + kind.Table + " WHERE " + kind.Name_Column + "=" + Sql_Quote(name));
    Write_Line("<fieldset>", 16);
    Write_Line("<legend>Extra info</legend>", 17);
    Write_Line("<table>", 17);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i % 2 == 0) Write_Line("<tr>", 18);
        Write_Line("<td>" + Escaped(fields[i]) + "</td><td>", 19);
        Write_Line(Text_Area(Field::Built(fields[i]), Db_Field(3, 0, static_cast<long long>(i)), 2, 32), 20);
        Write_Line("</td>", 19);
        if (i % 2 == 1 || i + 1 == fields.size()) Write_Line("</tr>", 18);
    }
    Write_Line("</table>", 17);
    Write_Line("</fieldset>", 16);
}

bool Name_Taken(const Account_Kind& kind, const std::string& name, const std::string& except) {
    std::string column = kind.Name_Column;
    std::string statement = std::string("SELECT COUNT(*) FROM ") + kind.Table + " WHERE " + column + "=" + Sql_Quote(name);
    if (!except.empty()) statement += " AND NOT " + column + "=" + Sql_Quote(except);
    // A failed count is treated as taken, so a query error blocks the rename instead of allowing a
    // duplicate.
    return !Db_Query(2, statement) || Db_Field(2, 0, 0) != "0";
}

void Store_Account_Edit(const Account_Kind& kind, const std::string& form_name, const std::string& new_name,
                        const std::string& sets,
                        const std::function<std::vector<std::string>(const std::string&, const std::string&)>& rename) {
    std::string column = kind.Name_Column, refusal;
    Transaction_End end = Run_Transaction([&] {
        // FOR UPDATE locks the row until the transaction ends, so the name check and the update
        // see the same account.
        if (!Db_Query(1, "SELECT " + column + " FROM " + kind.Table + " WHERE " + column + "=" + Sql_Quote(form_name) +
                             " FOR UPDATE"))
            return Transaction_End::Failed;
        if (Db_Row_Count(1) != 1) {
            refusal = std::string("The ") + kind.Word + " " + form_name + " does not exist any more.";
            return Transaction_End::Rollback;
        }
        // The stored name replaces the form's name from here on, and it is what the rename test,
        // the UPDATE and the rename callback use.
        std::string current = Db_Field(1, 0, 0);
        bool renamed = new_name != current;
        if (renamed && Name_Taken(kind, new_name, current)) {
            refusal = std::string("The ") + kind.Name_Word + " " + new_name + " is taken.";
            return Transaction_End::Rollback;
        }
        std::vector<std::string> statements = {std::string("UPDATE ") + kind.Table + " SET " + sets + " WHERE " +
                                               column + "=" + Sql_Quote(current)};
        // Rename statements run after the UPDATE, in the order the callback returns them, and any
        // failure fails the whole transaction.
        if (renamed)
            for (std::string& statement : rename(current, new_name)) statements.push_back(std::move(statement));
        return Run_Statements(1, statements) ? Transaction_End::Commit : Transaction_End::Failed;
    });
    // A specific refusal comes only from the two rollbacks; any other end without a commit gets
    // the generic message.
    if (!refusal.empty())
        Write_Refusal(refusal);
    else if (end != Transaction_End::Commit)
        Write_Refusal(std::string("The ") + kind.Word + " " + form_name + " could not be stored.");
}

}  // namespace kivo
