/*
 * Holds the page pieces that the member and advertiser admin pages share. Account lists read their
 * rows from a result slot whose columns are Number, sign-up time, name, e-mail and status, and
 * render each row with status colours and operation links built from Account_Links. The search
 * form and Search_Conditions are driven by the same Search_Criterion list, so the box and input
 * names written on the form are the ones read back when the form is posted. Other helpers write
 * confirmation, refusal and back forms, the sign-up stats fieldset, renumbering progress lines and
 * batches of statements.
 */
#include "account_pages.h"

#include <cstdio>
#include <optional>

#include "admin_access.h"
#include "admin_forms.h"
#include "search_condition.h"
#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/renumber.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"

namespace kivo {

const std::vector<Status_Word> Member_Statuses = {
    {"0", "inactive", "#FF0000"}, {"1", "active", "#216223"}, {"2", "suspended", "#8E489E"}, {"3", "vacation", "blue"}};
const std::vector<Status_Word> Advertiser_Statuses = {{"0", "inactive", "#FF0000"}, {"1", "active", "#216223"}};

// An empty value yields the fallback unchanged, while any other value must parse as a whole number
// from 0 to 999. The result is rebuilt from the parsed number, so the LIMIT receives only digits;
// for example, "25" gives "25" and "1000" gives none.
std::optional<std::string> List_Count(std::string_view value, std::string_view fallback) {
    if (value.empty()) return std::string(fallback);
    std::optional<long long> count = Read_Whole(value, 0, 999);
    if (!count) return std::nullopt;
    return std::to_string(*count);
}

// The first entry whose code equals the given code wins; a code the table lacks yields empty Html,
// which leaves the status cell blank.
Html Status_Html(const std::vector<Status_Word>& table, std::string_view code) {
    for (const Status_Word& status : table)
        if (code == status.Code)
            return "<font color=\"" + Escaped(status.Colour) + "\">" + Escaped(status.Word) + "</font>";
    return {};
}

bool Is_Status_Code(const std::vector<Status_Word>& table, std::string_view code) {
    for (const Status_Word& status : table)
        if (code == status.Code) return true;
    return false;
}

// Page_Link builds on Admin_Url, which carries the session pair, and adds the Op.
Url Page_Link(Program_Name page, std::string_view op) { return std::move(Admin_Url(page).With_Op(op)); }

void Write_Account_Header(const Html& name_heading, int level) {
    Write_Heads({"#", "Signup time", name_heading, "E-Mail", "Status", "Operations"}, level);
}

// Columns 0 to 3 are shown as escaped text, column 2 also supplies the name each operation link
// passes in the links' variable, and column 4 is turned into its status word.
void Write_Account_Row(int slot, long long row, const std::vector<Status_Word>& statuses, const Account_Links& links,
                       int level) {
    std::string name = Db_Field(slot, row, 2);
    Write_Line("<tr>", level);
    // Because the loop covers columns 0 to 3 and the header has six heads, status and operations
    // fill the last two cells.
    for (int column = 0; column < 4; ++column)
        Write_Line("<td class=\"data\">" + Escaped(Db_Field(slot, row, column)) + "</td>", level + 1);
    Write_Line("<td class=\"data\">" + Status_Html(statuses, Db_Field(slot, row, 4)) + "</td>", level + 1);
    Write_Line("<td class=\"data\">", level + 1);
    for (const Row_Operation& operation : links.Operations)
        Write_Line(Picture_Link(Page_Link(links.Page, operation.Op).With(links.Variable, name), operation.Icon,
                                operation.Status),
                   level + 2);
    Write_Line("</td>", level + 1);
    Write_Line("</tr>", level);
}

void Write_Account_Rows(int slot, const std::vector<Status_Word>& statuses, const Account_Links& links,
                        std::string_view empty_text, int level) {
    long long rows = Db_Row_Count(slot);
    for (long long row = 0; row < rows; ++row) Write_Account_Row(slot, row, statuses, links, level);
    // The empty row spans six columns, matching the six heads of Write_Account_Header.
    if (rows == 0) Write_Empty_Row(Escaped(empty_text), 6, level, {.Lines = Cell_Lines::Joined});
}

void Write_Hidden(const Field& name, std::string_view value, int level) { Write_Line(Hidden_Input(name, value), level); }

void Write_Confirmation(const Html& question, std::string_view action, const std::vector<Hidden_Field>& fields,
                        const Field& button, std::string_view cancel_action) {
    Write_Line(question, 15);
    Write_Confirmation_Forms(action, fields, button, cancel_action, {},
                             {"<table style=\"width:100%\">", "<td style=\"width:50%;text-align:right\">",
                              "<td style=\"width:50%;text-align:left\">", "</table>"});
}

void Write_Back_To_Page(std::string_view action) { Write_Back_Form(action); }

// The six stats are laid out two to a row. The number reads column 0 of slot 1, row 0, and stat i
// from 1 to 5 reads column first_signup_column + i - 1. For example, with first_signup_column 7
// the sign-up time is column 7 and the browser is column 11.
void Write_Signup_Stats(std::string_view number_field, int first_signup_column) {
    Write_Line("<fieldset>", 16);
    Write_Line("<legend>Signup stats</legend>", 17);
    Write_Line("<table>", 17);
    const std::pair<std::string_view, std::string_view> stats[] = {{"Number:", number_field},
                                                                   {"Signup time:", "SIGNUP_TIME"},
                                                                   {"Signup I.P.:", "SIGNUP_IP"},
                                                                   {"Signup domain:", "SIGNUP_DOMAIN"},
                                                                   {"Signup country:", "SIGNUP_COUNTRY"},
                                                                   {"Signup browser:", "SIGNUP_BROWSER"}};
    for (int i = 0; i < 6; ++i) {
        if (i % 2 == 0) Write_Line("<tr>", 18);
        Write_Labelled_Input(stats[i].first, Field::Built(std::string(stats[i].second)),
                             Db_Field(1, 0, i == 0 ? 0 : first_signup_column + i - 1), 16, 0, true, 19);
        if (i % 2 == 1) Write_Line("</tr>", 18);
    }
    Write_Line("</table>", 17);
    Write_Line("</fieldset>", 16);
}

void Write_Refusal(std::string_view text) {
    Write_Line("<p style=\"color:red\">" + Escaped(text) + "</p>", 15);
}

// The tail is copied into the returned callback, but the page is captured by reference, so the
// page must outlive every call of the callback. For example, a table of 120 rows gives "0 of 120
// rows renumbered." at once and "37 of 120 rows renumbered." when the walk reports 37.
Walk_Progress Rows_Of_Table_Lines(Progress_Page& page, std::string_view table, std::string_view rows,
                                  std::string_view done) {
    // Counted once, here, so that the page has a line at once; the walk counts nothing.
    Read_Or_Refuse(1, "SELECT COUNT(*) FROM " + Sql_Identifier(table));
    std::string tail = " of " + Db_Field(1, 0, 0) + " " + std::string(rows) + " " + std::string(done) + ".";
    page.Step(Escaped("0" + tail));
    return [&page, tail](long long count) { page.Step(Escaped(std::to_string(count) + tail)); };
}

void Renumber_Or_Refuse(std::string_view table) {
    Progress_Page page(15);
    // The progress lines are built before the renumbering starts, so the count and the first line
    // come before any row changes.
    std::optional<std::string> refusal = Renumber_Refusal(1, table, Rows_Of_Table_Lines(page, table, "rows", "renumbered"));
    if (refusal) Write_Refusal(*refusal);
    // The page is ended on both paths, with its closing text chosen by whether a refusal came
    // back.
    page.End(refusal ? Html("The counter's reset ended with the refusal above.") : Html("The rows were renumbered."));
}

void Write_Statement_Echo(std::string_view statement) { Write_Line(Escaped(statement), 0); }

// The pieces are concatenated straight after the caller's own WHERE clause, so each one carries
// its leading " AND ", as the Code and Time_Range pieces show. Unticked boxes add nothing, so with
// no boxes ticked the result is an empty string rather than none.
std::optional<std::string> Search_Conditions(const std::vector<Search_Criterion>& criteria,
                                             const std::vector<Status_Word>& statuses,
                                             const std::vector<std::string>& signup_fields) {
    std::string where;
    for (const Search_Criterion& criterion : criteria) {
        if (!Ticked(Field::Built(criterion.Box))) continue;
        std::string value = Cgi_Var(criterion.Input);
        std::string column = criterion.Column;
        std::optional<std::string> condition;
        switch (criterion.How) {
            case Match::Number:
                if (!(condition = Criterion_Condition(column, Value_Match::Whole, value))) return std::nullopt;
                where += *condition;
                break;
            case Match::Code:
                // A status value is appended unquoted, so it is accepted only when it equals a
                // code in the page's table; anything else makes the whole search yield none.
                if (!Is_Status_Code(statuses, value)) return std::nullopt;
                where += " AND " + column + "=" + value;
                break;
            case Match::Contains: where += *Criterion_Condition(column, Value_Match::Contains, value); break;
            case Match::Equals: where += *Criterion_Condition(column, Value_Match::Equals, value); break;
            case Match::Time_Range:
                where += " AND " + column + " > " + Sql_Quote(value) + " AND " + column + " < " +
                         Sql_Quote(Cgi_Var(criterion.Input_End));
                break;
        }
    }
    for (const std::string& field : signup_fields) {
        if (!Ticked(Field::Built("SEARCH_BY_" + field))) continue;
        // A sign-up field name that cannot be made an identifier ends the search with none instead
        // of skipping that field.
        std::string column = Sql_Identifier(field);
        if (column.empty()) return std::nullopt;
        where += *Criterion_Condition(column, Value_Match::Contains, Cgi_Var(field + "_TO_SEARCH"));
    }
    return where;
}

namespace {

// The search's boxes have no class.
const Box_Look Plain_Box{.Class = {}};

// Each criterion fills two cells: the box with its label, then its input. The input is a list for
// Equals and Code, two text inputs for Time_Range, and one text input otherwise.
void Write_Criterion_Cells(const Search_Criterion& criterion, const std::vector<std::string>& types,
                           const std::vector<Status_Word>& statuses, int level) {
    Write_Line("<td>" + Check_Box(Field::Built(criterion.Box), false, Plain_Box) + " " + Escaped(criterion.Label) + "</td>",
               level);
    Write_Line("<td>", level);
    std::string input = criterion.Input;
    switch (criterion.How) {
        case Match::Equals:
            Write_Line(Select_Open(Field::Built(input)), level + 1);
            // The "default" choice is listed ahead of the given types.
            Write_Line(Option("default", "default", false), level + 2);
            for (const std::string& type : types) Write_Line(Option(type, type, false), level + 2);
            Write_Line("</select>", level + 1);
            break;
        case Match::Code:
            Write_Line(Select_Open(Field::Built(input)), level + 1);
            // Each option posts the status code and shows its word, and Search_Conditions checks
            // that code against the same table.
            for (const Status_Word& status : statuses) Write_Line(Option(status.Code, status.Word, false), level + 2);
            Write_Line("</select>", level + 1);
            break;
        case Match::Time_Range:
            Write_Line(Text_Input(Field::Built(input), std::nullopt, 19, {.Max_Length = 19, .Class = {}}) + " to " +
                           Text_Input(Field::Built(criterion.Input_End), std::nullopt, 19, {.Max_Length = 19, .Class = {}}),
                       level + 1);
            break;
        default: Write_Line(Text_Input(Field::Built(input), std::nullopt, 16, {.Class = {}}), level + 1); break;
    }
    Write_Line("</td>", level);
}

}  // namespace

// The sign-up fields follow the criteria in one numbering, so cells pair across the boundary.
// Their box and input names are built exactly as Search_Conditions reads them back.
void Write_Search_Fields(const std::vector<Search_Criterion>& criteria, const std::vector<std::string>& types,
                         const std::vector<Status_Word>& statuses, const std::vector<std::string>& signup_fields,
                         int level) {
    std::vector<Search_Criterion> all = criteria;
    // Sign-up fields are criteria of their own, named after their column.
    std::vector<std::string> boxes, inputs;
    boxes.reserve(signup_fields.size());
    inputs.reserve(signup_fields.size());
    for (const std::string& field : signup_fields) {
        boxes.push_back("SEARCH_BY_" + field);
        inputs.push_back(field + "_TO_SEARCH");
    }
    Write_Line("<table>", level);
    std::size_t count = all.size() + signup_fields.size();
    // With 11 criteria and 2 sign-up fields, count is 13, so index 12 opens a last row holding one
    // pair of cells and the last-index test closes it.
    for (std::size_t i = 0; i < count; ++i) {
        if (i % 2 == 0) Write_Line("<tr>", level + 1);
        if (i < all.size()) {
            Write_Criterion_Cells(all[i], types, statuses, level + 2);
        } else {
            std::size_t f = i - all.size();
            Write_Line("<td>" + Check_Box(Field::Built(boxes[f]), false, Plain_Box) + " " + Escaped(signup_fields[f]) + "</td>",
                       level + 2);
            Write_Line(Cell(Text_Input(Field::Built(inputs[f]), std::nullopt, 16, {.Class = {}}), "<td>"), level + 2);
        }
        if (i % 2 == 1 || i + 1 == count) Write_Line("</tr>", level + 1);
    }
    Write_Line("</table>", level);
}

// Statements after the first failure are not run; any rollback is left to the caller's
// transaction.
bool Run_Statements(int slot, const std::vector<std::string>& statements) {
    for (const std::string& statement : statements)
        if (!Db_Query(slot, statement)) return false;
    return true;
}

std::vector<std::string> Column_Values(int slot, std::string_view statement) {
    std::vector<std::string> values;
    // Read_Or_Refuse returns the row count, and column 0 of each row is collected in the server's
    // order.
    long long rows = Read_Or_Refuse(slot, statement);
    for (long long row = 0; row < rows; ++row) values.push_back(Db_Field(slot, row, 0));
    return values;
}

}  // namespace kivo
