/*
 * SQL conditions choosing the inbox messages a reader sees: those sent to his own name with his
 * side's type, to one of a member's groups (type 4), or to his whole side (types 2 and 3).
 */
#include "kivo/public/inbox_recipients.h"

#include "kivo/database.h"
#include "kivo/public/ptc_ads.h"

namespace kivo {

std::string Member_Inbox_Condition(const std::string& member, const std::vector<std::string>& groups) {
    return "((Recipient=" + Sql_Quote(member) + " AND Recipient<>'' AND Recipient_Type=0) OR (Recipient IN " +
           Sql_Name_List(groups) + " AND Recipient<>'' AND Recipient_Type=4) OR Recipient_Type=2)";
}

std::string Advertiser_Inbox_Condition(const std::string& advertiser) {
    return "((Recipient=" + Sql_Quote(advertiser) + " AND Recipient<>'' AND Recipient_Type=1) OR Recipient_Type=3)";
}

}  // namespace kivo
