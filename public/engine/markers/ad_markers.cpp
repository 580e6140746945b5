// The paid-to-click ads of a page: a named campaign (SHOW_PTC), one drawn at random among those the
// logged member may click (SHOW_RANDOM_PTC), one drawn among those of a content rotator
// (SHOW_ROTATING_CONTENT), or every campaign he may click now (USER_AVAILABLE_PTCS). Every ad
// shown counts one exposure; a rotator's ad is also logged.
#include <string>
#include <vector>

#include "kivo/database.h"
#include "kivo/public/cookie_login.h"
#include "kivo/public/markers.h"
#include "kivo/public/ptc_ads.h"
#include "kivo/random_draw.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"
#include "kivo/web_address.h"

namespace kivo {

namespace {

// The campaign columns of each kind, how many they are, and whether its ad links to the click
// program, whose name comes from the settings joined as Info (no setting: no such ad).
struct Kind_Columns {
    const char* Columns;
    long long Count;
    bool Click_Join;
};

Kind_Columns Columns_Of(Ad_Kind kind) {
    switch (kind) {
    case Ad_Kind::Banner:
        return {"PTC.Banner_Image_URL,PTC.Banner_Image_Width,PTC.Banner_Image_Height,PTC.Banner_Alt_Text", 4, true};
    case Ad_Kind::Html: return {"PTC.HTML_Ad", 1, false};
    case Ad_Kind::Popup:
    case Ad_Kind::Popunder:
        return {"PTC.PopUp_Image_URL,PTC.PopUp_Width,PTC.PopUp_Height,PTC.PopUp_Window_Title", 4, true};
    case Ad_Kind::Iframe: return {"PTC.IFrame_URL,PTC.IFrame_Width,PTC.IFrame_Height,PTC.IFrame_Alt", 4, false};
    case Ad_Kind::None: break;
    }
    return {"", 0, false};
}

// Which of the campaigns that meet a statement's condition it keeps.
enum class Selection { Named, Random_Draw, All };

// The ads' statement in slot 1: the click program (when the kind needs it), the kind's columns
// and the campaign's name, over the campaigns that meet the condition; a random draw keeps one
// of them, each with equal chances, and All keeps them in the order the campaigns were added.
bool Select_Ads(Ad_Kind kind, const std::string& condition, Selection selection) {
    bool random_draw = selection == Selection::Random_Draw;
    Kind_Columns columns = Columns_Of(kind);
    std::string selected = std::string(columns.Click_Join ? "Info.Val," : "") + columns.Columns + ",PTC.Name";
    std::string joined = columns.Click_Join ? " JOIN KIVO_Default_Config AS Info" : "";
    std::string where = condition + (columns.Click_Join ? " AND Info.Opt='kivoclick.cgi_Alias'" : "");
    if (random_draw) {
        Db_Draw_Row(1, selected, "KIVO_PTC_Campaigns", "PTC", joined, where);
    } else {
        Read_Shown_Empty_If_Failed(1, "SELECT " + selected + " FROM KIVO_PTC_Campaigns AS PTC" + joined + " WHERE " + where +
                                          (selection == Selection::All ? " ORDER BY PTC.Number" : ""));
    }
    return Db_Row_Count(1) > 0;
}

// Writes the ad of a row in slot 1 (laid out as Select_Ads asks for it); the name is the
// campaign's, given or read. The banner's anchor id ends in the suffix.
void Write_Ad(Html& value, Ad_Kind kind, const std::string& name, long long row = 0, const Html& banner_suffix = {}) {
    bool join = Columns_Of(kind).Click_Join;
    std::string click_program = join ? Db_Field(1, row, 0) : std::string();
    auto field = [join, row](long long column) { return Db_Field(1, row, column + (join ? 1 : 0)); };
    switch (kind) {
    case Ad_Kind::Banner:
        Write_Banner_Ad(value, name, click_program, field(0), field(1), field(2), field(3), banner_suffix);
        break;
    // The HTML ad is the campaign's own markup, as the administrator stored it.
    case Ad_Kind::Html: value += Raw_Markup(field(0)); break;
    case Ad_Kind::Popup:
    case Ad_Kind::Popunder:
        Write_Popup_Ad(value, name, click_program, field(0), field(1), field(2), field(3), kind == Ad_Kind::Popunder);
        break;
    case Ad_Kind::Iframe: Write_Iframe_Ad(value, name, field(0), field(1), field(2), field(3)); break;
    case Ad_Kind::None: break;
    }
}

// The name column of a Select_Ads row: after the click program and the kind's columns.
std::string Selected_Name(Ad_Kind kind, long long row = 0) {
    Kind_Columns columns = Columns_Of(kind);
    return Db_Field(1, row, (columns.Click_Join ? 1 : 0) + columns.Count);
}

bool Show_Ptc(const Marker_Call& call, Html& value) {
    Marker_Arguments arguments;
    Argument_List(call.Arguments, 2, arguments);
    const std::string& name = arguments[0];
    Ad_Kind kind = Parse_Ad_Kind(arguments[1]);
    if (kind == Ad_Kind::None) return true;
    // Whatever its state, but never with a picture or frame address that is not a web address.
    std::string address = Ad_Address_Column(kind);
    if (!Select_Ads(kind, "PTC.Name=" + Sql_Quote(name) + (address.empty() ? "" : " AND " + Web_Address_Term(address)),
                    Selection::Named))
        return true;
    Write_Ad(value, kind, name);
    Count_Exposures({name});
    return true;
}

// Draws one of the campaigns that meet the condition, writes its ad and counts it; its name, or
// the empty text when none was shown.
std::string Show_Drawn_Ad(Html& value, Ad_Kind kind, const std::string& condition) {
    if (!Select_Ads(kind, condition, Selection::Random_Draw)) return {};
    std::string name = Selected_Name(kind);
    Write_Ad(value, kind, name);
    Count_Exposures({name});
    return name;
}

bool Show_Random_Ptc(const Marker_Call& call, Html& value) {
    Ad_Kind kind = Parse_Ad_Kind(One_Argument(call.Arguments));
    Member_Ad_Filter filter;
    if (kind == Ad_Kind::None || !Load_Member_Ad_Filter(Logged_Member_Name, filter)) return true;
    Show_Drawn_Ad(value, kind, Eligible_Ptc_Condition(filter, kind));
    return true;
}

// The campaigns associated with an active rotator: its flag columns, from the fourth on, named
// <campaign>_Associated. A column named "_Associated" alone names no campaign.
std::vector<std::string> Rotator_Campaigns(const std::string& rotator) {
    Read_Shown_Empty_If_Failed(1, "SELECT * FROM KIVO_Rotating_Content WHERE Name=" + Sql_Quote(rotator) + " AND Suspended=0");
    std::vector<std::string> names = Set_Flag_Names("", "_Associated", 3);
    std::erase(names, "");
    return names;
}

bool Show_Rotating_Content(const Marker_Call& call, Html& value) {
    Marker_Arguments arguments;
    Argument_List(call.Arguments, 2, arguments);
    const std::string& rotator = arguments[0];
    Ad_Kind kind = Parse_Ad_Kind(arguments[1]);
    Member_Ad_Filter filter;
    if (kind == Ad_Kind::None || !Load_Member_Ad_Filter(Logged_Member_Name, filter)) return true;
    std::vector<std::string> campaigns = Rotator_Campaigns(rotator);
    if (campaigns.empty()) return true;
    std::string name = Show_Drawn_Ad(value, kind, Eligible_Ptc_Condition(filter, kind) + " AND PTC.Name IN " +
                                                      Sql_Name_List(campaigns));
    if (name.empty()) return true;
    // The ad is shown whether or not its count could be written.
    (void)Db_Query(1, "INSERT INTO KIVO_RC_Stats VALUES (NOW()," + Sql_Quote(rotator) + "," + Sql_Quote(Logged_Member_Name) +
                    "," + Sql_Quote(name) + "," + std::to_string(static_cast<int>(kind)) + ")");
    return true;
}

// Every campaign the member may click now, in one of the kinds a list offers (banner, HTML,
// iframe), one ad after the other with the separator between two; all of them count one exposure
// in one statement. A marker lacking its comma or its closing ")" stays in the page as written,
// for its author to see.
bool User_Available_Ptcs(const Marker_Call& call, Html& value) {
    Marker_Arguments arguments;
    if (!Argument_List(call.Arguments, 2, arguments)) return false;
    Ad_Kind kind = Parse_Ad_Kind(arguments[0]);
    const std::string& separator = arguments[1];
    Member_Ad_Filter filter;
    if (!Load_Member_Ad_Filter(Logged_Member_Name, filter)) {
        value += "There is no available ad.";
        return true;
    }
    if (kind != Ad_Kind::Banner && kind != Ad_Kind::Html && kind != Ad_Kind::Iframe) return true;
    if (!Select_Ads(kind, Eligible_Ptc_Condition(filter, kind), Selection::All)) {
        value += "There is no available ad.";
        return true;
    }
    std::vector<std::string> shown;
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        // The separator is the marker's argument: the page file's own markup.
        if (row) value += Raw_Markup(separator) + "\n";
        shown.push_back(Selected_Name(kind, row));
        Write_Ad(value, kind, shown.back(), row, "_BANNER");
        value += "\n";
    }
    Count_Exposures(shown);
    return true;
}

const Marker_Entry Ad_Marker_Entries[] = {
    {"SHOW_PTC", true, Show_Ptc},
    {"SHOW_RANDOM_PTC", true, Show_Random_Ptc},
    {"SHOW_ROTATING_CONTENT", true, Show_Rotating_Content},
};

const Marker_Entry Available_Ad_Entries[] = {
    {"USER_AVAILABLE_PTCS", true, User_Available_Ptcs},
};

}  // namespace

extern const Marker_Family Ad_Markers = Ad_Marker_Entries;
extern const Marker_Family Available_Ad_Markers = Available_Ad_Entries;

}  // namespace kivo
