/*
 * Builds the search page for one kind of account. It first reads the kind's type names and sign-up
 * field names on slot 1. It writes the form from the Account_Search's criteria, and when that form
 * comes back with its flag ticked it turns the ticked boxes into a WHERE clause and lists the
 * matching accounts below the form. Account_Criteria supplies the common criterion list, with each
 * side's name and type criteria slotted in.
 */
#include "account_search.h"

#include <string>

#include "admin_access.h"
#include "admin_forms.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/unreachable.h"

namespace kivo {

void Write_Account_Search(const Account_Search& search) {
    std::string op(search.Op.Name());
    // Both lists are copied out of slot 1 before the results statement reuses that slot.
    std::vector<std::string> types = Column_Values(1, search.Types_Statement);
    std::vector<std::string> fields = Column_Values(1, std::string("SELECT Name FROM ") + search.Kind.Signup_Info);
    Write_Line("<h3> Search for " + search.Plural + ": </h3>", 15);
    Write_Line(Form_Open(std::string(search.Page.Name) + "#search_results"), 15);
    Write_Line("<fieldset>", 16);
    Write_Line("<legend>Search by</legend>", 17);
    Write_Search_Fields(search.Criteria, types, search.Statuses, fields, 17);
    Write_Line("</fieldset>", 16);
    Write_Admin_Pair_Fields(16);
    // The Op's name is posted twice: once as the value of "Op", and once as a flag set to "YES"
    // that the Ticked test below looks for.
    Write_Hidden("Op", op, 16);
    Write_Hidden(search.Op, "YES", 16);
    Write_Line("<p>" + Submit_Button("SEARCH", " Search ") + "</p>", 16);
    Write_Line("</form>", 15);

    if (Ticked(Field::Built(op))) {
        std::optional<std::string> where = Search_Conditions(search.Criteria, search.Statuses, fields);
        if (where)
            Read_Or_Refuse(1, std::string("SELECT Number , Signup_Time , ") + search.Kind.Name_Column + " , E_Mail , Status FROM " +
                                  search.Kind.Table + " WHERE Number > 0" + *where + " ORDER BY Number");
        else
            Read_Or_Refuse(1, "DO 0");
        Write_Line("<a name=\"search_results\"></a>", 15);
        Write_Line("<table class=\"data\">", 15);
        Write_Account_Header(search.Name_Heading, 16);
        // The found rows show their words from Found_Statuses, which may differ from the statuses
        // offered on the form.
        Write_Account_Rows(1, search.Found_Statuses, search.Links, "There is no result for your search.", 16);
        Write_Line("</table>", 15);
    }
    Write_Back_To_Page(search.Back);
}

std::vector<Search_Criterion> Account_Criteria(const Search_Criterion& name, const Search_Criterion& type,
                                               const char* status_label) {
    // The order here is the form's order, with the side's name criterion second and its type
    // criterion fifth.
    return {
        {"SEARCH_BY_NUMBER", "NUMBER_TO_SEARCH", "Number", Match::Number, "number"},
        name,
        {"SEARCH_BY_EMAIL", "EMAIL_TO_SEARCH", "E_Mail", Match::Contains, "e-mail"},
        {"SEARCH_BY_PASSWORD", "PASSWORD_TO_SEARCH", "Password", Match::Contains, "password"},
        type,
        {"SEARCH_BY_REFERRER", "REFERRER_TO_SEARCH", "Referrer", Match::Contains, "referrer"},
        {"SEARCH_BY_STATUS", "STATUS_TO_SEARCH", "Status", Match::Code, status_label},
        {"SEARCH_BY_SIGNUP_TIME", "SIGNUP_TIME_START_TO_SEARCH", "Signup_Time", Match::Time_Range, "signup time from",
         "SIGNUP_TIME_END_TO_SEARCH"},
        {"SEARCH_BY_SIGNUP_IP", "SIGNUP_IP_TO_SEARCH", "Signup_IP", Match::Contains, "signup I.P."},
        {"SEARCH_BY_SIGNUP_DOMAIN", "SIGNUP_DOMAIN_TO_SEARCH", "Signup_Domain", Match::Contains, "signup domain"},
        {"SEARCH_BY_SIGNUP_COUNTRY", "SIGNUP_COUNTRY_TO_SEARCH", "Signup_Country", Match::Contains, "signup country"},
    };
}

}  // namespace kivo
