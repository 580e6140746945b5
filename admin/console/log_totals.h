// A restore's part in the totals kept beside the logs (kivo/log_totals.h): it brings them along
// with the logs it brings, and the logs' triggers with them.
#pragma once
#include <string>
#include <vector>

namespace kivo {

// Readies the staged tables of a restore (named as the dump names them, in `tables`) for the
// swap: each staged table gets the triggers its site table has (under names of their own, the
// site's being in use until the swap); each staged log of kept totals gets its totals table staged
// beside it, counted from its rows, and added to `tables`; a staged table that the dump holds of
// those made from the logs (Is_Kept_Beside_Logs) is dropped from `tables`, so that the site's log
// and its totals stay together. The site's marks of counted logs stay: a log the restore brings
// comes with its totals counted.
// False when a statement fails.
bool Stage_Log_Totals(std::vector<std::string>& tables);

}  // namespace kivo
