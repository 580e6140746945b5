// The nine forms of the main configuration page, each filled by key from one statement and
// from the configuration file; every value written escaped, no password written at all.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "admin_access.h"
#include "admin_forms.h"
#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/settings.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"
#include "main_config.h"

namespace kivo {

namespace {

// The page's boxes post "1".
const Box_Look One_Box{.Value = "1"};

// One cell of Table_Row: its width goes into the td tag escaped, and its content goes in as given.
struct Width_Cell {
    std::string_view Width;
    Html Content;
};

// A table of one row whose cells each have their width.
void Table_Row(const std::vector<Width_Cell>& cells) {
    // Each cell's opening tag is built here, so Write_Row only lays the cells out. The widths used
    // on the page are "50%" and "33%".
    std::vector<Row_Cell> row;
    for (const auto& [width, content] : cells) row.push_back({"<td width=" + Escaped(width) + ">", content});
    Write_Line("<table width=100%>", 16);
    Write_Row(row, 17, Cell_Lines::Three);
    Write_Line("</table><br>", 16);
}

// A section's anchor serves both as the page's named anchor and as the fragment the form posts to,
// so the answer opens at the section posted. Store_Op travels back as the hidden STORE_OP, which
// kivo02.cgi passes to Store_Main_Config_Section and which Close_Section compares to place the
// message.
struct Section {
    std::string Anchor;
    Html Legend;
    std::string Store_Op;
};

// Opens the fieldset and the form and leaves both open. The section's fields follow, and
// Close_Section must come after them to close the form and then the fieldset.
void Open_Section(const Section& section) {
    Write_Line("<a name=\"" + Escaped(section.Anchor) + "\"></a>", 15);
    Write_Line("<fieldset>", 15);
    Write_Line("<legend> " + section.Legend + " </legend>", 16);
    Write_Line(Form_Open("kivo02.cgi#" + section.Anchor, {.Method_First = true}), 16);
    Write_Admin_Pair_Fields(16);
    // Tells the store half which section the fields belong to; an empty or unknown STORE_OP stores
    // nothing.
    Write_Line(Hidden_Input("STORE_OP", section.Store_Op), 16);
}

// The message is one of the page's own fixed texts.
void Close_Section(const Section& section, const std::string& store_op, const Html& message,
                   bool with_message = true) {
    // The message shows only under the section that was posted, and only when there is one: a
    // failed rule after posting EDIT_SITE_INFO shows in red under Site info alone. with_message
    // set to false keeps it out entirely.
    if (with_message && store_op == section.Store_Op && !message.Empty())
        Write_Line("<p style=\"color:red\"> " + message + " </p><br>", 16);
    Write_Line("<p>", 16);
    // Every section's button posts as STORE with the same caption; the sections are told apart by
    // STORE_OP.
    Write_Line(Submit_Button("STORE", "Store"), 17);
    Write_Line("</p>", 16);
    Write_Line("</form>", 16);
    Write_Line("</fieldset><br>", 15);
}

void Admin_Section(const std::string& store_op, const Html& message) {
    Section section{"admin", "Admin", "EDIT_ADMIN_SETTINGS"};
    Open_Section(section);
    // The stored password is never written, so its box starts empty at each drawing. The username
    // comes from Config_Admin_User, not from the settings.
    Table_Row({{"50%", "Username:<br>" + Text_Input("ADMIN_USERNAME", Config_Admin_User, 32, {.Max_Length = 64})},
               {"50%", "Password:<br>" + Text_Input("ADMIN_PASSWORD", "", 32, {.Max_Length = 64, .Type = "password"})}});
    std::string time_out = Read_Setting(Default_Config, "Admin_Session_Time_Out");
    Write_Line("<p> Session time out: " + Text_Input("ADMIN_SESSION_TIME_OUT", time_out, 8) + " seconds. </p>", 16);
    Close_Section(section, store_op, message);
}

void Administrator_Section(const std::string& store_op, const Html& message) {
    Section section{"administrator", "Administrator info", "EDIT_ADMINISTRATOR_INFO"};
    Open_Section(section);
    // The section's keys are read in one call and then picked out by name, so a new field needs
    // its key added to this list as well.
    Settings values = Read_Settings(Default_Config, {"Administrator_EMail", "Administrator_Name", "Administrator_Title"});
    Write_Line("<table width=100%>", 16);
    Write_Line("<tr>", 17);
    Write_Line("<td width=50%>", 18);
    Write_Line("Name:<br>", 19);
    Write_Line(Select_Open("ADMINISTRATOR_TITLE"), 19);
    // The stored title is handed over as the current choice among the codes MR, MRS, MS and MISS,
    // which are what the page posts.
    Write_Options({{"MR", "Mr."}, {"MRS", "Mrs."}, {"MS", "Ms."}, {"MISS", "Miss"}},
                  Settings_Value(values, "Administrator_Title"), 20, {.Padded = true});
    Write_Line("</select>" + Text_Input("ADMINISTRATOR_NAME", Settings_Value(values, "Administrator_Name"), 24), 19);
    Write_Line("</td>", 18);
    Write_Line("<td width=50%>", 18);
    Write_Line("E-mail:<br>" + Text_Input("ADMINISTRATOR_EMAIL", Settings_Value(values, "Administrator_EMail"), 32),
               19);
    Write_Line("</td>", 18);
    Write_Line("</tr>", 17);
    Write_Line("</table><br>", 16);
    Close_Section(section, store_op, message);
}

void Site_Section(const std::string& store_op, const Html& message) {
    Section section{"site", "Site info", "EDIT_SITE_INFO"};
    Open_Section(section);
    Settings values = Read_Settings(Default_Config, {"Site_Copyright_Notice", "Site_EMail", "Site_Name",
                                                     "Site_Reply_EMail", "Site_URL", "PHP_Temp_Dir", "PHP_Temp_URL"});
    auto value = [&](const char* key) { return Settings_Value(values, key); };
    Table_Row({{"50%", "Site name:<br>" + Text_Input("SITE_NAME", value("Site_Name"), 32)},
               {"50%", "Site URL:<br>" + Text_Input("SITE_URL", value("Site_URL"), 32)}});
    // These two addresses are held in Config_Pages_Url and Config_Docs_Url, not as Default_Config
    // keys. They alone in this section allow 255 characters.
    Table_Row({{"50%", "Kivoforge&trade; pages URL:<br>" + Text_Input("KIVOFORGE_PAGES_URL", Config_Pages_Url, 32, {.Max_Length = 255})},
               {"50%", "Kivoforge&trade; docs URL:<br>" + Text_Input("KIVOFORGE_DOCS_URL", Config_Docs_Url, 32, {.Max_Length = 255})}});
    Table_Row({{"50%", "Site e-mail:<br>" + Text_Input("SITE_EMAIL", value("Site_EMail"), 32)},
               {"50%", "Site reply e-mail:<br>" + Text_Input("SITE_REPLY_EMAIL", value("Site_Reply_EMail"), 32)}});
    Write_Line("<p> Site copyright notice:<br>" +
                   Text_Input("SITE_COPYRIGHT_NOTICE", value("Site_Copyright_Notice"), 64) + " </p><br>",
               16);
    Table_Row({{"50%", "PHP temp dir:<br>" + Text_Input("PHP_TEMP_DIR", value("PHP_Temp_Dir"), 32)},
               {"50%", "PHP temp URL:<br>" + Text_Input("PHP_TEMP_URL", value("PHP_Temp_URL"), 32)}});
    Close_Section(section, store_op, message);
}

void Mailer_Section(const std::string& store_op, const Html& message) {
    Section section{"mailer", "Mailer", "EDIT_MAILER_CONFIG"};
    Open_Section(section);
    Settings values = Read_Settings(Default_Config, {"Max_Mailer_Childs", "Max_Mailer_Running_Time", "Max_Mails_to_Sent",
                                                     "Max_Mails_to_Sent_Interval", "SMTP_Need_Authentication",
                                                     "SMTP_Server", "SMTP_Password", "SMTP_Username"});
    auto value = [&](const char* key) { return Settings_Value(values, key); };
    Write_Line("<table width=100%>", 16);
    Write_Line("<tr>", 17);
    Write_Line("<td width=30%>", 18);
    // Unlike the rows built with Table_Row, this row is written tag by tag, with its third cell
    // holding the interval select.
    Write_Line("Max mailer childs:<br>" + Text_Input("MAX_MAILER_CHILDS", value("Max_Mailer_Childs"), 6), 19);
    Write_Line("</td>", 18);
    Write_Line("<td width=30%>", 18);
    Write_Line("Max running time:<br>" + Text_Input("MAX_MAILER_RUNNING_TIME", value("Max_Mailer_Running_Time"), 6) +
                   " seconds.",
               19);
    Write_Line("</td>", 18);
    Write_Line("<td width=40%>", 18);
    Write_Line("Max sending rate:<br><nobr>" + Text_Input("MAX_SENDING", value("Max_Mails_to_Sent"), 6) + " e-mails ",
               19);
    Write_Line(Select_Open("MAX_SENDING_INTERVAL"), 19);
    // The interval is stored as a code: 0 by minute, 1 by hour, 2 by day. The stored code picks
    // the option shown.
    Write_Options({{"0", "by minute"}, {"1", "by hour"}, {"2", "by day"}}, value("Max_Mails_to_Sent_Interval"), 20,
                  {.Padded = true});
    Write_Line("</select>.</nobr>", 19);
    Write_Line("</td>", 18);
    Write_Line("</tr>", 17);
    Write_Line("</table><br>", 16);
    // A box is ticked only when the stored value is exactly "1", the value One_Box makes it post.
    // Any other stored text shows it unticked.
    Table_Row({{"50%", Check_Box("SMTP_NEED_AUTHENTICATION", value("SMTP_Need_Authentication") == "1", One_Box) + " SMTP needs authentication."},
               {"50%", "SMTP server:<br>" + Text_Input("SMTP_SERVER", value("SMTP_Server"), 32)}});
    // The SMTP password box, like the admin one, starts empty at each drawing.
    Table_Row({{"50%", "SMTP auth username:<br>" + Text_Input("SMTP_USERNAME", value("SMTP_Username"), 32)},
               {"50%", "SMTP auth password:<br>" + Text_Input("SMTP_PASSWORD", "", 32, {.Type = "password"})}});
    Close_Section(section, store_op, message);
}

void Login_Section(const std::string& store_op, const Html& message) {
    Section section{"login", "Login sessions", "EDIT_LOGIN_SESSIONS"};
    Open_Section(section);
    Settings values = Read_Settings(Default_Config, {"Advertiser_Login_With_EMail", "Same_IP_Blocking_Interval",
                                                     "Session_Time_Out", "User_Login_With_EMail"});
    auto value = [&](const char* key) { return Settings_Value(values, key); };
    Table_Row({{"50%", "Session time out:<br>" + Text_Input("SESSION_TIMEOUT", value("Session_Time_Out"), 8) +
                           " seconds."},
               {"50%", "Same I.P. blocking interval<br>" +
                           Text_Input("SAME_IP_BLOCKING_INTERVAL", value("Same_IP_Blocking_Interval"), 8) + " seconds."}});
    Table_Row({{"50%", Check_Box("USER_LOGIN_WITH_EMAIL", value("User_Login_With_EMail") == "1", One_Box) + " User login with e-mail."},
               {"50%", Check_Box("ADVERTISER_LOGIN_WITH_EMAIL", value("Advertiser_Login_With_EMail") == "1", One_Box) + " Advertiser login with e-mail."}});
    Close_Section(section, store_op, message);
}

void Payment_Section(const std::string& store_op, const Html& message) {
    Section section{"payment", "Payment", "EDIT_PAYMENT_OPTIONS"};
    Open_Section(section);
    Settings values = Read_Settings(Default_Config, {"Minimum_Payout", "Payout_ID_Info", "Point_Value"});
    auto value = [&](const char* key) { return Settings_Value(values, key); };
    // Three cells of 33% each; Minimum_Payout and Point_Value show after a fixed "$ ".
    Table_Row({{"33%", "Minimum payout:<br>$ " + Text_Input("MINIMUM_PAYOUT", value("Minimum_Payout"), 8)},
               {"33%", "Payout info:<br>" + Text_Input("PAYOUT_INFO", value("Payout_ID_Info"), 32)},
               {"33%", "Point value:<br>$ " + Text_Input("POINT_VALUE", value("Point_Value"), 8)}});
    Close_Section(section, store_op, message);
}

void Users_Activity_Section(const std::string& store_op, const Html& message) {
    Section section{"users_activity", "Users activity", "EDIT_USERS_ACTIVITY"};
    Open_Section(section);
    Settings values = Read_Settings(Default_Config, {"Delete_Suspended_Users", "Max_Clicking_Interval",
                                                     "Max_Login_Interval", "Max_Reading_Interval",
                                                     "Max_Surfing_Interval"});
    auto value = [&](const char* key) { return Settings_Value(values, key); };
    // Each inactivity limit is a number of days in a four-character box. The stored values are
    // shown as they are, with no check here.
    Table_Row({{"50%", "Max time without login:<br>" + Text_Input("MAX_LOGIN_TIME", value("Max_Login_Interval"), 4) +
                           " days."},
               {"50%", "Max time without clicking:<br>" +
                           Text_Input("MAX_CLICKING_TIME", value("Max_Clicking_Interval"), 4) + " days."}});
    Table_Row({{"50%", "Max time without reading:<br>" +
                           Text_Input("MAX_READING_TIME", value("Max_Reading_Interval"), 4) + " days."},
               {"50%", "Max time without surfing:<br>" +
                           Text_Input("MAX_SURFING_TIME", value("Max_Surfing_Interval"), 4) + " days."}});
    Write_Line("<p> " +
                   Check_Box("DELETE_SUSPENDED_USERS", value("Delete_Suspended_Users") == "1", One_Box) + " Delete inactive (suspended) users automatically. " +
                   " </p>",
               16);
    Close_Section(section, store_op, message);
}

// Labels for the messages with ID 0 to 6, by ID: Message_Labels[n] names message n.
const Html Message_Labels[7] = {"User e-mail verification", "Welcome user", "Welcome advertiser",
                                "User login recovery",      "Advertiser login recovery",
                                "New user notification",    "New advertiser notification"};

void Default_Messages_Section(const std::string& store_op) {
    Section section{"default_messages", "Default mail messages", "EDIT_DEFAULT_MESSAGES"};
    Open_Section(section);
    // Only IDs up to 6 are read, the seven that have labels. Rows are keyed by their ID as text,
    // so the loop below can ask for "0" to "6".
    Read_Or_Refuse(1, "SELECT ID,Subject,Body FROM KIVO_Default_Messages WHERE ID<=6");
    std::map<std::string, std::pair<std::string, std::string>> messages;
    for (long long row = 0; row < Db_Row_Count(1); ++row)
        messages[Db_Field(1, row, 0)] = {Db_Field(1, row, 1), Db_Field(1, row, 2)};
    // A message with no row still gets its subject and body boxes: indexing the map adds an empty
    // pair, so both show empty.
    for (int n = 0; n <= 6; ++n) {
        std::string id = std::to_string(n);
        // The references stay good while the loop adds to the map, since std::map never moves its
        // elements.
        const auto& [subject, body] = messages[id];
        Write_Line("<p> <b>" + Message_Labels[n] + "</b> (Id=" + Escaped(id) + ") </p>", 16);
        Write_Line("Subject:<br>" + Text_Input(Field::Built("MSG_" + id + "_SUBJECT"), subject, 32) + "<br>", 16);
        // The line end after the tag is dropped by the browser, so a body's own first line end stays.
        Write_Line(Text_Area_Open(Field::Built("MSG_" + id + "_BODY"), 10, 64), 16);
        // Written with no indent: anything put before the body would become part of the text
        // inside the box.
        Write_Line(Escaped(body) + "</textarea><br><br>", 0);
    }
    // This section never shows the store message. Its boxes are named MSG_<n>_SUBJECT and
    // MSG_<n>_BODY, with n from 0 to 6.
    Close_Section(section, store_op, {}, false);
}

void Other_Section(const std::string& store_op, const Html& message) {
    Section section{"other", "Other config", "EDIT_OTHER_CONFIG"};
    Open_Section(section);
    Settings values = Read_Settings(Default_Config, {"Free_Referrals_Redistribution", "kivo.cgi_Alias",
                                                     "kivoclick.cgi_Alias", "NavBar_Frame_Size", "Timer_Frame_Size"});
    auto value = [&](const char* key) { return Settings_Value(values, key); };
    // The rate is a percentage, held by the box to two characters as typed.
    Write_Line("<p> Free referrals redistribution rate: " +
                   Text_Input("FREE_REFERRALS_REDISTRIBUTION", value("Free_Referrals_Redistribution"), 2, {.Max_Length = 2}) +
                   " % </p><br>",
               16);
    // The keys keep the script names with their dots, "kivo.cgi_Alias" and "kivoclick.cgi_Alias",
    // while the posted names use underscores.
    Table_Row({{"50%", "kivo.cgi alias:<br>" + Text_Input("KIVO_CGI_ALIAS", value("kivo.cgi_Alias"), 32)},
               {"50%", "kivoclick.cgi alias:<br>" + Text_Input("KIVOCLICK_CGI_ALIAS", value("kivoclick.cgi_Alias"), 32)}});
    // Both frame sizes are percentages in two-character boxes.
    Table_Row({{"50%", "Navigation bar frame size: " + Text_Input("NAVBAR_FRAME_SIZE", value("NavBar_Frame_Size"), 2) +
                           " %."},
               {"50%", "Timer frame size: " + Text_Input("TIMER_FRAME_SIZE", value("Timer_Frame_Size"), 2) + " %."}});
    Close_Section(section, store_op, message);
}

}  // namespace

// Draws the sections in page order. Each one except the default messages gets the posted STORE_OP
// and message and decides for itself whether to show it.
void Draw_Main_Config_Forms(const std::string& store_op, const Html& store_message) {
    Admin_Title_Bar("Main Config", "</table><br>");
    Admin_Section(store_op, store_message);
    Administrator_Section(store_op, store_message);
    Site_Section(store_op, store_message);
    Mailer_Section(store_op, store_message);
    Login_Section(store_op, store_message);
    Payment_Section(store_op, store_message);
    Users_Activity_Section(store_op, store_message);
    Default_Messages_Section(store_op);
    Other_Section(store_op, store_message);
}

}  // namespace kivo
