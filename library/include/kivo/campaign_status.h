// The status of a paid-to-click, paid-to-read or paid-to-surf campaign, worked out by the database
// inside the statement that lists the campaigns, so that a list of any length costs one statement.
#pragma once
#include <string>
#include <string_view>

namespace kivo {

// An SQL expression over one row of the kind's campaign table (named by `table`, e.g.
// "KIVO_PTC_Campaigns"; `alias` qualifies the columns when the statement joins) giving
// 'SUSPENDED' when Suspended is 1; else 'INACTIVE' when a quota above 0 has been reached by its
// counter (quota > 0 AND counter >= quota) or the current time lies before Validity_Start or after
// Validity_End; else 'ACTIVE'. A NULL quota or bound sets no limit. An unknown table gives the
// empty text.
std::string Campaign_Status_Sql(std::string_view table, std::string_view alias = "");

}  // namespace kivo
