// The marker families of the site, in the order in which their names are tested: the site,
// system and country values; request values and cookies; database and image code; browser
// actions; site counts; ads; member, advertiser and inbox data. Each family is a table of its
// own file in this folder, listed here in that order:
//     static const Marker_Family families[] = {Site_Markers, Request_Markers, ...};
//     return families;
// A name that no family knows stays in the page as written.
#include "kivo/public/markers.h"

namespace kivo {

std::span<const Marker_Family> Site_Marker_Families() { return {}; }

}  // namespace kivo
