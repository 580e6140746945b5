// The marker families of the site, in the order in which their names are tested: the site,
// system and country values; request values and cookies; database and image code; browser
// actions; site counts; ads; member, advertiser and inbox data. Each family is a table of its
// own file in this folder, listed here in that order:
//     static const Marker_Family families[] = {Site_Markers, Request_Markers, ...};
//     return families;
// A name that no family knows stays in the page as written.
#include "kivo/public/markers.h"

namespace kivo {

// Each family is defined in its own file.
extern const Marker_Family Site_Markers;        // site_markers.cpp
extern const Marker_Family Request_Markers;     // request_markers.cpp
extern const Marker_Family Database_Markers;    // database_markers.cpp
extern const Marker_Family Browser_Markers;     // request_markers.cpp
extern const Marker_Family Image_Code_Markers;  // database_markers.cpp
extern const Marker_Family Ad_Markers;          // ad_markers.cpp

std::span<const Marker_Family> Site_Marker_Families() {
    static const Marker_Family families[] = {
        Site_Markers,
        Request_Markers,
        Database_Markers,
        Browser_Markers,
        Image_Code_Markers,
        // site count markers
        Ad_Markers,
        // member info, advertiser info, member data, available ads, advertiser data, inbox markers
    };
    return families;
}

}  // namespace kivo
