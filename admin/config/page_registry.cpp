/*
 * Builds and runs the SQL for the page registry on slot 1. A row is read by name into Page_Row,
 * and posted access rules are read from the request and narrowed to known codes. Adding, storing
 * and deleting each send a single statement, with every text value passed through Sql_Quote.
 * Page_Columns fixes the column order that Read_Page_Row's indexes and Add_Page's values both
 * follow.
 */
#include "page_registry.h"
#include "admin_forms.h"

#include "kivo/database.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"
#include "page_files.h"

namespace kivo {

namespace {

// This order is the one field(0) to field(9) read in Read_Page_Row and the VALUES list in Add_Page
// writes; reordering it means changing both.
const char* const Page_Columns =
    "Name,Location,Required,Login_Requirement,Turing_Number_Requirement,Referrer_Page_Requirement,IP_Blocking,"
    "Domain_Blocking,Country_Blocking,Browser_Blocking";

// The posted text comes back only when it equals one of the codes: "3" against {"0","1","2"} gives
// "", which Add_Page stores as 0 and Store_Page reads as keeping the stored value.
std::string Code_Of(const std::string& posted, std::initializer_list<const char*> codes) {
    for (const char* code : codes)
        if (posted == code) return posted;
    return {};
}

std::string Bit(bool on) { return on ? "1" : "0"; }

// A rule that is off becomes an unquoted SQL NULL, not a quoted empty text.
std::string Referrer_Value(const Posted_Rules& rules) { return rules.Referrer ? Sql_Quote(*rules.Referrer) : "NULL"; }

}  // namespace

std::optional<Page_Row> Read_Page_Row(const std::string& name) {
    if (Read_Or_Refuse(1, std::string("SELECT ") + Page_Columns + " FROM KIVO_Pages_Locations WHERE Name=" +
                              Sql_Quote(name)) < 1)
        return std::nullopt;
    auto field = [](int column) { return Db_Field(1, 0, column); };
    return Page_Row{field(0), field(1), field(2), field(3), field(4), field(5), field(6), field(7), field(8), field(9)};
}

Posted_Rules Read_Posted_Rules() {
    Posted_Rules rules;
    rules.Login = Code_Of(Cgi_Var("LOGIN_REQUIREMENT"), {"0", "1", "2"});
    rules.Turing = Ticked("TURING_NUMBER_REQUIREMENT");
    // The referrer text is taken only when its box is ticked, and then even when it is empty.
    if (Ticked("REFERRER_PAGE_REQUIREMENT")) rules.Referrer = Cgi_Var("PAGE_REFERRER");
    rules.Ip = Ticked("IP_BLOCKING_ACTIVATION");
    rules.Domain = Ticked("DOMAIN_BLOCKING_ACTIVATION");
    // Off gives "0"; on with a type outside {"1","2"} gives the empty text.
    rules.Country = Ticked("COUNTRY_BLOCKING_ACTIVATION") ? Code_Of(Cgi_Var("COUNTRY_BLOCKING_TYPE"), {"1", "2"}) : "0";
    rules.Browser = Ticked("BROWSER_BLOCKING_ACTIVATION");
    return rules;
}

bool Fits_Registry(const std::string& name, const std::string& location, const Posted_Rules& rules) {
    if (name.empty() || name.size() > Max_Page_Name) return false;
    if (rules.Referrer && rules.Referrer->size() > Max_Text) return false;
    return Page_File_Path(location).has_value();
}

bool Add_Page(const std::string& name, const std::string& location, const Posted_Rules& rules) {
    // Required is written as 0, so a page added here is never a required one.
    return Db_Query(1, std::string("INSERT INTO KIVO_Pages_Locations (") + Page_Columns + ") VALUES (" +
                           Sql_Quote(name) + "," + Sql_Quote(location) + ",0," +
                           (rules.Login.empty() ? "0" : rules.Login) + "," + Bit(rules.Turing) + "," +
                           Referrer_Value(rules) + "," + Bit(rules.Ip) + "," + Bit(rules.Domain) + "," +
                           (rules.Country.empty() ? "0" : rules.Country) + "," + Bit(rules.Browser) + ")");
}

bool Store_Page(const std::string& page, const std::string& new_name, const std::string& location,
                const Posted_Rules& rules) {
    // The columns are assigned left to right; Required itself never changes.
    auto unless_required = [](const std::string& locked, const std::string& value) {
        // For example, unless_required("0", "1") gives "IF(Required=1,0,1)": a required row takes
        // the locked expression and any other row takes the posted value.
        return "IF(Required=1," + locked + "," + value + ")";
    };
    std::string statement =
        "UPDATE KIVO_Pages_Locations SET Name=" + unless_required("Name", Sql_Quote(new_name)) +
        ",Location=" + Sql_Quote(location) + ",Login_Requirement=" +
        unless_required("Login_Requirement", rules.Login.empty() ? "Login_Requirement" : rules.Login) +
        ",Referrer_Page_Requirement=" + unless_required("NULL", Referrer_Value(rules)) +
        ",Turing_Number_Requirement=" + unless_required("0", Bit(rules.Turing)) +
        ",IP_Blocking=" + unless_required("0", Bit(rules.Ip)) + ",Domain_Blocking=" + unless_required("0", Bit(rules.Domain)) +
        ",Country_Blocking=" + unless_required("0", rules.Country.empty() ? "Country_Blocking" : rules.Country) +
        ",Browser_Blocking=" + unless_required("0", Bit(rules.Browser)) + " WHERE Name=" + Sql_Quote(page);
    // A name that matches no row still succeeds without changing anything.
    return Db_Query(1, statement);
}

void Delete_Page(const std::string& name) {
    // Because of "AND Required=0", a required page's row is left in place and the statement simply
    // touches no row.
    Change_Or_Refuse(1, "DELETE FROM KIVO_Pages_Locations WHERE Name=" + Sql_Quote(name) + " AND Required=0");
}

}  // namespace kivo
