/*
 * Runs one campaign admin page. Run_Campaign_Page checks access and then dispatches on Op to the
 * page's own form, statistics, confirmation or search block. With no Op it applies the flagged
 * posted changes and shows the list. The changes run in a fixed order (store, delete, counter
 * reset), and each one that is not done adds a message to Refusals, which is written as one red
 * line above the list. Messages given to Note_When_Stored wait in Store_Notes until the store's
 * outcome is known.
 */
#include "campaign_page.h"

#include "admin_access.h"
#include "admin_forms.h"
#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/renumber.h"
#include "kivo/name_changes.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/schema.h"
#include "kivo/text.h"

namespace kivo {

namespace {

// Shared by every change of this request; Run_Campaign_Page joins them once, after all changes
// ran.
std::vector<std::string> Refusals;
// Kept apart from Refusals because the notes are taken while the fields are read, before the
// store's outcome is known.
std::vector<std::string> Store_Notes;

// The notes of the posted form join the refusals once the form is stored, else they go.
void Settle_Store_Notes(bool stored) {
    if (stored) Refusals.insert(Refusals.end(), Store_Notes.begin(), Store_Notes.end());
    // Cleared in both cases, so notes from one store never reach a later one.
    Store_Notes.clear();
}

// The Yes form posts back the flag that Flagged_Changes looks for (DELETE_<Code>_FROM_DB, or the
// reset op's name) set to YES, together with the campaign name under the Code variable. The next
// request, which has no Op, then runs the change.
void Confirmation_Page(const Campaign_Page& page, bool remove) {
    std::string name = Cgi_Var(page.Code);
    // Only the delete question names the campaign, escaped for HTML; the reset question names
    // none.
    Write_Line(remove ? "<h4> Are you sure you want to delete the <em>" + Escaped(name) + "</em> campaign? </h4>"
                      : Html("<h4> Are you sure you want to reset the counter? </h4>"),
               15);
    Write_Confirmation_Forms(page.Program.Name,
                             {{Field::Built(remove ? "DELETE_" + page.Code + "_FROM_DB" : page.Reset_Op()), "YES"},
                              {Field::Built(page.Code), name}},
                             remove ? Field("DEL") : Field("RESET"), page.Program.Name, {},
                             {.Cancel_Cell = "<td width=\"50%\">", .Yes_Label = " Yes ", .Cancel_Button = "BACK",
                              .Cancel_Label = " Cancel "});
}

// ---- The flagged changes --------------------------------------------------------------------

bool Run(std::string_view statement) { return Db_Query(1, statement); }

// A name is accepted when it has at most Max_Campaign_Name characters. A kind that owns columns
// also requires Is_Column_Name; any other kind requires only a non-empty name. A 33-character name
// is refused by either rule, and the refusal spells out the rule that applies.
bool Good_New_Name(const Campaign_Page& page, const std::string& name) {
    bool owns_columns = !page.Kind.Columns.empty();
    bool good = name.size() <= Max_Campaign_Name && (owns_columns ? Is_Column_Name(name) : !name.empty());
    if (!good)
        Refuse_Change("The name \"" + name + "\" can't be used: at most " + std::to_string(Max_Campaign_Name) +
                      (owns_columns ? " letters, digits and underscores." : " characters."));
    return good;
}

// A campaign's row, its columns and the rows of other kinds the page keeps with it change through
// the one way of names that own columns.
Named_Rows Changed_Rows(const Campaign_Page& page) { return {page.Kind, page.With}; }

// Only a non-empty text from Name_Change_Text becomes a refusal.
void Refuse_Unless_Done(const Name_Change_Outcome& outcome, const std::string& name, std::string_view verb) {
    std::string refusal = Name_Change_Text(outcome, "campaign", name, verb);
    if (!refusal.empty()) Refuse_Change(refusal);
}

// Add_Named gets two callbacks. The first reads the posted fields once, before the transaction, so
// their parse refusals are not repeated if the second callback runs again. The second callback
// inserts the row, stores the fields, then calls Store_Rows (old name empty, added true) and
// Store_Extra. The && stops at the first false, and the add is then not done.
void Add_Campaign(const Campaign_Page& page, const std::string& name) {
    if (!Good_New_Name(page, name)) return;
    std::string fields;
    Name_Change_Outcome added = Add_Named(
        Changed_Rows(page), name,
        [&] {
            fields = Posted_Fields(page);
            return true;
        },
        [&] {
            // With Has_Timer and the name x, the statement becomes "INSERT INTO <table>
            // (Name,Timer) VALUES ('x',20)"; without it, only Name is given.
            return Run("INSERT INTO " + page.Kind.Table + (page.Has_Timer ? " (Name,Timer) VALUES (" : " (Name) VALUES (") +
                       Sql_Quote(name) + (page.Has_Timer ? ",20)" : ")")) &&
                   Store_Fields(page, name, fields) && (!page.Store_Rows || page.Store_Rows("", name, true)) &&
                   (!page.Store_Extra || page.Store_Extra(name));
        });
    Settle_Store_Notes(added.Done());
    Refuse_Unless_Done(added, name, "added");
}

void Rename_Campaign(const Campaign_Page& page, const std::string& posted_old, const std::string& name) {
    if (!Good_New_Name(page, name)) return;
    std::string fields;
    Name_Change_Outcome renamed = Rename_Named(
        Changed_Rows(page), posted_old, name,
        [&] {
            fields = Posted_Fields(page);
            return true;
        },
        [&](const std::string& old_name) {
            // When the name is unchanged the UPDATE is skipped, so a plain edit of the fields
            // takes the same path as a rename.
            return (name == old_name || Run("UPDATE " + page.Kind.Table + " SET Name=" + Sql_Quote(name) +
                                            " WHERE Name=" + Sql_Quote(old_name))) &&
                   Store_Fields(page, name, fields) && (!page.Store_Rows || page.Store_Rows(old_name, name, false)) &&
                   (!page.Store_Extra || page.Store_Extra(name));
        });
    Settle_Store_Notes(renamed.Done());
    // A No_Row refusal names the posted old name, because the new name never existed; every other
    // outcome names the new one.
    Refuse_Unless_Done(renamed, renamed.Refusal == Name_Refusal::No_Row ? posted_old : name, "stored");
}

// Nothing is stored when the name is empty, or when the kind needs an address and <Code>_URL is
// empty. The name is sanitized before Good_New_Name checks it. Any STORE_OP other than the add or
// store-details op stores nothing.
void Store_Posted_Form(const Campaign_Page& page) {
    std::string posted_name = Cgi_Var(page.Code + "_NAME");
    if (posted_name.empty() || (page.Needs_Url && Cgi_Var(page.Code + "_URL").empty())) return;
    std::string name = Sanitize_Campaign_Name(posted_name);
    std::string store_op = Cgi_Var("STORE_OP");
    if (store_op == page.Add_Op()) Add_Campaign(page, name);
    else if (store_op == page.Store_Details_Op()) Rename_Campaign(page, Cgi_Var(page.Code), name);
}

// The rows go first, then the columns that no row owns any more; a table in use keeps some,
// which the page names (the name used again replaces them).
void Delete_Campaign(const Campaign_Page& page) {
    std::string posted = Cgi_Var(page.Code);
    Name_Change_Outcome deleted = Delete_Named(Changed_Rows(page), posted, [&](const std::string& name) {
        // Exactly one row must go: a name that is already gone deletes zero rows, and the delete
        // is then not done.
        return Run("DELETE FROM " + page.Kind.Table + " WHERE Name=" + Sql_Quote(name)) && Db_Affected_Rows(1) == 1 &&
               (!page.Delete_Rows || page.Delete_Rows(name));
    });
    Refuse_Unless_Done(deleted, posted, "deleted");
}

// Each change runs only when its flag is ticked, so one request can store, delete and reset, in
// that order.
void Flagged_Changes(const Campaign_Page& page) {
    if (Ticked(Field::Built("STORE_NEW_" + page.Code + "_IN_DB"))) Store_Posted_Form(page);
    if (Ticked(Field::Built("DELETE_" + page.Code + "_FROM_DB"))) Delete_Campaign(page);
    // Renumber_Refusal yields a message only when the reset is refused; that message joins the
    // refusals.
    if (Ticked(Field::Built(page.Reset_Op())))
        if (std::optional<std::string> refusal = Renumber_Refusal(1, page.Kind.Table)) Refuse_Change(*refusal);
}

}  // namespace

// Rotator pages drop the suffix: with Code PTC, a non-rotator page gets ADD_A_PTC_CAMPAIGN and a
// rotator page would get ADD_A_PTC.
std::string Campaign_Page::Add_Op() const { return Rotator ? "ADD_A_" + Code : "ADD_A_" + Code + "_CAMPAIGN"; }
std::string Campaign_Page::Search_Op() const {
    return Rotator ? "SEARCH_FOR_" + Code : "SEARCH_FOR_" + Code + "_CAMPAIGNS";
}
Url Campaign_Page::Link(std::string_view op) const { return std::move(Admin_Url(Program).With_Op(op)); }

void Refuse_Change(const std::string& message) { Refusals.push_back(message); }
void Note_When_Stored(const std::string& message) { Store_Notes.push_back(message); }

void Write_Back_To_List(const Campaign_Page& page) { Write_Back_Form(page.Program.Name); }

void Write_Action_Table(const std::vector<Html>& links) {
    Write_Line("<table style=\"background:#FFDABB\">", 15);
    Write_Line("<tr>", 16);
    for (const Html& link : links) {
        Write_Line("<td class=\"td1\" width=33%>", 17);
        Write_Line(link, 18);
        Write_Line("</td>", 17);
    }
    Write_Line("</tr>", 16);
    Write_Line("</table>", 15);
}

void Run_Campaign_Page(const Campaign_Page& page) {
    Admin_Access_Check({.Dispatch_Name = "Op"});
    const std::string& op = Admin_Dispatch;
    // Runs on every request before any dispatch, but only for kinds whose names own columns.
    if (!page.Kind.Columns.empty()) Settle_Cut_Short_Renames();
    // Add and edit share one form; the flag tells it which one it shows.
    if (op == page.Add_Op() || op == page.Edit_Op()) page.Form(page, op == page.Add_Op());
    else if (op == page.Stats_Op()) page.Statistics(page);
    else if (op == page.Delete_Op() || op == page.Reset_Op()) Confirmation_Page(page, op == page.Delete_Op());
    else if (op == page.Search_Op()) page.Search(page);
    else if (op.empty()) {
        Flagged_Changes(page);
        if (!Refusals.empty()) {
            std::string line;
            // Joined with single spaces: "A." and "B." become "A. B.".
            for (const std::string& refusal : Refusals) line += (line.empty() ? "" : " ") + refusal;
            Write_Line("<p class=\"redtext\">" + Escaped(line) + "</p>", 15);
        }
        // The list comes after the changes, so it already shows their result.
        page.List(page);
    }
    Page_Footer();
    // Ends the process, which is what makes the function [[noreturn]].
    End_Process(0);
}

}  // namespace kivo
