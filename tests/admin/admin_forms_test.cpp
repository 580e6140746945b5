// The admin pages' widgets: a name, a value and a caption with quotes, markup and an ampersand are
// each escaped for their place, and the page's own literals stand as written.
#include <gtest/gtest.h>

#include <string>

#include "admin_forms.h"

using namespace kivo;

namespace {

// A string holding each character HTML treats specially, plus a non-ASCII byte.
const std::string Awkward = "a'b\"c<d>&e\xE9";
// How Awkward must appear in a name, value or caption: both quotes, the angle brackets and the
// ampersand become entities, and the byte stays unchanged.
const std::string Escaped_Awkward = "a&#39;b&quot;c&lt;d&gt;&amp;e\xE9";
// A field name built from data, which the widgets escape; a literal name such as "USER" is written
// as it stands.
const Field Awkward_Name = Field::Built(Awkward);

}  // namespace

// Each widget gets Awkward in every slot it fills from data, and the expected text shows where
// each piece lands and in what order.
TEST(AdminForms, EveryWidgetEscapesNamesValuesAndCaptionsForTheirPlace) {
    // Names and values escape alike, so one expected form serves both.
    const std::string n = Escaped_Awkward, v = Escaped_Awkward;
    struct Case {
        const char* Name;
        // The Html a widget returned, built when the array is.
        Html Written;
        std::string Expected;
    } cases[] = {
        {"a text input", Text_Input(Awkward_Name, Awkward, 16),
         "<input class=\"text\" type=text name=\"" + n + "\" value=\"" + v + "\" size=16>"},
        {"a text input without a value, its look", Text_Input("USER", std::nullopt, 0, {.Max_Length = 8, .Type = "password", .Class = {}}),
         "<input type=password name=\"USER\" maxlength=8>"},
        {"a text input's value after its length and a tail",
         Text_Input("USER", Awkward, 4, {.Max_Length = 8, .Value_At = Value_Place::After_Length, .Tail = " readonly"}),
         "<input class=\"text\" type=text name=\"USER\" size=4 maxlength=8 value=\"" + v + "\" readonly>"},
        {"a text input's value last", Text_Input("USER", "x", 4, {.Value_At = Value_Place::Last, .Tail = " disabled"}),
         "<input class=\"text\" type=text name=\"USER\" size=4 disabled value=\"x\">"},
        {"an option", Option(Awkward, Awkward, true), "<option value=\"" + v + "\" selected>" + v + "</option>"},
        {"a padded option", Option("1", "one", false, {.Padded = true}), "<option value=\"1\"> one </option>"},
        {"a list's opening", Select_Open(Awkward_Name, " disabled"), "<select name=\"" + n + "\" disabled>"},
        {"a list's options, the chosen one selected",
         Options({{"0", "cash"}, {Awkward, Awkward}}, Awkward, {.Selected = " selected "}),
         "<option value=\"0\">cash</option><option value=\"" + v + "\" selected >" + v + "</option>"},
        {"a text area", Text_Area(Awkward_Name, Awkward, 4, 64),
         "<textarea name=\"" + n + "\" rows=4 cols=64>" + v + "</textarea>"},
        {"a text area with a line end first and a tail", Text_Area("BODY", "\nx", 0, 0, {.Tail = " readonly", .Line_End_First = true}),
         "<textarea name=\"BODY\" readonly>\n\nx</textarea>"},
        {"a text area's opening", Text_Area_Open("BODY", 10, 80), "<textarea name=\"BODY\" rows=10 cols=80>"},
        {"a check box", Check_Box(Awkward_Name, true),
         "<input class=\"checkbox\" type=checkbox name=\"" + n + "\" value=\"YES\" checked>"},
        {"a check box's look", Check_Box("BOX", false, {.Class = {}, .Value = "1", .Tail = " disabled", .Quoted_Type = true}),
         "<input type=\"checkbox\" name=\"BOX\" value=\"1\" disabled>"},
        {"a radio button", Radio_Button(Awkward_Name, Awkward, true),
         "<input class=\"radio\" type=radio name=\"" + n + "\" value=\"" + v + "\" checked>"},
        {"a radio button's look", Radio_Button("PICK", "0", true, {.Class = {}, .Checked = " checked ", .Tail = " disabled"}),
         "<input type=radio name=\"PICK\" value=\"0\" checked  disabled>"},
        {"a form's opening", Form_Open("kivo08.cgi#" + Awkward),
         "<form action=\"kivo08.cgi#" + v + "\" method=post>"},
        {"a form's opening, its look", Form_Open("kivo08.cgi", {.Name = "f", .Method_First = true, .Target = "_top"}),
         "<form name=\"f\" method=post action=\"kivo08.cgi\" target=_top>"},
        {"a hidden field", Hidden_Input(Awkward_Name, Awkward), "<input type=hidden name=\"" + n + "\" value=\"" + v + "\">"},
        {"a cell", Cell(Escaped(Awkward)), "<td class=\"data\">" + v + "</td>"},
    };
    // Each widget's text must match exactly, and the case's name labels a failure. The expected
    // text shows the look options at work: an empty Class drops the class attribute, and a zero
    // size, or zero rows and cols, leaves those attributes out. With Value_At Last the Tail goes
    // before the value, and Padded puts spaces around the caption. A Selected or Checked text is
    // written verbatim, spaces included, and Line_End_First adds a line end before the content.
    for (const Case& c : cases) EXPECT_EQ(c.Written.View(), c.Expected) << c.Name;
}
