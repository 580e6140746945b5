// Which campaigns the logged member may be shown now, and their exposures.
#include "kivo/public/ptc_ads.h"

#include "kivo/database.h"
#include "kivo/remembered.h"
#include "kivo/text.h"
#include "kivo/web_address.h"

namespace kivo {

Ad_Kind Parse_Ad_Kind(std::string_view type) {
    std::string upper = Upper_Case(type);
    if (upper == "BANNER") return Ad_Kind::Banner;
    if (upper == "HTML") return Ad_Kind::Html;
    if (upper == "POPUP") return Ad_Kind::Popup;
    if (upper == "POPUNDER") return Ad_Kind::Popunder;
    if (upper == "IFRAME") return Ad_Kind::Iframe;
    return Ad_Kind::None;
}

std::string Clicked_Ptcs_Statement(const std::string& member) {
    // The reclick interval is in hours; a campaign without one is never shown again once clicked.
    // The member's clicks come through the statistics' (User, PTC) index, never a whole scan.
    return "SELECT DISTINCT Stats.PTC FROM KIVO_PTC_Campaigns AS Info,KIVO_PTC_Stats AS Stats WHERE Stats.PTC=Info.Name "
           "AND Stats.User=" + Sql_Quote(member) +
           " AND TIMESTAMPDIFF(SECOND,Stats.Time,NOW())<3600*IFNULL(Info.Reclicking_Time_Interval,1000000000)";
}

bool Load_Member_Ad_Filter(const std::string& member, Member_Ad_Filter& filter) {
    // One page view reads it once: the ads of a page change neither the member's row nor his
    // clicks, and the member's page shows several ads.
    static std::string loaded_member;
    static bool loaded_eligible = false;
    static Member_Ad_Filter loaded;
    if (!member.empty() && member == loaded_member) {
        filter = loaded;
        return loaded_eligible;
    }
    filter = {};
    if (member.empty()) return false;
    loaded_member = member;
    loaded_eligible = false;
    // His row and his clicks in one round trip (unless the page read them ahead).
    Remember_Together({Member_Groups_Statement(member, {"Status"}), Clicked_Ptcs_Statement(member)});
    Member_Groups row = Read_Member_Groups(member, {"Status"});
    if (!row.Found || row.Columns[0] != "1") return false;
    filter.Groups = Sql_Name_List(row.Groups);
    std::vector<std::string> clicked;
    for (const auto& click : Remembered(Clicked_Ptcs_Statement(member)).Rows) clicked.push_back(click.at(0));
    filter.Clicked = Sql_Name_List(clicked);
    loaded = filter;
    loaded_eligible = true;
    return true;
}

std::string Eligible_Ptc_Condition(const Member_Ad_Filter& filter, Ad_Kind kind) {
    // An empty target group, like none, means every member; a NULL validity bound sets no bound.
    std::string condition = "(PTC.Target_Group IN " + filter.Groups +
                            " OR PTC.Target_Group IS NULL OR PTC.Target_Group='') AND PTC.Suspended=0 AND "
                            "IFNULL(PTC.Validity_Start<=NOW(),1) AND IFNULL(PTC.Validity_End>NOW(),1) AND "
                            "IFNULL(PTC.Clicks_Until_Expiration,1000000000)>PTC.Clicks AND "
                            "IFNULL(PTC.Exposures_Until_Expiration,1000000000)>PTC.Exposures AND " +
                            // The click program sends the member only to a web address.
                            Web_Address_Term("PTC.URL") + " AND ";
    // The kind's content: an HTML text, or a web address for its picture or frame (which is never
    // empty).
    std::string address = Ad_Address_Column(kind);
    if (kind == Ad_Kind::Html) condition += "PTC.HTML_Ad<>''";
    else condition += address.empty() ? "FALSE" : Web_Address_Term(address);
    return condition + " AND PTC.Name NOT IN " + filter.Clicked;
}

std::string Ad_Address_Column(Ad_Kind kind) {
    switch (kind) {
    case Ad_Kind::Banner: return "PTC.Banner_Image_URL";
    case Ad_Kind::Popup:
    case Ad_Kind::Popunder: return "PTC.PopUp_Image_URL";
    case Ad_Kind::Iframe: return "PTC.IFrame_URL";
    case Ad_Kind::Html:
    case Ad_Kind::None: break;
    }
    return {};
}

void Count_Exposures(const std::vector<std::string>& names) {
    if (names.empty()) return;
    // The ads are shown whether or not their count could be written.
    (void)Db_Query(1, "UPDATE KIVO_PTC_Campaigns SET Exposures=Exposures+1 WHERE Name IN " + Sql_Name_List(names));
}

}  // namespace kivo
