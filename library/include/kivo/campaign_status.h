// The status of a paid-to-click, paid-to-read or paid-to-surf campaign, as every admin list shows it.
#pragma once
#include <string>
#include <string_view>

namespace kivo {

enum class Campaign_Kind { PTC, PTR, PTS };

// An SQL expression over one row of the kind's campaign table giving "SUSPENDED" when the
// campaign is suspended, else "INACTIVE" when a quota above 0 is reached or the current time lies
// outside a validity bound that is set, else "ACTIVE". `table` qualifies the columns (an alias or
// a table name; empty: unqualified). Quotas and counters are signed, so an over-quota campaign
// counts as reached.
std::string Campaign_Status_Sql(Campaign_Kind kind, std::string_view table = "");

// The status cell's word in its colour: " active ", " inactive ", " suspended "; empty for any
// other text.
std::string Campaign_Status_Html(std::string_view status);

}  // namespace kivo
