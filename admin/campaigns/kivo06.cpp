// kivo06.cgi: the paid-to-surf campaigns page: the surfed sites with their surf type, quota,
// target group, timer and revisit interval.
#include "campaign_blocks.h"

using namespace kivo;

namespace {

// Builds the paid-to-surf page as a Campaign_Page record and passes it to Run_Campaign_Page, which
// does all request handling through the shared Campaign_Form, Visit_Statistics, Campaign_Search
// and Campaign_List blocks. Fields list the stored columns with their request variables, kinds,
// enabling boxes and allowed codes. Form_Items place the same variables in the edit form. Unlike
// the paid-to-read page, no Store_Rows or Delete_Rows hook is set, so storing a campaign touches
// only its own table.
Campaign_Page Paid_To_Surf() {
    Campaign_Page page;
    page.Code = "PTS";
    page.Program = "kivo06.cgi";
    page.Add_Hint = "Add a new PTS campaign.";
    page.Search_Hint = "Search for PTS campaigns on database.";
    page.Delete_Hint = "Delete this PTS campaign.";
    // Campaigns are stored only in this table, with no linked rows elsewhere.
    page.Kind = {"KIVO_PTS_Campaigns"};
    // Type accepts exactly the three strings "Auto", "Manual" and "Auto/Manual", which are also
    // the select values below.
    page.Fields = {
        {"Advertiser", "PTS_ADVERTISER", Field_Kind::Advertiser, "", {}, "Advertiser"},
        {"URL", "PTS_URL", Field_Kind::Web_Address, "", {}, "Target URL"},
        {"Comission", "PTS_COMISSION", Field_Kind::Commission, "", {}, "Comission for visiting"},
        {"Comission_Type", "PTS_COMISSION_TYPE", Field_Kind::Code, "", {"0", "1"}, "Comission type"},
        {"Credit_Upline", "CREDIT_UPLINE", Field_Kind::Flag, "", {}, "Credit upline"},
        {"Type", "PTS_TYPE", Field_Kind::Code, "", {"Auto", "Manual", "Auto/Manual"}, "Type"},
        {"Suspended", "SUSPEND_TEMPORALLY_PTS", Field_Kind::Flag, "", {}, "Suspend"},
        {"Validity_Start", "PTS_VALIDITY_START", Field_Kind::Date_Time, "", {}, "Valid from"},
        {"Validity_End", "PTS_VALIDITY_END", Field_Kind::Date_Time, "", {}, "Valid to"},
        {"Visits_Until_Expiration", "PTS_VISITS_VALIDITY", Field_Kind::Quota, "ENABLE_AFTER_VISITS_EXPIRATION", {},
         "Expires after visits"},
        {"Target_Group", "TARGET_GROUP", Field_Kind::Group, "RESTRICT_THIS_CAMPAIGN_TO_ONE_GROUP", {}, "Group"},
        {"Timer", "PTS_TIMER", Field_Kind::Whole, "", {}, "Timer"},
        {"Revisiting_Time_Interval", "REVISITING_TIME_INTERVAL", Field_Kind::Quota, "ENABLE_REVISITING", {},
         "Revisiting interval"},
    };
    // Variable names here must match the second item of the Fields entries. The revisiting
    // interval is entered in minutes, while the timer is in seconds.
    page.Form_Items = {
        {"Basic identification", Input::Text, "PTS_NAME", "Name", "Name:<br>", "", "size=16 maxlength=32 style=\"width:100px\""},
        {"Basic identification", Input::Text, "PTS_ADVERTISER", "Advertiser", "Advertiser:<br>", "",
         "size=16 maxlength=32 style=\"width:100px\""},
        {"Basic identification", Input::Text, "PTS_URL", "URL", "Target URL:<br>", "", "size=48 style=\"width:240px\""},
        {"Crediting", Input::Text, "PTS_COMISSION", "Comission", "Comission for visiting: ", "", "size=6"},
        {"Crediting", Input::Select, "PTS_COMISSION_TYPE", "Comission_Type", "Comission type:<br>", "", "",
         {{"0", "cash"}, {"1", "points"}}},
        {"Crediting", Input::Box, "CREDIT_UPLINE", "Credit_Upline", "Credit upline.", "", "", {}, "", true},
        {"Crediting", Input::Select, "PTS_TYPE", "Type", "Type: ", "", "",
         {{"Auto", "Auto"}, {"Manual", "Manual"}, {"Auto/Manual", "Auto/Manual"}}},
        {"Validity", Input::Box, "SUSPEND_TEMPORALLY_PTS", "Suspended", "Suspend temporarily."},
        {"Validity", Input::Text, "PTS_VALIDITY_START", "Validity_Start", "Valid from ", "", "size=19 maxlength=19"},
        {"Validity", Input::Text, "PTS_VALIDITY_END", "Validity_End", " to ", ".", "size=19 maxlength=19"},
        {"Validity", Input::Box_Text, "PTS_VISITS_VALIDITY", "Visits_Until_Expiration", "Expires after ", " visits.",
         "size=8 maxlength=8", {}, "ENABLE_AFTER_VISITS_EXPIRATION"},
        {"Validity", Input::Box_Text, "TARGET_GROUP", "Target_Group",
         "Restrict this campaign to users belonging to group:<br>", "", "size=32", {},
         "RESTRICT_THIS_CAMPAIGN_TO_ONE_GROUP"},
        {"Timer", Input::Text, "PTS_TIMER", "Timer", "Credit user after ", " seconds.", "size=2 maxlength=2"},
        {"Timer", Input::Box_Text, "REVISITING_TIME_INTERVAL", "Revisiting_Time_Interval", "Enable \"revisiting\" after ",
         " minutes.", "size=4 maxlength=4", {}, "ENABLE_REVISITING"},
    };
    page.Title = "Paid to Surf";
    // The campaign's surf type is shown in the list as well.
    page.Show_Type = true;
    page.Counters = {{"Visits: ", "Visits"}, {"Amount to pay: ", "Amount_To_Pay"}};
    page.Stats_Table = "KIVO_PTS_Stats";
    page.Stats_Column = "PTS";
    // Statistics are not shown after a zero, unlike the default that the other campaign pages
    // keep.
    page.Stats_After_Zero = false;
    page.Event = "visit";
    page.Events = "visits";
    page.Form = Campaign_Form;
    page.Statistics = Visit_Statistics;
    page.Search = Campaign_Search;
    page.List = Campaign_List;
    return page;
}

}  // namespace

// One page record per request, run once.
int main() { Run_Campaign_Page(Paid_To_Surf()); }
