// Which campaigns a member may visit now: the terms the click and surf programs share.
#pragma once
#include <string>

namespace kivo {

// A campaign's validity on the columns of the table alias: a NULL bound sets no limit. The end
// counts as inside for clicks (end_inside) and outside for surf visits.
std::string Validity_Term(const std::string& alias, bool end_inside);

}  // namespace kivo
