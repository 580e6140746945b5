#include "campaign_page.h"

#include "admin_access.h"
#include "admin_forms.h"
#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/exclusive_statement.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/schema.h"
#include "kivo/text.h"
#include "kivo/transaction.h"

namespace kivo {

namespace {

std::vector<std::string> Refusals;
std::vector<std::string> Store_Notes;

// The notes of the posted form join the refusals once the form is stored, else they go.
void Settle_Store_Notes(bool stored) {
    if (stored) Refusals.insert(Refusals.end(), Store_Notes.begin(), Store_Notes.end());
    Store_Notes.clear();
}

void Confirmation_Page(const Campaign_Page& page, bool remove) {
    std::string name = Cgi_Var(page.Code);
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

// ---- Statements of one change ---------------------------------------------------------------

bool Run(std::string_view statement) { return Db_Query(1, statement); }

// Whether a transaction's try failed on a table or row in use; read before its rollback, which
// clears the slots' errors.
bool Rows_In_Use = false;
bool Noting_Rows_In_Use(bool done) {
    Rows_In_Use = !done && (Db_Table_In_Use(1) || Db_Table_In_Use(2));
    return done;
}

// Whether the name is free: no campaign of the kind and nothing else the kind shares its names
// with, and none of the columns it would make but flag columns that no row owns any more (an
// older change left them: the name replaces them). Nothing when the database could not tell.
enum class Name_State { Free, Leftovers, Taken };
std::optional<Name_State> State_Of_Name(const Campaign_Page& page, const std::string& name) {
    if (!Db_Query(2, "SELECT COUNT(*) FROM " + page.Table + " WHERE Name=" + Sql_Quote(name))) return std::nullopt;
    if (Db_Field(2, 0, 0) != "0") return Name_State::Taken;
    if (page.Name_Free_Elsewhere) {
        std::optional<bool> free = page.Name_Free_Elsewhere(name);
        if (!free) return std::nullopt;
        if (!*free) return Name_State::Taken;
    }
    std::optional<Standing_Columns> standing = Flag_Columns_Standing(page.Columns, name, 2);
    if (!standing) return std::nullopt;
    return *standing == Standing_Columns::None          ? Name_State::Free
           : *standing == Standing_Columns::Flag_Shaped ? Name_State::Leftovers
                                                        : Name_State::Taken;
}

// Refuses a name that is not free, or that could not be checked; true when it refused. `leftovers`
// tells whether flag columns of the name stand that the change replaces.
bool Name_Refused(const Campaign_Page& page, const std::string& name, bool& leftovers) {
    std::optional<Name_State> state = State_Of_Name(page, name);
    if (!state) Refuse_Change("The name \"" + name + "\" could not be checked: " + Db_Error(2));
    else if (*state == Name_State::Taken) Refuse_Change("The name \"" + name + "\" is taken already.");
    leftovers = state == Name_State::Leftovers;
    return !state || *state == Name_State::Taken;
}

// Where a failed rename that could not be undone left the columns' names (empty when nowhere).
std::string Mixed_Names_Note(const Flag_Change& change, const std::string& name) {
    std::string tables;
    for (const std::string& table : change.Left) tables += (tables.empty() ? "" : ", ") + table;
    return tables.empty() ? std::string() : " Its flag columns in " + tables + " bear the name \"" + name + "\".";
}

bool Good_New_Name(const Campaign_Page& page, const std::string& name) {
    bool good = name.size() <= Max_Campaign_Name && (page.Columns.empty() ? !name.empty() : Is_Column_Name(name));
    if (!good)
        Refuse_Change("The name \"" + name + "\" can't be used: at most " + std::to_string(Max_Campaign_Name) +
                      (page.Columns.empty() ? " characters." : " letters, digits and underscores."));
    return good;
}

// ---- The flagged changes --------------------------------------------------------------------

// The row of the name as stored, locked for this transaction; empty when no row has it.
std::string Lock_Campaign(const Campaign_Page& page, const std::string& name) {
    Db_Query(2, "SELECT Name FROM " + page.Table + " WHERE Name=" + Sql_Quote(name) + " FOR UPDATE");
    return Db_Row_Count(2) == 1 ? Db_Field(2, 0, 0) : std::string();
}

// Whether a row of the name stands (a failed look-up: no).
bool Name_Stored(const Campaign_Page& page, const std::string& name) {
    return Db_Query(2, "SELECT COUNT(*) FROM " + page.Table + " WHERE Name=" + Sql_Quote(name)) && Db_Field(2, 0, 0) != "0";
}

void Add_Campaign(const Campaign_Page& page, const std::string& name) {
    if (!Good_New_Name(page, name)) return;
    bool leftovers = false;
    if (Name_Refused(page, name, leftovers)) return;
    std::string fields = Posted_Fields(page);
    // The columns first (a column statement ends any transaction), then the rows together.
    Flag_Change columns = Add_Flag_Columns(page.Columns, name, leftovers);
    bool in_use = !columns && Db_Table_In_Use(1);
    bool stored = columns && Run_Transaction([&] {
        return Noting_Rows_In_Use(
            Run("INSERT INTO " + page.Table + (page.Has_Timer ? " (Name,Timer) VALUES (" : " (Name) VALUES (") +
                Sql_Quote(name) + (page.Has_Timer ? ",20)" : ")")) &&
            Store_Fields(page, name, fields) && (!page.Store_Rows || page.Store_Rows("", name, true)) &&
            (!page.Store_Extra || page.Store_Extra(name)));
    }, 1);
    Settle_Store_Notes(stored);
    if (!stored) {
        // A parallel add of the name that was stored meanwhile owns the columns: they stay.
        bool owned = columns && Name_Stored(page, name);
        if (columns && !owned) {
            in_use = Rows_In_Use;
            columns = Drop_Flag_Columns(page.Columns, name);
        }
        std::string left = owned ? std::string() : Left_Columns_Note(columns, name);
        Refuse_Change("The campaign \"" + name + "\" could not be added: " +
                      (in_use ? std::string(Table_In_Use_Cause) : "the name is taken.") +
                      (left.empty() ? "" : " " + left));
    }
}

void Rename_Campaign(const Campaign_Page& page, const std::string& posted_old, const std::string& name) {
    Db_Query(2, "SELECT Name FROM " + page.Table + " WHERE Name=" + Sql_Quote(posted_old));
    if (Db_Row_Count(2) != 1) return Refuse_Change("There is no campaign named \"" + posted_old + "\".");
    std::string old_name = Db_Field(2, 0, 0);
    if (!Good_New_Name(page, name)) return;
    bool renamed = name != old_name;
    bool leftovers = false;
    if (renamed && Lower_Case(name) != Lower_Case(old_name) && Name_Refused(page, name, leftovers)) return;
    std::string fields = Posted_Fields(page);
    bool columns = renamed && !page.Columns.empty() && Is_Column_Name(old_name);
    std::string refused = "The campaign \"" + old_name + "\" could not be stored";
    // What an older change left of the new name goes first.
    if (columns && leftovers) {
        Flag_Change cleared = Drop_Flag_Columns(page.Columns, name);
        if (!cleared) return Refuse_Change(Refusal_With_Cause(refused, Db_Table_In_Use(1)));
    }
    Flag_Change moved = columns ? Rename_Flag_Columns(page.Columns, old_name, name) : Flag_Change{.Done = true};
    bool in_use = !moved && Db_Table_In_Use(1);
    auto rename_rows = [&](bool with_fields) {
        return Run_Transaction([&] {
            return Noting_Rows_In_Use(Lock_Campaign(page, old_name) == old_name &&
                                      (!renamed || Run("UPDATE " + page.Table + " SET Name=" + Sql_Quote(name) +
                                                       " WHERE Name=" + Sql_Quote(old_name))) &&
                                      (!with_fields || Store_Fields(page, name, fields)) &&
                                      (!page.Store_Rows || page.Store_Rows(old_name, name, false)) &&
                                      (!with_fields || !page.Store_Extra || page.Store_Extra(name)));
        }, 1);
    };
    bool stored = moved && rename_rows(true);
    Settle_Store_Notes(stored);
    if (stored) return;
    std::string note = Mixed_Names_Note(moved, name);
    if (moved) in_use = Rows_In_Use;
    if (columns && moved) {
        Flag_Change back = Rename_Flag_Columns(page.Columns, name, old_name);
        // Columns that all keep the new name take the row with them, so that the two agree.
        if (!back && back.Left.empty())
            note = rename_rows(false) ? " It bears the name \"" + name + "\" now, as its flag columns do."
                                      : " Its flag columns bear the name \"" + name + "\".";
        else if (!back)
            note = Mixed_Names_Note(back, old_name) + " Its other flag columns bear the name \"" + name + "\".";
    }
    Refuse_Change(Refusal_With_Cause(refused, in_use) + note);
}

void Store_Posted_Form(const Campaign_Page& page) {
    std::string posted_name = Cgi_Var(page.Code + "_NAME");
    if (posted_name.empty() || (page.Needs_Url && Cgi_Var(page.Code + "_URL").empty())) return;
    std::string name = Sanitize_Campaign_Name(posted_name);
    std::string store_op = Cgi_Var("STORE_OP");
    if (store_op == page.Add_Op()) Add_Campaign(page, name);
    else if (store_op == page.Store_Details_Op()) Rename_Campaign(page, Cgi_Var(page.Code), name);
}

// The columns go first: a table in use then leaves the campaign whole. Once some are gone the
// rows follow, and the columns a table in use kept are told (the name replaces them when used
// again); columns put back would have lost their values.
void Delete_Campaign(const Campaign_Page& page) {
    std::string posted = Cgi_Var(page.Code);
    Db_Query(2, "SELECT Name FROM " + page.Table + " WHERE Name=" + Sql_Quote(posted));
    if (Db_Table_In_Use(2))
        return Refuse_Change(Refusal_With_Cause("The campaign \"" + posted + "\" could not be deleted", true));
    if (Db_Row_Count(2) != 1) return Refuse_Change("There is no campaign named \"" + posted + "\".");
    std::string name = Db_Field(2, 0, 0);
    std::string refused = "The campaign \"" + name + "\" could not be deleted";
    bool columns = !page.Columns.empty() && Is_Column_Name(name);
    Flag_Change dropped = columns ? Drop_Flag_Columns(page.Columns, name) : Flag_Change{.Done = true};
    if (!dropped && dropped.Left.size() == page.Columns.size())
        return Refuse_Change(Refusal_With_Cause(refused, Db_Table_In_Use(1)));
    bool found = true;
    bool deleted = Run_Transaction([&] {
        found = Lock_Campaign(page, name) == name;
        return Noting_Rows_In_Use(found && Run("DELETE FROM " + page.Table + " WHERE Name=" + Sql_Quote(name)) &&
                                  Db_Affected_Rows(1) == 1 && (!page.Delete_Rows || page.Delete_Rows(name)));
    }, 1);
    if (!deleted && found) {
        // The rows stay: so do their columns, made again without their values.
        bool in_use = Rows_In_Use;
        bool made = !columns || Add_Flag_Columns(page.Columns, name, true);
        return Refuse_Change(Refusal_With_Cause(refused, in_use) +
                             (!columns ? "" : made ? " Its flags were cleared." : " Its flag columns are gone."));
    }
    if (!dropped) Refuse_Change("The campaign \"" + name + "\" was deleted. " + Left_Columns_Note(dropped, name));
}

void Flagged_Changes(const Campaign_Page& page) {
    if (Ticked(Field::Built("STORE_NEW_" + page.Code + "_IN_DB"))) Store_Posted_Form(page);
    if (Ticked(Field::Built("DELETE_" + page.Code + "_FROM_DB"))) Delete_Campaign(page);
    if (Ticked(Field::Built(page.Reset_Op())))
        if (std::optional<std::string> refusal = Renumber_Refusal(1, page.Table)) Refuse_Change(*refusal);
}

}  // namespace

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
    if (op == page.Add_Op() || op == page.Edit_Op()) page.Form(page, op == page.Add_Op());
    else if (op == page.Stats_Op()) page.Statistics(page);
    else if (op == page.Delete_Op() || op == page.Reset_Op()) Confirmation_Page(page, op == page.Delete_Op());
    else if (op == page.Search_Op()) page.Search(page);
    else if (op.empty()) {
        Flagged_Changes(page);
        if (!Refusals.empty()) {
            std::string line;
            for (const std::string& refusal : Refusals) line += (line.empty() ? "" : " ") + refusal;
            Write_Line("<p class=\"redtext\">" + Escaped(line) + "</p>", 15);
        }
        page.List(page);
    }
    Page_Footer();
    End_Process(0);
}

}  // namespace kivo
