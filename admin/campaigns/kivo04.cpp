// kivo04.cgi: the paid-to-click campaigns page. Each campaign keeps a flag column
// <name>_Associated in the rotators' table, made, renamed and dropped with it.
#include "campaign_blocks.h"

using namespace kivo;

namespace {

// Values "0" and "1" are exactly the Codes of the Comission_Type field, so any option the list
// posts passes that field's check.
const std::vector<std::pair<std::string, std::string>> Amount_Kinds = {{"0", "cash"}, {"1", "points"}};

// Rotator, Needs_Url and Has_Timer keep their defaults. A store therefore requires PTC_URL, a new
// row starts with Timer 20, and the op names carry the _CAMPAIGN and _CAMPAIGNS suffixes. With
// stays empty, so no other kind's rows are written with a campaign.
Campaign_Page Paid_To_Click() {
    Campaign_Page page;
    // Code prefixes the variables and ops: PTC_NAME, PTC_URL, EDIT_PTC_DETAILS, VIEW_PTC_STATS,
    // DEL_PTC, RESET_PTC_COUNTER.
    page.Code = "PTC";
    page.Program = "kivo04.cgi";
    page.Add_Hint = "Add a new PTC campaign.";
    page.Search_Hint = "Search for PTC campaigns on database.";
    page.Delete_Hint = "Delete this PTC campaign.";
    page.Kind = Paid_To_Click_Campaigns;
    // Posted_Fields parses each entry by its Kind from the posted value of its Variable, so every
    // Variable here must match a form input. The Box of each Quota or Group entry must match the
    // Box of the Box_Text item that shows it. Columns keep the table's spelling, such as
    // "Comission".
    page.Fields = {
        {"Advertiser", "PTC_ADVERTISER", Field_Kind::Advertiser, "", {}, "Advertiser"},
        {"URL", "PTC_URL", Field_Kind::Web_Address, "", {}, "Target URL"},
        {"Comission", "PTC_COMISSION", Field_Kind::Commission, "", {}, "Comission for click"},
        {"Comission_Type", "PTC_COMISSION_TYPE", Field_Kind::Code, "", {"0", "1"}, "Comission type"},
        {"Credit_Upline", "CREDIT_UPLINE", Field_Kind::Flag, "", {}, "Credit upline"},
        {"Aff_Site_Click_Comission", "AFF_SITE_CLICK_COMISSION", Field_Kind::Commission, "", {},
         "Comission for click at affiliate page"},
        {"Aff_Site_Expo_Comission", "AFF_SITE_EXPO_COMISSION", Field_Kind::Commission, "", {},
         "Comission for exposure at affiliate page"},
        {"Suspended", "SUSPEND_TEMPORALLY_PTC", Field_Kind::Flag, "", {}, "Suspend"},
        {"Validity_Start", "PTC_VALIDITY_START", Field_Kind::Date_Time, "", {}, "Valid from"},
        {"Validity_End", "PTC_VALIDITY_END", Field_Kind::Date_Time, "", {}, "Valid to"},
        {"Clicks_Until_Expiration", "PTC_CLICKS_VALIDITY", Field_Kind::Quota, "ENABLE_AFTER_CLICKS_EXPIRATION", {},
         "Expires after clicks"},
        {"Exposures_Until_Expiration", "PTC_EXPOSURES_VALIDITY", Field_Kind::Quota,
         "ENABLE_AFTER_EXPOSURES_EXPIRATION", {}, "Expires after exposures"},
        {"Target_Group", "TARGET_GROUP", Field_Kind::Group, "RESTRICT_THIS_CAMPAIGN_TO_ONE_GROUP", {}, "Group"},
        {"Timer", "PTC_TIMER", Field_Kind::Whole, "", {}, "Timer"},
        {"Reclicking_Time_Interval", "RECLICKING_TIME_INTERVAL", Field_Kind::Quota, "ENABLE_RECLICKING", {},
         "Reclicking interval"},
        {"Banner_Image_URL", "PTC_BANNER_IMAGE_URL", Field_Kind::Ad_Address, "", {}, "Banner image URL"},
        {"Banner_Image_Width", "PTC_BANNER_IMAGE_WIDTH", Field_Kind::Whole_Or_Null, "", {}, "Banner image width"},
        {"Banner_Image_Height", "PTC_BANNER_IMAGE_HEIGHT", Field_Kind::Whole_Or_Null, "", {}, "Banner image height"},
        {"Banner_Alt_Text", "PTC_BANNER_ALT_TEXT", Field_Kind::Text, "", {}, "Banner ALT text"},
        {"HTML_Ad", "PTC_HTML_AD", Field_Kind::Text, "", {}, "HTML Ad"},
        {"PopUp_Image_URL", "PTC_POPUP_IMAGE_URL", Field_Kind::Ad_Address, "", {}, "PopUp image URL"},
        {"PopUp_Width", "PTC_POPUP_WIDTH", Field_Kind::Whole_Or_Null, "", {}, "PopUp image width"},
        {"PopUp_Height", "PTC_POPUP_HEIGHT", Field_Kind::Whole_Or_Null, "", {}, "PopUp image height"},
        {"PopUp_Window_Title", "PTC_POPUP_WINDOW_TITLE", Field_Kind::Text, "", {}, "PopUp window title"},
        {"IFrame_URL", "PTC_IFRAME_URL", Field_Kind::Ad_Address, "", {}, "iFrame URL"},
        {"IFrame_Width", "PTC_IFRAME_WIDTH", Field_Kind::Whole_Or_Null, "", {}, "iFrame width"},
        {"IFrame_Height", "PTC_IFRAME_HEIGHT", Field_Kind::Whole_Or_Null, "", {}, "iFrame height"},
        {"IFrame_Alt", "PTC_IFRAME_ALT", Field_Kind::Text, "", {}, "No iFrame text"},
    };
    // Shared by the width and height boxes of the banner, popup and iframe ads.
    const Html small = "size=6 maxlength=7";
    // A fieldset opens wherever the caption changes from the item before, so items with the same
    // caption must stay together. PTC_NAME has no entry in Fields because Store_Posted_Form reads
    // the name itself; its maxlength of 32 equals Max_Campaign_Name. CREDIT_UPLINE uses
    // Default_On, so its box is ticked unless the column is "0".
    page.Form_Items = {
        {"Basic identification", Input::Text, "PTC_NAME", "Name", "Name:<br>", "", "size=16 maxlength=32 style=\"width:100px\""},
        {"Basic identification", Input::Text, "PTC_ADVERTISER", "Advertiser", "Advertiser:<br>", "",
         "size=16 maxlength=32 style=\"width:100px\""},
        {"Basic identification", Input::Text, "PTC_URL", "URL", "Target URL:<br>", "", "size=48 style=\"width:240px\""},
        {"Crediting", Input::Text, "PTC_COMISSION", "Comission", "Comission for click: ", "", "size=6"},
        {"Crediting", Input::Select, "PTC_COMISSION_TYPE", "Comission_Type", "Comission type: ", "", "", Amount_Kinds},
        {"Crediting", Input::Box, "CREDIT_UPLINE", "Credit_Upline", "Credit upline.", "", "", {}, "", true},
        {"Crediting", Input::Text, "AFF_SITE_CLICK_COMISSION", "Aff_Site_Click_Comission",
         "Comission for click at affiliate page:<br>", "", "size=6 style=\"margin-top:2px\""},
        {"Crediting", Input::Text, "AFF_SITE_EXPO_COMISSION", "Aff_Site_Expo_Comission",
         "Comission for exposure at affiliate page:<br>", "", "size=6 style=\"margin-top:2px\""},
        {"Validity", Input::Box, "SUSPEND_TEMPORALLY_PTC", "Suspended", "Suspend temporarily."},
        {"Validity", Input::Text, "PTC_VALIDITY_START", "Validity_Start", "Valid from ", "", "size=19 maxlength=19"},
        {"Validity", Input::Text, "PTC_VALIDITY_END", "Validity_End", " to ", ".", "size=19 maxlength=19"},
        {"Validity", Input::Box_Text, "PTC_CLICKS_VALIDITY", "Clicks_Until_Expiration", "Expires after ", " clicks.",
         "size=8 maxlength=8", {}, "ENABLE_AFTER_CLICKS_EXPIRATION"},
        {"Validity", Input::Box_Text, "PTC_EXPOSURES_VALIDITY", "Exposures_Until_Expiration", "Expires after ",
         " exposures.", "size=8 maxlength=8", {}, "ENABLE_AFTER_EXPOSURES_EXPIRATION"},
        {"Validity", Input::Box_Text, "TARGET_GROUP", "Target_Group",
         "Restrict this campaign to users belonging to group:<br>", "", "size=32", {},
         "RESTRICT_THIS_CAMPAIGN_TO_ONE_GROUP"},
        {"Timer", Input::Text, "PTC_TIMER", "Timer", "Credit user after ", " seconds.", "size=2 maxlength=2"},
        {"Timer", Input::Box_Text, "RECLICKING_TIME_INTERVAL", "Reclicking_Time_Interval", "Enable \"reclicking\" after ",
         " hours.", "size=4 maxlength=4", {}, "ENABLE_RECLICKING"},
        {"Banner ad setup", Input::Text, "PTC_BANNER_IMAGE_URL", "Banner_Image_URL", "Banner image URL:<br>", "",
         "size=48 maxlength=255 style=\"width:240px\""},
        {"Banner ad setup", Input::Text, "PTC_BANNER_IMAGE_WIDTH", "Banner_Image_Width", "Banner image width:<br>", "", small},
        {"Banner ad setup", Input::Text, "PTC_BANNER_IMAGE_HEIGHT", "Banner_Image_Height", "Banner image height:<br>", "",
         small},
        {"Banner ad setup", Input::Text, "PTC_BANNER_ALT_TEXT", "Banner_Alt_Text", "Banner ALT text:<br>", "",
         "size=64 maxlength=255"},
        // An HTML ad is shown as typed: without the campaign's link in it no click can be credited.
        {"HTML ad setup", Input::Area, "PTC_HTML_AD", "HTML_Ad", "HTML Ad:<br>",
         "<br>Link the ad to the campaign's Ad URL (shown atop its edit form once stored): only a member who "
         "follows it is credited.",
         "rows=8 cols=32"},
        {"PopUp / PopUnder ad setup", Input::Text, "PTC_POPUP_IMAGE_URL", "PopUp_Image_URL", "PopUp image URL:<br>", "",
         "size=48 maxlength=255 style=\"width:240px\""},
        {"PopUp / PopUnder ad setup", Input::Text, "PTC_POPUP_WIDTH", "PopUp_Width", "PopUp image width:<br>", "", small},
        {"PopUp / PopUnder ad setup", Input::Text, "PTC_POPUP_HEIGHT", "PopUp_Height", "PopUp image height:<br>", "", small},
        {"PopUp / PopUnder ad setup", Input::Text, "PTC_POPUP_WINDOW_TITLE", "PopUp_Window_Title",
         "PopUp window title:<br>", "", "size=32 maxlength=255"},
        {"iFrame ad setup", Input::Text, "PTC_IFRAME_URL", "IFrame_URL", "iFrame URL:<br>", "",
         "size=48 maxlength=255 style=\"width:240px\""},
        {"iFrame ad setup", Input::Text, "PTC_IFRAME_WIDTH", "IFrame_Width", "iFrame width:<br>", "", small},
        {"iFrame ad setup", Input::Text, "PTC_IFRAME_HEIGHT", "IFrame_Height", "iFrame height:<br>", "", small},
        {"iFrame ad setup", Input::Area, "PTC_IFRAME_ALT", "IFrame_Alt", "No iFrame text:<br>", "", "rows=2 cols=32"},
    };
    page.Title = "Paid to Click";
    // Gives the click address the type ptc; an empty Click_Type would mean no click address.
    page.Click_Type = "ptc";
    // Three counters make four info cells, so Visit_Statistics gives each cell 25% of the width.
    page.Counters = {{"Clicks: ", "Clicks"}, {"Exposures: ", "Exposures"}, {"Amount to pay: ", "Amount_To_Pay"}};
    // Visits are rows of this table whose PTC column holds the campaign name; Stats_After_Zero
    // keeps its default, so a search also asks Time>0.
    page.Stats_Table = "KIVO_PTC_Stats";
    page.Stats_Column = "PTC";
    // Adds the Redirected_From column to the heads and to the visits query.
    page.Stats_Referrer = true;
    // These texts appear in the headings and build the search flag SEARCH_FOR_CLICKS and the
    // anchor search_for_clicks.
    page.Event = "click";
    page.Events = "clicks";
    // The four blocks are the shared ones; the statistics block reads Counters, Stats_Table and
    // Stats_Column set above.
    page.Form = Campaign_Form;
    page.Statistics = Visit_Statistics;
    page.Search = Campaign_Search;
    page.List = Campaign_List;
    return page;
}

}  // namespace

// Never returns: Run_Campaign_Page ends the process through End_Process.
int main() { Run_Campaign_Page(Paid_To_Click()); }
