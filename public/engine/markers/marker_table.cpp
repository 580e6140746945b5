// The marker families of the site, in the order in which their names are tested: the site,
// system and country values; request values and cookies; database and image code; browser
// actions; site counts; ads; member, advertiser and inbox data. Each family is a table of its
// own file in this folder, listed here in that order. A name that no family knows stays in the
// page as written.
#include "kivo/public/markers.h"

namespace kivo {

// Each family is defined in its own file.
extern const Marker_Family Site_Markers;                 // site_markers.cpp
extern const Marker_Family Request_Markers;              // request_markers.cpp
extern const Marker_Family Database_Markers;             // database_markers.cpp
extern const Marker_Family Browser_Markers;              // request_markers.cpp
extern const Marker_Family Image_Code_Markers;           // database_markers.cpp
extern const Marker_Family Site_Count_Markers;           // member_markers.cpp
extern const Marker_Family Ad_Markers;                   // ad_markers.cpp
extern const Marker_Family User_Info_Markers;            // member_markers.cpp
extern const Marker_Family Advertiser_Info_Markers;      // advertiser_markers.cpp
extern const Marker_Family Member_Markers;               // member_markers.cpp
extern const Marker_Family Advertiser_Link_Markers;      // advertiser_markers.cpp
extern const Marker_Family Member_Earning_Markers;       // member_markers.cpp
extern const Marker_Family Available_Ad_Markers;         // ad_markers.cpp
extern const Marker_Family Referred_Advertiser_Markers;  // member_markers.cpp
extern const Marker_Family Advertiser_Markers;           // advertiser_markers.cpp
extern const Marker_Family Inbox_Markers;                // inbox_markers.cpp
extern const Marker_Family Advertiser_Spend_Markers;     // advertiser_markers.cpp

std::span<const Marker_Family> Site_Marker_Families() {
    static const Marker_Family families[] = {
        Site_Markers,
        Request_Markers,
        Database_Markers,
        Browser_Markers,
        Image_Code_Markers,
        Site_Count_Markers,
        Ad_Markers,
        User_Info_Markers,
        Advertiser_Info_Markers,
        Member_Markers,
        Advertiser_Link_Markers,
        Member_Earning_Markers,
        Available_Ad_Markers,
        Referred_Advertiser_Markers,
        Advertiser_Markers,
        Inbox_Markers,
        Advertiser_Spend_Markers,
    };
    return families;
}

}  // namespace kivo
