// kivo05.cgi: the paid-to-read campaigns page. Each campaign is also the mail message of its
// name (marked as a campaign's mail) and three flag columns in each account table; the page
// makes, renames and removes the three together, and touches no other mail message.
#include "campaign_blocks.h"
#include "kivo/database.h"
#include "kivo/settings.h"

using namespace kivo;

namespace {

// Builds the paid-to-read page as a Campaign_Page record and hands it to Run_Campaign_Page, which
// drives the form, statistics, search and list through the blocks set here. Fields pair each table
// column with its request variable, kind, optional enabling box, allowed codes and label, and
// Form_Items lay out the edit form over the same variables. Storing or deleting a campaign row
// also calls Store_Mail_Message or Delete_Mail_Message through Store_Rows and Delete_Rows. Every
// mail query is limited to rows with Is_PTR=1, so an ordinary mail message with the same name is
// left alone. A new mail row takes the site's sender and reply-to addresses from the settings, and
// all its other columns come from the campaign.
bool Insert_Mail_Message(const std::string& name) {
    Settings site = Read_Settings(Default_Config, {"Site_EMail", "Site_Reply_EMail"}, 2);
    return Db_Query(1, "INSERT INTO KIVO_Mail_Messages (Name,Sender,Reply_To,Is_PTR) VALUES (" + Sql_Quote(name) + "," +
                           Sql_Quote(Settings_Value(site, "Site_EMail")) + "," +
                           Sql_Quote(Settings_Value(site, "Site_Reply_EMail")) + ",1)");
}

// The mail message follows the campaign: its name, then its texts, codes and recipients copied
// from the campaign's row as just stored.
bool Store_Mail_Message(const std::string& old_name, const std::string& name, bool added) {
    // A new campaign gets a fresh mail row. An edited one renames its row only when the name
    // changed, so the rename step is skipped when the name stays the same.
    if (added) {
        if (!Insert_Mail_Message(name)) return false;
    } else {
        if (old_name != name && !Db_Query(1, "UPDATE KIVO_Mail_Messages SET Name=" + Sql_Quote(name) + " WHERE Name=" +
                                                 Sql_Quote(old_name) + " AND Is_PTR=1"))
            return false;
        // A campaign whose message went (deleted on the mass-mail page) gets it back.
        if (!Db_Query(2, "SELECT COUNT(*) FROM KIVO_Mail_Messages WHERE Name=" + Sql_Quote(name) + " AND Is_PTR=1") ||
            (Db_Field(2, 0, 0) == "0" && !Insert_Mail_Message(name)))
            return false;
    }
    // The join on Name finds the campaign row, so this runs last, after any insert or rename. With
    // Target_Group NULL, Recipient_Type becomes 2 and Recipient keeps its value. With Target_Group
    // "gold", Recipient_Type becomes 4 and Recipient becomes "gold".
    return Db_Query(1,
                    "UPDATE KIVO_Mail_Messages AS Mail JOIN KIVO_PTR_Campaigns AS PTR ON PTR.Name=Mail.Name SET "
                    "Mail.Subject=PTR.Mail_Subject,Mail.Text_Type=PTR.Mail_Text_Type,Mail.Priority=PTR.Mail_Priority,"
                    "Mail.Destination=PTR.Mail_Destination,Mail.Body=PTR.Mail_Body,"
                    "Mail.Recipient_Type=IF(PTR.Target_Group IS NULL,2,4),"
                    "Mail.Recipient=IF(PTR.Target_Group IS NULL,Mail.Recipient,PTR.Target_Group) "
                    "WHERE Mail.Name=" + Sql_Quote(name) + " AND Mail.Is_PTR=1");
}

// Only the campaign-marked message of that name is removed. A plain mail message sharing the name
// stays.
bool Delete_Mail_Message(const std::string& name) {
    return Db_Query(1, "DELETE FROM KIVO_Mail_Messages WHERE Name=" + Sql_Quote(name) + " AND Is_PTR=1");
}

// The codes "0" and "1" are the same ones the Comission_Type field accepts. Field entries and
// select options must stay in step.
const std::vector<std::pair<std::string, std::string>> Amount_Kinds = {{"0", "cash"}, {"1", "points"}};

Campaign_Page Paid_To_Read() {
    Campaign_Page page;
    page.Code = "PTR";
    page.Program = "kivo05.cgi";
    page.Add_Hint = "Add a new PTR campaign.";
    page.Search_Hint = "Search for PTR campaigns on database.";
    page.Delete_Hint = "Delete this PTR campaign.";
    page.Kind = Paid_To_Read_Campaigns;
    // Campaigns and mail messages share one set of names and columns.
    page.With = {&Mail_Messages};
    // The fourth item names the check box that switches a Quota or Group value on. The code lists
    // are the only values accepted, matching the select options below.
    page.Fields = {
        {"Advertiser", "PTR_ADVERTISER", Field_Kind::Advertiser, "", {}, "Advertiser"},
        {"URL", "PTR_URL", Field_Kind::Web_Address, "", {}, "Target URL"},
        {"Comission", "PTR_COMISSION", Field_Kind::Commission, "", {}, "Comission for reading"},
        {"Comission_Type", "PTR_COMISSION_TYPE", Field_Kind::Code, "", {"0", "1"}, "Comission type"},
        {"Credit_Upline", "CREDIT_UPLINE", Field_Kind::Flag, "", {}, "Credit upline"},
        {"Suspended", "SUSPEND_TEMPORALLY_PTR", Field_Kind::Flag, "", {}, "Suspend"},
        {"Validity_Start", "PTR_VALIDITY_START", Field_Kind::Date_Time, "", {}, "Valid from"},
        {"Validity_End", "PTR_VALIDITY_END", Field_Kind::Date_Time, "", {}, "Valid to"},
        {"Clicks_Until_Expiration", "PTR_READINGS_VALIDITY", Field_Kind::Quota, "ENABLE_AFTER_READINGS_EXPIRATION", {},
         "Expires after mails read"},
        {"Mails_Until_Expiration", "PTR_SENT_MAILS_VALIDITY", Field_Kind::Quota, "ENABLE_AFTER_SENT_MAILS_EXPIRATION",
         {}, "Expires after mails sent"},
        {"Target_Group", "TARGET_GROUP", Field_Kind::Group, "RESTRICT_THIS_CAMPAIGN_TO_ONE_GROUP", {}, "Group"},
        {"Timer", "PTR_TIMER", Field_Kind::Whole, "", {}, "Timer"},
        {"Mail_Subject", "PTR_MAIL_SUBJECT", Field_Kind::Text, "", {}, "Subject"},
        {"Mail_Text_Type", "PTR_MAIL_TEXT_TYPE", Field_Kind::Code, "", {"0", "1"}, "Text type"},
        {"Mail_Priority", "PTR_MAIL_PRIORITY", Field_Kind::Code, "", {"0", "1", "2"}, "Priority"},
        {"Mail_Body", "PTR_MAIL_BODY", Field_Kind::Text, "", {}, "Body text"},
        {"Mail_Destination", "PTR_MAIL_DESTINATION", Field_Kind::Code, "", {"0", "1", "2"}, "Send to"},
        {"Mail_Resending_Interval", "PTR_RESENDING_MAIL_INTERVAL", Field_Kind::Quota, "ENABLE_MAIL_RESENDING", {},
         "Mail resending interval"},
        {"Reclicking_Time_Interval", "RECLICKING_TIME_INTERVAL", Field_Kind::Quota, "ENABLE_RECLICKING", {},
         "Reclicking interval"},
    };
    // The first item is the fieldset the input appears in. The third and fourth items tie the
    // input to its request variable and to the Fields entry, so a renamed variable must change in
    // both lists.
    page.Form_Items = {
        {"Basic identification", Input::Text, "PTR_NAME", "Name", "Name:<br>", "", "size=16 maxlength=32 style=\"width:100px\""},
        {"Basic identification", Input::Text, "PTR_ADVERTISER", "Advertiser", "Advertiser:<br>", "",
         "size=16 maxlength=32 style=\"width:100px\""},
        {"Basic identification", Input::Text, "PTR_URL", "URL", "Target URL:<br>", "", "size=48 style=\"width:240px\""},
        {"Crediting", Input::Text, "PTR_COMISSION", "Comission", "Comission for reading: ", "", "size=6"},
        {"Crediting", Input::Select, "PTR_COMISSION_TYPE", "Comission_Type", "Comission type: ", "", "", Amount_Kinds},
        {"Crediting", Input::Box, "CREDIT_UPLINE", "Credit_Upline", "Credit upline.", "", "", {}, "", true},
        {"Validity", Input::Box, "SUSPEND_TEMPORALLY_PTR", "Suspended", "Suspend temporarily."},
        {"Validity", Input::Text, "PTR_VALIDITY_START", "Validity_Start", "Valid from ", "", "size=19 maxlength=19"},
        {"Validity", Input::Text, "PTR_VALIDITY_END", "Validity_End", " to ", ".", "size=19 maxlength=19"},
        {"Validity", Input::Box_Text, "PTR_READINGS_VALIDITY", "Clicks_Until_Expiration", "Expires after ",
         " mails read.", "size=8 maxlength=8", {}, "ENABLE_AFTER_READINGS_EXPIRATION"},
        {"Validity", Input::Box_Text, "PTR_SENT_MAILS_VALIDITY", "Mails_Until_Expiration", "Expires after ",
         " mails sent.", "size=8 maxlength=8", {}, "ENABLE_AFTER_SENT_MAILS_EXPIRATION"},
        {"Validity", Input::Box_Text, "TARGET_GROUP", "Target_Group",
         "Restrict this campaign to users belonging to group:<br>", "", "size=32", {},
         "RESTRICT_THIS_CAMPAIGN_TO_ONE_GROUP"},
        {"Timer", Input::Text, "PTR_TIMER", "Timer", "Credit user after ", " seconds.", "size=2 maxlength=2"},
        {"Timer", Input::Box_Text, "RECLICKING_TIME_INTERVAL", "Reclicking_Time_Interval", "Enable \"reclicking\" after ",
         " hours.", "size=4 maxlength=4", {}, "ENABLE_RECLICKING"},
        {"Mail ad setup", Input::Text, "PTR_MAIL_SUBJECT", "Mail_Subject", "Subject:<br>", "",
         "size=48 maxlength=255 style=\"width:100px\""},
        {"Mail ad setup", Input::Select, "PTR_MAIL_TEXT_TYPE", "Mail_Text_Type", "Text type: ", "", "",
         {{"0", "plain"}, {"1", "HTML"}}},
        {"Mail ad setup", Input::Select, "PTR_MAIL_PRIORITY", "Mail_Priority", "Priority: ", "", "",
         {{"0", "low"}, {"1", "normal"}, {"2", "high"}}},
        // The body is sent as typed: without the campaign's link in it no reader can be credited.
        {"Mail ad setup", Input::Area, "PTR_MAIL_BODY", "Mail_Body", "Body text:<br>",
         "<br>Put the campaign's Ad URL (shown atop its edit form once stored) in the body: only a member who "
         "follows it is credited.",
         "rows=4 cols=64"},
        {"Mail ad setup", Input::Select, "PTR_MAIL_DESTINATION", "Mail_Destination", "<p> Send to: ", " </p><br>", "",
         {{"0", "user e-mail"}, {"1", "user inbox"}, {"2", "both"}}},
    };
    // These hooks keep the mail message in step whenever the campaign row is stored or deleted.
    page.Store_Rows = Store_Mail_Message;
    page.Delete_Rows = Delete_Mail_Message;
    page.Title = "Paid to Read";
    page.Click_Type = "ptr";
    // Each pair is a label and the statistics value shown after it.
    page.Counters = {{"Clicks: ", "Clicks"}, {"Mails sent: ", "Mails"}, {"Amount to pay: ", "Amount_To_Pay"}};
    page.Stats_Table = "KIVO_PTR_Stats";
    page.Stats_Column = "PTR";
    page.Event = "reading";
    page.Events = "readings";
    page.Form = Campaign_Form;
    page.Statistics = Visit_Statistics;
    page.Search = Campaign_Search;
    page.List = Campaign_List;
    return page;
}

}  // namespace

// The page record is built fresh for each request and run once.
int main() { Run_Campaign_Page(Paid_To_Read()); }
