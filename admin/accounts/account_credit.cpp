/*
 * Renders the hand-made credit or debit form for one account and applies what that form posts.
 * Credit_Form reads the account name from the side's variable and posts it back hidden, together
 * with the side's flag. Credit_Account checks the sign, the type and the amount, then changes the
 * balance inside one transaction. It adds a KIVO_Creditings row only when the side logs. Both
 * functions take a Credit_Side, so members and advertisers follow one path and differ only in its
 * fields.
 */
#include "account_credit.h"

#include "admin_access.h"
#include "admin_forms.h"
#include "kivo/database.h"
#include "kivo/money.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "kivo/transaction.h"

namespace kivo {

// The member side offers Cash or Points and logs each credit; the advertiser side below credits
// cash alone and writes no log row.
const Credit_Side Member_Credits = {Member_Accounts, "kivo08.cgi#users", "USER", "CREDIT_USER", "'s</em> account", true};
const Credit_Side Advertiser_Credits = {Advertiser_Accounts, "kivo09.cgi", "ADVERTISER", "CREDIT_ADVERTISER",
                                        "'s</em> account. ", false};

void Credit_Form(const Credit_Side& side) {
    // The name comes from the request that opened the form and goes back as a hidden field, so the
    // posted credit targets the same account.
    std::string name = Cgi_Var(std::string(side.Variable.Name()));
    Write_Line("<h3> Credit / Debit " + Escaped(side.Kind.Word) + ":</h3>", 15);
    Write_Line(Form_Open(side.Action), 15);
    Write_Line(Select("CREDIT_OR_DEBIT", {{"+", "Credit"}, {"-", "Debit"}}, ""), 16);
    Write_Line(Text_Input("VALUE", "0", 8, {.Class = {}, .Value_At = Value_Place::After_Length}), 16);
    if (side.Logged_Cash_Or_Points)
        Write_Line(Select("TYPE", {{"Cash", "cash"}, {"Points", "points"}}, ""), 16);
    Write_Line(" on <em>" + Escaped(name) + side.Account_End, 16);
    Write_Admin_Pair_Fields(16);
    Write_Hidden(side.Flag, "YES", 16);
    Write_Hidden(side.Variable, name, 16);
    Write_Line("<p>" + Submit_Button("DO", "Do") + "</p>", 16);
    Write_Line("</form>", 15);
    Write_Back_To_Page(side.Action);
}

void Credit_Account(const Credit_Side& side) {
    std::string name = Cgi_Var(std::string(side.Variable.Name())), sign = Cgi_Var("CREDIT_OR_DEBIT");
    // With no TYPE on the form, the advertiser side always credits the Cash column.
    std::string type = side.Logged_Cash_Or_Points ? Cgi_Var("TYPE") : "Cash";
    // The type is spliced into the UPDATE as a column name and the sign as an operator, so only
    // these exact values may pass.
    if (type != "Cash" && type != "Points") return Write_Refusal("The credit needs Cash or Points.");
    if (sign != "+" && sign != "-") return Write_Refusal("The credit needs + or -.");
    Amount amount = 0;
    if (!Parse_Amount(Cgi_Var("VALUE"), amount, Balance_Column) || amount <= 0)
        return Write_Refusal("The amount " + Cgi_Var("VALUE") + " is not a number above 0.");
    // The log row codes Credit_Type as 0 for "+" and 1 for "-", and Amount_Type as 0 for Cash and
    // 1 for Points, with the same amount text the UPDATE uses.
    std::string value = Amount_Text(amount);
    // The balance and its log row stand or fall together; a name matching nobody logs nothing.
    std::string log = "INSERT INTO KIVO_Creditings (Credit_Time,Credit_Type,Amount,Amount_Type,Credited_User) "
                      "VALUES (NOW()," + std::string(sign == "+" ? "0" : "1") + "," + value + "," +
                      (type == "Cash" ? "0" : "1") + "," + Sql_Quote(name) + ")";
    Transaction_End end = Run_Transaction([&] {
        if (!Db_Query(1, Strict("UPDATE " + std::string(side.Kind.Table) + " SET " + type + "=" + type + sign + value +
                                " WHERE " + side.Kind.Name_Column + "=" + Sql_Quote(name))))
            return Transaction_End::Failed;
        // An affected count other than one, such as zero for a name that matches nobody, rolls the
        // balance back, so no log row is written either.
        if (Db_Affected_Rows(1) != 1) return Transaction_End::Rollback;
        if (!side.Logged_Cash_Or_Points) return Transaction_End::Commit;
        return Db_Query(1, Strict(log)) ? Transaction_End::Commit : Transaction_End::Failed;
    });
    if (end != Transaction_End::Commit)
        return Write_Refusal("The " + std::string(side.Kind.Word) + " " + name + " could not be credited.");
    // The statement is echoed only after a commit, and only on the logging side.
    if (side.Logged_Cash_Or_Points) Write_Statement_Echo(log);
}

}  // namespace kivo
