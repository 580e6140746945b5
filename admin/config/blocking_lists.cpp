// The four blocking lists of the Anti cheating section: countries by name, and patterns of host
// names, addresses and browsers that the public site and the sign-up refuse.
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"
#include "signup_options.h"

namespace kivo {

namespace {

struct List {
    const char* Table;
    const char* Column;
    std::size_t Width;  // the column's width: a longer entry would be cut
    bool Pattern;       // a regular expression, matched with REGEXP
    const char* Anchor;
    Html Head;
    Html Empty;
    Html Noun;         // "country" in "Add the country" and "Can't add the country "
    const char* Name;  // COUNTRY in BLOCKED_COUNTRY_TO_ADD
};

const List Lists[] = {
    {"KIVO_Blocked_Countries", "Country", 64, false, "blocked_countries", "Blocked countries",
     "There is no country added yet.", "country", "COUNTRY"},
    {"KIVO_Blocked_Domains", "Domain", 255, true, "blocked_domains", "Blocked domains", "There is no domain added yet.",
     "domain", "DOMAIN"},
    {"KIVO_Blocked_IPs", "IP", 255, true, "blocked_ips", "Blocked I.P.'s", "There is no I.P. added yet.", "I.P.", "IP"},
    {"KIVO_Blocked_Browsers", "Browser", 255, true, "blocked_browsers", "Blocked browsers",
     "There is no browser added yet.", "browser", "BROWSER"},
};

const List& Of(Block_List list) { return Lists[static_cast<int>(list)]; }

// An entry that would shut out every visitor, or that the database cannot use, is no entry: an
// empty one, and a pattern that does not compile or that matches the empty text.
bool Usable_Entry(const List& list, const std::string& value) {
    if (value.empty() || value.size() > list.Width) return false;
    if (!list.Pattern) return true;
    return Db_Query(1, "SELECT '' REGEXP " + Sql_Quote(value)) && Db_Field(1, 0, 0) == "0";
}

void Draw_List(const List& list) {
    Write_Line("<a name=\"" + Escaped(list.Anchor) + "\"></a>", 16);
    bool domains = std::string_view(list.Anchor) == "blocked_domains";
    Write_Line((domains ? Html("<br>") : Html()) + "<table class=\"data\">", 16);
    Write_Line("<tr>", 17);
    Write_Line("<th class=\"data\">", 18);
    Write_Line(list.Head, 19);
    Write_Line("</th>", 18);
    Write_Line("</tr>", 17);
    Read_Section_Or_Refuse(1, "SELECT * FROM " + std::string(list.Table) + " ORDER BY " + list.Column);
    for (long long row = 0; row < Db_Row_Count(1) || (row == 0 && Db_Row_Count(1) == 0); ++row) {
        Write_Line("<tr>", 17);
        Write_Line("<td class=\"data\">", 18);
        Write_Line(Db_Row_Count(1) == 0 ? list.Empty : Escaped(Db_Field(1, row, 0)), 19);
        Write_Line("</td>", 18);
        Write_Line("</tr>", 17);
    }
    Write_Line("</table>", 16);
    std::string name = list.Name;
    Write_Small_Forms(list.Anchor,
                      {"Add the " + list.Noun, "BLOCKED_" + name + "_TO_ADD", "ADD_BLOCKED_" + name, "Add",
                       "ADD_BLOCKED_" + name},
                      {"Remove the " + list.Noun, "BLOCKED_" + name + "_TO_REMOVE", "REMOVE_BLOCKED_" + name, "Remove",
                       "REMOVE_BLOCKED_" + name});
}

}  // namespace

void Add_Blocked_Entry(Block_List which) {
    const List& list = Of(which);
    std::string value = Cgi_Var("BLOCKED_" + std::string(list.Name) + "_TO_ADD");
    if (!Usable_Entry(list, value) ||
        !Db_Query(1, "INSERT INTO " + std::string(list.Table) + " (" + list.Column + ") VALUES(" + Sql_Quote(value) +
                         ")"))
        Refuse_With("Can't add the " + list.Noun + " ", value);
}

void Remove_Blocked_Entry(Block_List which) {
    const List& list = Of(which);
    std::string value = Cgi_Var("BLOCKED_" + std::string(list.Name) + "_TO_REMOVE");
    if (!Db_Query(1, "DELETE FROM " + std::string(list.Table) + " WHERE " + list.Column + "=" + Sql_Quote(value)))
        Refuse_With("Can't remove the " + list.Noun + " ", value);
}

void Draw_Anticheating() {
    Open_Section("anti_cheat", "Anti cheating");
    Draw_Anticheating_Settings();
    for (const List& list : Lists) Draw_List(list);
    Close_Section();
}

}  // namespace kivo
