// Which inbox mails a reader may see: the inbox lists them and the mail viewer shows only them.
#pragma once
#include <string>
#include <vector>

namespace kivo {

// The condition on KIVO_Mail_Inbox that selects the mails of a member (by his stored name and
// the groups whose flag he holds) or of an advertiser (by his stored business name): those to
// him by name, to one of his groups (members only) and to all of his side. An empty name or
// group never matches a mail.
std::string Member_Inbox_Condition(const std::string& member, const std::vector<std::string>& groups);
std::string Advertiser_Inbox_Condition(const std::string& advertiser);

}  // namespace kivo
