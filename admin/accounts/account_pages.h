// What the members page and the advertisers page share: list counts, status words, the account
// row with its operation links, the confirmation page, the search form and its statement, the
// refusal line and the way back to the page.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "admin_forms.h"
#include "kivo/progress_page.h"
#include "kivo/key_walk.h"

namespace kivo {

// The widths of the name columns (KIVO_Members.Username, KIVO_Advertisers.Business_Name): a
// longer name would be cut by the server, so it is refused first.
inline constexpr std::size_t Member_Name_Width = 32;
inline constexpr std::size_t Business_Name_Width = 32;

// A list count as a LIMIT takes it: the fallback when empty, a whole number 0 to 999 as written
// without a sign, else none (the list then shows its empty row without running a statement).
std::optional<std::string> List_Count(std::string_view value, std::string_view fallback);

// A status code and its word and colour; a page's table lists the codes it knows.
struct Status_Word {
    const char* Code;
    const char* Word;
    const char* Colour;
};
extern const std::vector<Status_Word> Member_Statuses;      // 0 inactive .. 3 vacation
extern const std::vector<Status_Word> Advertiser_Statuses;  // 0 inactive, 1 active
// The word in its colour, empty for a code the table lacks.
Html Status_Html(const std::vector<Status_Word>& table, std::string_view code);
bool Is_Status_Code(const std::vector<Status_Word>& table, std::string_view code);

// The page an account row's links lead to and how each operation is shown.
struct Row_Operation {
    const char* Op;
    Picture Icon;
    Hint Status;
};
struct Account_Links {
    Program_Name Page;  // "kivo08.cgi"
    Field Variable;     // "USER", "ADVERTISER"
    std::vector<Row_Operation> Operations;
};

// A link to the page with the session pair and the Op.
Url Page_Link(Program_Name page, std::string_view op);

// One list row: Number, sign-up time, name, e-mail, the status word and the operation links, from
// the slot's row whose columns are in that order.
void Write_Account_Row(int slot, long long row, const std::vector<Status_Word>& statuses,
                       const Account_Links& links, int level);
// Every row of the slot, or one row with the empty text across six columns.
void Write_Account_Rows(int slot, const std::vector<Status_Word>& statuses, const Account_Links& links,
                        std::string_view empty_text, int level);
// The header row of an account list.
void Write_Account_Header(const Html& name_heading, int level);

// The "Are you sure" page: the question (HTML, values already escaped), the "Yes" form posting
// the hidden fields and the button to the action, and the "Cancel" form to the page.
void Write_Confirmation(const Html& question, std::string_view action, const std::vector<Hidden_Field>& fields,
                        const Field& button, std::string_view cancel_action);

// The read-only "Signup stats" of an account's form, from result slot 1: its number (column 0)
// under the field name, then its sign-up time, address, domain, country and browser from the
// column `first_signup_column` on.
void Write_Signup_Stats(std::string_view number_field, int first_signup_column);

// A rule and the "<< Back <<" form that posts the pair to the page (action with its anchor).
void Write_Back_To_Page(std::string_view action);

// A hidden field on a line of its own.
void Write_Hidden(const Field& name, std::string_view value, int level);

// A refusal of an action, one red line above the page's main view.
void Write_Refusal(std::string_view text);
// Renumbers the table's counter (Db_Renumber) on a page of its own lines (kivo/progress_page.h):
// how many of its rows have their numbers as it goes, then done, or the refusal that says why not.
void Renumber_Or_Refuse(std::string_view table);
// A line of how far a job over the table's rows got, told the rows done: "<n> of <m> <rows> <done>."
// with m the rows the table held when it began (a read that fails refuses the request).
Walk_Progress Rows_Of_Table_Lines(Progress_Page& page, std::string_view table, std::string_view rows,
                                  std::string_view done);
// The text of a statement that an action ran, shown as the page always showed it.
void Write_Statement_Echo(std::string_view statement);

// One criterion of a search: a check box, its value input(s) and how the value is compared.
enum class Match {
    Number,      // a whole number, compared with "="
    Contains,    // LIKE '%value%'
    Equals,      // = 'value'
    Code,        // one of the status codes of the page
    Time_Range,  // two bounds, both exclusive
};
struct Search_Criterion {
    const char* Box;
    const char* Input;
    const char* Column;
    Match How;
    const char* Label;
    const char* Input_End = nullptr;  // the second bound of a range
};

// The WHERE conditions (" AND ...") of the ticked boxes, then of the ticked sign-up fields (their
// names taken from the table, the boxes "SEARCH_BY_<field>", the values "<field>_TO_SEARCH"); none
// when a number or a code is not one (the search then finds nothing without a statement).
std::optional<std::string> Search_Conditions(const std::vector<Search_Criterion>& criteria,
                                             const std::vector<Status_Word>& statuses,
                                             const std::vector<std::string>& signup_fields);

// The search form's fields, two criteria to a row: each box with its label and input; a list of
// choices for Equals (the given types) and Code (the statuses); then the sign-up fields.
void Write_Search_Fields(const std::vector<Search_Criterion>& criteria, const std::vector<std::string>& types,
                         const std::vector<Status_Word>& statuses, const std::vector<std::string>& signup_fields,
                         int level);

// The names in the first column of a statement's rows (slot), in the order returned; rows that
// cannot be read end the request with Refuse_Request (kivo/unreachable.h), never read as none.
std::vector<std::string> Column_Values(int slot, std::string_view statement);

// Runs the statements in order on the slot; false at the first one the server refuses.
bool Run_Statements(int slot, const std::vector<std::string>& statements);

}  // namespace kivo
