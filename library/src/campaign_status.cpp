#include "kivo/campaign_status.h"

namespace kivo {

std::string Campaign_Status_Sql(Campaign_Kind kind, std::string_view table) {
    std::string t = table.empty() ? std::string() : std::string(table) + ".";
    auto reached = [&](const char* counter) {
        return "(" + t + counter + "_Until_Expiration > 0 AND " + t + counter + " >= " + t + counter +
               "_Until_Expiration)";
    };
    std::string quotas;
    switch (kind) {
        case Campaign_Kind::PTC: quotas = reached("Clicks") + " OR " + reached("Exposures"); break;
        case Campaign_Kind::PTR: quotas = reached("Clicks") + " OR " + reached("Mails"); break;
        case Campaign_Kind::PTS: quotas = reached("Visits"); break;
    }
    return "CASE WHEN " + t + "Suspended = 1 THEN 'SUSPENDED' WHEN " + quotas + " OR " + t +
           "Validity_Start > NOW() OR " + t + "Validity_End < NOW() THEN 'INACTIVE' ELSE 'ACTIVE' END";
}

std::string Campaign_Status_Html(std::string_view status) {
    if (status == "ACTIVE") return "<font color=#216223> active </font>";
    if (status == "INACTIVE") return "<font color=#FF0000> inactive </font>";
    if (status == "SUSPENDED") return "<font color=#8E489E> suspended </font>";
    return {};
}

}  // namespace kivo
