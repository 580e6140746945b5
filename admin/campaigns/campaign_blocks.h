// The blocks that the paid-to-click, paid-to-read and paid-to-surf pages share: the add/edit
// form, the list, the statistics of one campaign and the campaign search, each driven by the
// kind's description.
#pragma once
#include "campaign_page.h"

namespace kivo {

void Campaign_Form(const Campaign_Page& page, bool add);
void Campaign_List(const Campaign_Page& page);
void Visit_Statistics(const Campaign_Page& page);
void Campaign_Search(const Campaign_Page& page);

// The three operation links of one campaign or rotator.
Html Operations_Cell(const Campaign_Page& page, const std::string& name, const std::string& status);
// A row of a campaign or rotator list at level 16: the shown columns escaped, then the status
// word and the operations of the one named.
void Write_List_Row(const Campaign_Page& page, const std::vector<std::string>& shown, const std::string& name,
                    const std::string& status);

}  // namespace kivo
