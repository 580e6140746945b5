// The one frame of the four campaign pages (paid to click, read and surf, content rotators): the
// dispatch on Op, the confirmation question, the posted changes in their fixed order (store,
// delete, counter reset), the name rule, and the store of a form's fields from a table of fields.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "admin_html.h"
#include "kivo/campaign_name.h"
#include "kivo/column_owners.h"

namespace kivo {

// How a posted value becomes a column's value.
enum class Field_Kind {
    Text,           // any text, quoted
    Web_Address,    // the campaign's address: a web address (web_address.h), else the column stays
    Ad_Address,     // a picture's or frame's address of an ad: a web address, or empty for no ad of
                    // the kind; else the column stays
    Commission,     // money of a commission column; a value that does not fit keeps the column
    Whole,          // a whole number; empty or not a number keeps the column
    Whole_Or_Null,  // a whole number; empty stores NULL
    Date_Time,      // a date-time (or a date); empty stores NULL, no bound
    Code,           // one of Codes
    Flag,           // the box Variable ticked: 1, else 0
    Quota,          // the box Box ticked: the whole number Variable, else NULL
    Group,          // the box Box ticked and exactly one group named Variable: the name, else NULL
    Advertiser,     // exactly one advertiser named Variable: the name, else the column stays (a
                    // name typed that names none is refused)
};

struct Campaign_Field {
    std::string Column;
    std::string Variable;
    Field_Kind Kind;
    std::string Box;                 // the enabling box of a quota or group
    std::vector<std::string> Codes;  // the values a code may take
    std::string Label;               // how a refusal names the field
};

// How the add/edit form shows one field.
enum class Input {
    Text,      // a text box holding the column
    Area,      // a text area holding the column
    Select,    // a list, the option equal to the column selected
    Box,       // a box: ticked when the column is "1" (Default_On: unless it is "0")
    Box_Text,  // a box ticked when the column is not empty, then a text box holding it
};

struct Form_Item {
    std::string Fieldset;  // a new fieldset starts where this differs from the item before (its caption)
    Input Type;
    std::string Variable;  // the input's name (the text box's for Box_Text)
    std::string Column;
    Html Label;              // before the input
    Html After;              // after the input
    Html Attributes;         // size, maxlength, style
    std::vector<std::pair<std::string, std::string>> Options;  // value, caption
    std::string Box;         // the box of a Box_Text
    bool Default_On = false;
};

// A counter shown on the statistics page.
struct Counter {
    std::string Label;
    std::string Column;
};

// The SQL values that a store wrote, by column (quoted texts, numbers or NULL).
using Stored_Values = std::map<std::string, std::string>;

struct Campaign_Page {
    std::string Code;     // the kind code: PTC, PTR, PTS, RC
    Program_Name Program;  // kivo04.cgi ...
    bool Rotator = false;   // the rotators' Op names (ADD_A_RC, SEARCH_FOR_RC)
    bool Needs_Url = true;  // a store needs <Code>_URL
    bool Has_Timer = true;  // a new row starts with Timer 20
    // The campaigns as rows whose names may own columns (kivo/column_owners.h): the campaign table
    // and the columns a campaign keeps elsewhere; a kind with columns takes only names of letters,
    // digits and underscores. With: the kinds whose rows of a campaign's name the page writes with
    // it (they share its names and columns).
    Name_Kind Kind;
    std::vector<const Name_Kind*> With;
    std::vector<Campaign_Field> Fields;
    std::vector<Form_Item> Form_Items;

    // Texts and columns of the form, the list, the statistics and the search.
    std::string Title;       // "Paid to Click"
    Hint Add_Hint, Search_Hint, Delete_Hint;  // the status-bar hints of the list's links
    std::string Click_Type;  // the click address's type (ptc, ptr); empty: no click address
    bool Show_Type = false;  // the surf type in the list and the search
    std::vector<Counter> Counters;
    std::string Stats_Table, Stats_Column;
    bool Stats_Referrer = false;  // the visits have a referring page
    bool Stats_After_Zero = true;  // the visit search asks Time > 0
    std::string Event, Events;    // "click", "clicks"

    // Kind hooks, each optional.
    // Inside the store's transaction, after the campaign row was inserted (added) or renamed and
    // its fields stored: the kind's own rows. False undoes the store.
    bool (*Store_Rows)(const std::string& old_name, const std::string& name, bool added) = nullptr;
    // Inside the delete's transaction, after the campaign row went.
    bool (*Delete_Rows)(const std::string& name) = nullptr;
    // The rotators store their campaign ticks after their own fields.
    bool (*Store_Extra)(const std::string& name) = nullptr;

    // The blocks of the page.
    void (*Form)(const Campaign_Page&, bool add) = nullptr;
    void (*Statistics)(const Campaign_Page&) = nullptr;
    void (*Search)(const Campaign_Page&) = nullptr;
    void (*List)(const Campaign_Page&) = nullptr;

    std::string Add_Op() const;
    std::string Edit_Op() const { return "EDIT_" + Code + "_DETAILS"; }
    std::string Stats_Op() const { return "VIEW_" + Code + "_STATS"; }
    std::string Delete_Op() const { return "DEL_" + Code; }
    std::string Reset_Op() const { return "RESET_" + Code + "_COUNTER"; }
    std::string Search_Op() const;
    std::string Store_Details_Op() const { return "STORE_" + Code + "_DETAILS"; }
    // The page's own address with the session pair and the Op.
    Url Link(std::string_view op) const;
};

// Runs the whole page: the access check, the block that Op names (or the posted changes and the
// list), the page's end.
[[noreturn]] void Run_Campaign_Page(const Campaign_Page& page);

constexpr std::size_t Max_Campaign_Name = 32;

// The posted form's fields as the assignments of one statement, each value parsed by its kind;
// a value that does not parse keeps its column and is named among the refusals (once: this runs
// before the store's transaction, which may run more than once).
std::string Posted_Fields(const Campaign_Page& page);
// Stores those fields on the campaign of that name (slot 1), strictly: false when the database
// refused them or a value does not fit its column.
bool Store_Fields(const Campaign_Page& page, const std::string& name, const std::string& fields);

// The refusals of this request, shown in one red line above the list.
void Refuse_Change(const std::string& message);
// A word on what the store of the posted form leaves out, joined to that line only when the form
// is then stored (a store that fails says so instead).
void Note_When_Stored(const std::string& message);

// Form and list helpers shared by the pages.
void Write_Back_To_List(const Campaign_Page& page);
void Write_Action_Table(const std::vector<Html>& links);

}  // namespace kivo
