// The marker families of the site, in the order in which their names are tested: the site,
// system and country values; request values and cookies; database and image code; browser
// actions; site counts; ads; member, advertiser and inbox data. Each family is a table of its
// own file in this folder, listed here in that order. A name that no family knows stays in the
// page as written.
#include "kivo/public/markers.h"

namespace kivo {

// site, system and country values; request values and cookies; database; browser actions; image code
extern const Marker_Family Site_Count_Markers;
// ads
extern const Marker_Family User_Info_Markers;
extern const Marker_Family Advertiser_Info_Markers;
extern const Marker_Family Member_Markers;
extern const Marker_Family Advertiser_Link_Markers;
extern const Marker_Family Member_Earning_Markers;
// available ads of the member
extern const Marker_Family Referred_Advertiser_Markers;
extern const Marker_Family Advertiser_Markers;
extern const Marker_Family Inbox_Markers;
extern const Marker_Family Advertiser_Spend_Markers;

std::span<const Marker_Family> Site_Marker_Families() {
    static const Marker_Family families[] = {
        // site, system and country values
        // request values and cookies
        // database
        // browser actions
        // image code
        Site_Count_Markers,
        // ads
        User_Info_Markers,
        Advertiser_Info_Markers,
        Member_Markers,
        Advertiser_Link_Markers,
        Member_Earning_Markers,
        // available ads of the member
        Referred_Advertiser_Markers,
        Advertiser_Markers,
        Inbox_Markers,
        Advertiser_Spend_Markers,
    };
    return families;
}

}  // namespace kivo
