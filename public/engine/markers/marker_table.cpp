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
extern const Marker_Family Site_Markers;     // site_markers.cpp
extern const Marker_Family Request_Markers;  // request_markers.cpp
// (the database family)
extern const Marker_Family Browser_Markers;  // request_markers.cpp
// (the image-code, site count, ad, member, advertiser and inbox families)

std::span<const Marker_Family> Site_Marker_Families() {
    static const Marker_Family families[] = {
        Site_Markers,
        Request_Markers,
        // MYSQL_QUERY, MYSQL_RESULT
        Browser_Markers,
        // TURING_NUMBER, the site counts, ads, member, advertiser and inbox data, in their order
    };
    return families;
}

}  // namespace kivo
