/*
 * Builds a SQL CASE expression that labels a campaign row SUSPENDED, INACTIVE or ACTIVE. Quotas_Of
 * gives the quota and counter column pairs of the campaign table named. Campaign_Status_Sql joins
 * those pairs into one reached-quota condition, prefixing each column with the alias when one is
 * given.
 */
#include "kivo/campaign_status.h"

#include <utility>
#include <vector>

namespace kivo {

namespace {

using Quota = std::pair<std::string_view, std::string_view>;  // quota column, counter column

// Only these three tables are known; any other name gives null, and Campaign_Status_Sql then
// returns an empty string.
const std::vector<Quota>* Quotas_Of(std::string_view table) {
    static const std::vector<Quota> ptc = {{"Clicks_Until_Expiration", "Clicks"},
                                                     {"Exposures_Until_Expiration", "Exposures"}};
    static const std::vector<Quota> ptr = {{"Clicks_Until_Expiration", "Clicks"},
                                                     {"Mails_Until_Expiration", "Mails"}};
    static const std::vector<Quota> pts = {{"Visits_Until_Expiration", "Visits"}};
    if (table == "KIVO_PTC_Campaigns") return &ptc;
    if (table == "KIVO_PTR_Campaigns") return &ptr;
    if (table == "KIVO_PTS_Campaigns") return &pts;
    return nullptr;
}

}  // namespace

std::string Campaign_Status_Sql(std::string_view table, std::string_view alias) {
    const std::vector<Quota>* quotas = Quotas_Of(table);
    if (!quotas) return {};
    std::string prefix = alias.empty() ? std::string() : std::string(alias) + ".";
    auto column = [&](std::string_view name) { return prefix + std::string(name); };
    // No subtraction: quotas and counters are compared as they stand, so an over-quota campaign
    // reads as over its quota whatever the column types.
    std::string reached;
    for (const auto& [quota, counter] : *quotas) {
        if (!reached.empty()) reached += " OR ";
        // A quota of 0 or less never counts as reached; with alias c the PTS term reads
        // (c.Visits_Until_Expiration>0 AND c.Visits>=c.Visits_Until_Expiration).
        reached += "(" + column(quota) + ">0 AND " + column(counter) + ">=" + column(quota) + ")";
    }
    return "CASE WHEN " + column("Suspended") + "=1 THEN 'SUSPENDED' WHEN " + reached + " OR " +
           column("Validity_Start") + ">NOW() OR " + column("Validity_End") +
           "<NOW() THEN 'INACTIVE' ELSE 'ACTIVE' END";
}

}  // namespace kivo
