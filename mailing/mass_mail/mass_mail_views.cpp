/*
 * Writes the mass-mail admin page and its subpages. Write_Mass_Mail_Frameset sets a zero-height
 * MAILER_FRAME above the visible kivo10.cgi frame. The start links and both mailer forms target
 * that hidden frame, and the run page loaded there calls Show_Run, written by Write_Messages, to
 * update the line under the list and its message's row. Write_Mass_Mail_View writes the sent
 * counters, inbox contacts, message list and mailer forms in that order. The message list reads
 * its rows once and all their progress through Mail_Progress_For_List. The other entry points
 * write the message form, one contact and the confirmation prompts.
 */
#include "mass_mail_views.h"

#include <utility>
#include <vector>

#include "admin_access.h"
#include "admin_forms.h"
#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/settings.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"
#include "list_size.h"
#include "mail_messages.h"
#include "mail_progress.h"

namespace kivo {

namespace {

// The page's own address with the session pair, then the Op when given.
Url Self(std::string_view op = "") {
    // Every link built on Self goes through Admin_Url, so it carries the session pair before any
    // Op is added.
    Url self = Admin_Url("kivo10.cgi");
    if (!op.empty()) self.With_Op(op);
    return self;
}

// Writes one cell per window (minute, hour, day), each the sum of Mails_Sent over the
// KIVO_Mailing_Stats rows in that window. The cell is marked red when the window is the one the
// settings limit and its sum has reached the limit.
void Write_Rate_Counters() {
    Write_Line("<fieldset><legend> Mails sent </legend>", 15);
    Settings limits = Read_Settings(Default_Config, {"Max_Mails_to_Sent", "Max_Mails_to_Sent_Interval"}, 2);
    long long limit = 0;
    // When Max_Mails_to_Sent is not a whole number, limited stays false and no counter is ever
    // marked.
    bool limited = Parse_Whole(Settings_Value(limits, "Max_Mails_to_Sent"), limit);
    std::string interval = Settings_Value(limits, "Max_Mails_to_Sent_Interval");
    Write_Line("<table width=100%><tr>", 16);
    // The third member is the code compared with Max_Mails_to_Sent_Interval. For example, a limit
    // of 100 with interval "1" shows an hour sum of 120 in red, while the minute and day cells
    // stay plain.
    for (const auto& [label, seconds, code] : {std::tuple{Html("In last minute: "), "60", "0"},
                                               std::tuple{Html("In last hour: "), "3600", "1"},
                                               std::tuple{Html("In last 24 hours: "), "86400", "2"}}) {
        // Through the time index: rows since a moment, not a computation on every row.
        Read_Shown_Empty_If_Failed(3, std::string("SELECT SUM(Mails_Sent) FROM KIVO_Mailing_Stats WHERE Time >= NOW() - "
                                                  "INTERVAL ") + seconds + " SECOND");
        // SUM over no rows in the window gives an empty field, which shows as 0 and is never
        // marked because Parse_Whole fails on it.
        std::string sum = Db_Field(3, 0, 0);
        long long value = 0;
        Html shown = sum.empty() ? Html("0") : Escaped(sum);
        if (limited && interval == code && Parse_Whole(sum, value) && value >= limit)
            shown = "<span class=\"redtext\">" + shown + "</span>";
        Write_Line("<td>" + label + shown + "</td>", 17);
    }
    Write_Line("</tr></table>", 16);
    Write_Line("</fieldset><br>", 15);
}

// The opening of a list of the page: its anchor, its fieldset, the table, the size row (posted
// back to the anchor) and the heads. Returns the list's size.
List_Size Open_List(const std::string& anchor, const Html& legend, const std::string& list, const std::vector<Html>& heads) {
    // The anchor is written right before the fieldset. Show_Run finds the message list with the
    // selector 'a[name=messages] + fieldset', so nothing may come between them.
    Write_Line("<a name=\"" + Escaped(anchor) + "\"></a>", 15);
    Write_Line("<fieldset><legend> " + legend + " </legend>", 15);
    Write_Line("<table class=\"data\">", 16);
    // The size row spans one column per head and posts back to the list's own anchor on
    // kivo10.cgi.
    List_Size size = Write_List_Size_Row(list, "kivo10.cgi#" + anchor, "mail messages.", static_cast<int>(heads.size()),
                                         17, Size_Row_Lines::Joined);
    Write_Heads(heads, 17, Cell_Lines::Joined, "<th>");
    return size;
}

void Write_Contacts() {
    List_Size size = Open_List("contacts", "Inbox Contacts", "CONTACTS", {"Time", "Name", "Subject", "Status", "Operations"});
    // The list is ordered and limited by the size row's choice, with Time as the column it orders
    // by.
    Read_Or_Refuse(1, "SELECT Time,Sender,Subject,Msg_Read,ID FROM KIVO_Contact" + List_Order_And_Limit(size, "Time"));
    if (Db_Row_Count(1) < 1)
        Write_Empty_Row("There is no inbox contact.", 5, 17, {.Open = "<td colspan=5>", .Lines = Cell_Lines::Joined});
    // When the table is empty only the colspan row is written, since the loop runs zero times.
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        // ID, the fifth selected column, keys both the view and the delete links.
        std::string id = Db_Field(1, row, 4);
        // A Msg_Read of "1" shows "read"; any other value leaves the cell blank.
        Write_Line("<tr><td>" + Escaped(Db_Field(1, row, 0)) + "</td><td>" + Escaped(Db_Field(1, row, 1)) +
                       "</td><td>" + Escaped(Db_Field(1, row, 2)) + "</td><td>" +
                       (Db_Field(1, row, 3) == "1" ? Html("<font color=green>read</font>") : Html("&nbsp;")) +
                       "</td><td>" +
                       Picture_Link(Self("VIEW_CONTACT").With("ID", id), "view.jpg", "View contact message.") + " " +
                       Picture_Link(Self("DELETE_CONTACT").With("ID", id), "del.jpg", "Delete this contact message.") +
                       "</td></tr>",
                   17);
    }
    Write_Line("</table>", 16);
    Write_Line("</fieldset><br>", 15);
}

// The codes match the numbered RECIPIENT_TYPE choices of Write_Message_Form, from "0" user to "4"
// group. Any other code shows a blank cell.
Html Recipient_Text(const std::string& kind, const std::string& recipient) {
    if (kind == "0") return "user: " + Escaped(recipient);
    if (kind == "1") return "advertiser: " + Escaped(recipient);
    if (kind == "2") return "all users";
    if (kind == "3") return "all advertisers";
    if (kind == "4") return "group: " + Escaped(recipient);
    return "&nbsp;";
}

void Write_Messages() {
    List_Size size = Open_List("messages", "Messages at database", "MAILS",
                               {"#", "Name", "Recipient", "Priority", "Destination", "Mails sent", "Status", "Operations"});
    // The list's order and size as received, carried by the pause and refresh links.
    auto with_list_size = [](Url address) {
        // The order and size the page received are passed on, through Cut, and the link jumps back
        // to the messages anchor.
        address.With("MAILS_ORDER_TO_SHOW", Cut(Cgi_Var("MAILS_ORDER_TO_SHOW")))
            .With("MAILS_TO_SHOW", Cut(Cgi_Var("MAILS_TO_SHOW")))
            .At("messages");
        return address;
    };
    // A message asked to pause shows paused at once, though its run ends the mail it is sending.
    Read_Or_Refuse(1, "SELECT Number,Name,Recipient_Type,Recipient,Priority,Destination,Is_PTR,"
                      "Run_Token IS NOT NULL AND Run_Claimed >= NOW() - INTERVAL 15 MINUTE AND Kill_Stat=0 "
                      "FROM KIVO_Mail_Messages" +
                          List_Order_And_Limit(size, "Number"));
    // An empty list writes only its colspan row, and the vector and loops below stay empty.
    if (Db_Row_Count(1) < 1)
        Write_Empty_Row("There is no message yet.", 8, 17, {.Open = "<td colspan=8>", .Lines = Cell_Lines::Joined});
    std::vector<Mail_List_Row> messages;
    // The eighth column is the held test: a token claimed within the last 15 minutes and no pause
    // asked. A run whose claim is older than 15 minutes counts as not held and shows idle or
    // paused.
    for (long long row = 0; row < Db_Row_Count(1); ++row)
        messages.push_back({.Name = Db_Field(1, row, 1), .Recipient_Type = Db_Field(1, row, 2),
                            .Recipient = Db_Field(1, row, 3), .Destination = Db_Field(1, row, 5),
                            .Held = Db_Field(1, row, 7) == "1"});
    // This reads each account table once for all listed rows and fills every row's Progress and
    // Status.
    Mail_Progress_For_List(messages);
    Html pics = Escaped(Config_Pages_Url) + "/pics/";
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        // The messages were pushed in result order, so the vector index matches the result row.
        const Mail_List_Row& message = messages[static_cast<std::size_t>(row)];
        std::string priority = Db_Field(1, row, 4);
        // Priority "0" shows the low picture and "2" the high one. "1" (normal) and anything else
        // leave the cell blank.
        Html priority_cell = priority == "0"   ? "<img src=\"" + pics + "low.jpg\" alt=\"low\">"
                             : priority == "2" ? "<img src=\"" + pics + "high.jpg\" alt=\"high\">"
                                               : Html("&nbsp;");
        Html destination = message.Destination == "0"   ? Html("e-mail")
                           : message.Destination == "1" ? Html("inbox")
                           : message.Destination == "2" ? Html("e-mail/inbox")
                                                        : Html("&nbsp;");
        // A held message offers a pause that posts STOP_MAILER back to this page with the list's
        // order and size. Any other message offers a start that opens kivomailer.cgi with Op 0 and
        // the row's Is_PTR in the hidden frame.
        Html run_link =
            message.Held
                ? Picture_Link(with_list_size(Self().With("STOP_MAILER", "YES").With("MAIL", message.Name)), "pause.jpg",
                               "Pause mailer.")
                : Picture_Link(Admin_Url("kivomailer.cgi").With_Op("0").With("MAIL", message.Name).With("IS_PTR",
                                                                                                        Db_Field(1, row, 6)),
                               "start.jpg", "Send messages now.", {.Target = "MAILER_FRAME"});
        Html operations = run_link + " " +
                          Picture_Link(Self("EDIT_MAIL_DETAILS").With("MAIL", message.Name), "edit.jpg",
                                       "Edit / view message details.") +
                          " " + Picture_Link(Self("DELETE_MAIL").With("MAIL", message.Name), "del.jpg",
                                             "Delete this mail message.");
        // The order of the cells is what Show_Run relies on: the name is the second cell, and
        // Mails sent and Status are the sixth and seventh of an eight-cell row.
        Write_Line("<tr><td>" + Escaped(Db_Field(1, row, 0)) + "</td><td>" + Escaped(message.Name) + "</td><td>" +
                       Recipient_Text(message.Recipient_Type, message.Recipient) + "</td><td>" + priority_cell +
                       "</td><td>" + destination + "</td><td>" + message.Progress + "</td><td>" + message.Status +
                       "</td><td>" + operations + "</td></tr>",
                   17);
    }
    Write_Line("</table>", 16);
    // The run is the hidden frame's request: the browser ends it with the page.
    Write_Line("<p>A run sends while this page stays open, and its count shows in the list as it goes. Leaving or "
               "closing the page ends the run after its current mail, and its message shows paused: start it again "
               "from the list to send the rest, to no account twice. Refresh reloads the list only.</p>",
               16);
    // Show_Run fills this empty paragraph with the run's latest line.
    Write_Line("<p id=\"MAILER_LINE\"></p>", 16);
    // Called by the run in the hidden frame with each of its lines (markup), and its message's
    // progress and status when it has them: the line above, and the Mails sent and Status cells
    // (the sixth and seventh) of the message's row.
    Write_Line("<script>function Show_Run(name,line,progress,status){"
               "var said=document.getElementById('MAILER_LINE');"
               "if(said){said.textContent='Mailer run of '+name+': ';said.insertAdjacentHTML('beforeend',line)}"
               "var list=document.querySelector('a[name=messages] + fieldset');if(!list)return;"
               "var rows=list.getElementsByTagName('tr');"
               "for(var i=0;i<rows.length;i++){var cells=rows[i].cells;"
               "if(cells.length==8&&cells[1].tagName=='TD'&&cells[1].textContent==name){"
               "if(progress)cells[5].innerHTML=progress;if(status)cells[6].innerHTML=status}}}</script>",
               16);
    Write_Line("<table bgcolor=\"#FFDABB\" width=100%><tr>", 16);
    // The compose link opens the message form for a new message.
    Write_Line("<td>" + Hint_Link(Self("ADD_A_MAIL"), "Compose a mail message.", "Create a message") + "</td>", 17);
    // A link to the page's own address and anchor only scrolls: clicked again, it reloads the page.
    Write_Line("<td>" +
                   Hint_Link(with_list_size(Self()), "Refresh mailing info.", "Refresh",
                             {.On_Click = "if(location.href==this.href){location.reload();return false}"}) +
                   "</td>",
               17);
    // This address is plain, so With_Pair adds the session pair that Self gets from Admin_Url.
    Write_Line("<td>" +
                   Hint_Link(Url("kivo10.cgi").With_Op("RESET_MAILS_COUNTER").With_Pair(),
                             "Reset the counter of messages.", "Reset counter") +
                   "</td>",
               17);
    Write_Line("</tr></table>", 16);
    Write_Line("</fieldset><br>", 15);
}

// Both forms post to kivomailer.cgi in the hidden frame with the session fields. Op 1 sends a
// count of mails from a named message, and Op 2 sends one mail from the fields typed here.
void Write_Mailer_Forms() {
    Write_Line("<fieldset><legend> Send a fixed number of mails </legend>", 15);
    Write_Line(Form_Open("kivomailer.cgi", {.Name = "fixed_mailer", .Target = "\"MAILER_FRAME\""}), 16);
    Write_Admin_Pair_Fields(17);
    Write_Line(Hidden_Input("Op", "1"), 17);
    Write_Line("Send " + Text_Input("NUMBER_OF_MAILS", std::nullopt, 5) + " mails from the message named " +
                   Text_Input("MAIL", std::nullopt, 16, {.Max_Length = 16}) + ".",
               17);
    // The reset runs after the submit has started, which clears the fields on this page. The alert
    // only says the mailer started, not how it ended.
    Write_Line(Script_Button("SEND", "Send",
                             "document.fixed_mailer.submit();document.fixed_mailer.reset();alert('Mailer started.')"),
               17);
    Write_Line("</form>", 16);
    Write_Line("</fieldset><br>", 15);

    Write_Line("<fieldset><legend> Send a mail now </legend>", 15);
    Write_Line(Form_Open("kivomailer.cgi", {.Name = "fast_mail", .Target = "\"MAILER_FRAME\""}), 16);
    Write_Admin_Pair_Fields(17);
    Write_Line(Hidden_Input("Op", "2"), 17);
    Write_Line("<table>", 17);
    struct Labelled {
        Html Label;
        Field Name;
    };
    // Each pair is a row label and the field name posted to the mailer.
    const Labelled fields[] = {{"From:", "FROM"}, {"Reply to:", "REPLY_TO"}, {"To:", "TO"},
                               {"Cc:", "CC"},     {"Bcc:", "BCC"},           {"Subject:", "SUBJECT"}};
    for (const auto& [label, field] : fields)
        Write_Line("<tr><td>" + label + "</td><td>" + Text_Input(field, std::nullopt, 32) + "</td></tr>", 18);
    // These selects post words (PLAIN, HTML, LOW, NORMAL, HIGH), unlike the numbered codes of the
    // message form.
    Write_Line("<tr><td>Text-type:</td><td>" + Select("TEXT_TYPE", {{"PLAIN", "plain"}, {"HTML", "HTML"}}, "") +
                   "</td></tr>",
               18);
    Write_Line("<tr><td>Priority:</td><td>" +
                   Select("PRIORITY", {{"LOW", "low"}, {"NORMAL", "normal"}, {"HIGH", "high"}}, "NORMAL") + "</td></tr>",
               18);
    Write_Line("<tr><td>Body:</td><td>" + Text_Area("BODY", "", 8, 64) + "</td></tr>", 18);
    Write_Line("</table>", 17);
    Write_Line(Script_Button("SEND_NOW", "Send now!",
                             "document.fast_mail.submit();document.fast_mail.reset();alert('e-Mail is being sent.')"),
               17);
    Write_Line("</form>", 16);
    Write_Line("</fieldset>", 15);

    // The page stands in a frame: the menu replaces the whole frameset.
    Admin_Back_Form("\"_parent\"");
}

// The choices of a list whose options post their places ("0", "1", ...), as the message's
// columns store them.
std::vector<List_Choice> Numbered(const std::vector<std::string>& captions) {
    // For example, {"low","normal","high"} gives values "0", "1", "2", the range that Code accepts
    // for Priority when the message is stored.
    std::vector<List_Choice> choices;
    for (std::size_t i = 0; i < captions.size(); ++i) choices.push_back({std::to_string(i), captions[i]});
    return choices;
}

}  // namespace

void Write_Mass_Mail_Frameset() {
    Write_Line("<!-- Page Generated by Kivoforge -->", 0);
    Write_Line("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">", 0);
    Write_Line("<html>", 0);
    Write_Line("<head><title> Kivoforge </title></head>", 1);
    Write_Line("<frameset rows=\"0%,100%\" frameborder=0>", 1);
    // The hidden frame starts on a blank page until a run or form loads it.
    Write_Line("<frame name=\"MAILER_FRAME\" src=\"" + Escaped(Config_Pages_Url) +
                   "/blank.html\" noresize frameborder=0 marginheight=0>",
               2);
    Write_Line("<frame name=\"KIVO10_FRAME\" src=\"" + Escaped(Self().Address()) + "\" noresize frameborder=0 marginheight=0>",
               2);
    Write_Line("</frameset>", 1);
    Write_Line("</html>", 0);
}

// A refusal from the request, escaped, stands in red above every section.
void Write_Mass_Mail_View(std::string_view refusal) {
    Admin_Title_Bar("Mass Mailer", "</table><br>");
    if (!refusal.empty()) Write_Line("<p class=\"redtext\">" + Escaped(refusal) + "</p>", 15);
    Write_Rate_Counters();
    Write_Contacts();
    Write_Messages();
    Write_Mailer_Forms();
}

void Write_Message_Form(bool edit, const std::string& name) {
    // The eleven values follow the SELECT's column order: 0 Number, 1 Name, 2 Subject, 3 Sender, 4
    // Reply_To, 5 Recipient_Type, 6 Recipient, 7 Text_Type, 8 Priority, 9 Destination, 10 Body.
    std::vector<std::string> values(11);
    if (edit) {
        Read_Or_Refuse(1, "SELECT Number,Name,Subject,Sender,Reply_To,Recipient_Type,Recipient,Text_Type,Priority,"
                          "Destination,Body FROM KIVO_Mail_Messages WHERE Name=" + Sql_Quote(name));
        // Only the first result row is read, the one matched by Name.
        for (int i = 0; i < 11; ++i) values[i] = Db_Field(1, 0, i);
    } else {
        Settings addresses = Read_Settings(Default_Config, {"Site_EMail", "Site_Reply_EMail"});
        values[3] = Settings_Value(addresses, "Site_EMail");
        values[4] = Settings_Value(addresses, "Site_Reply_EMail");
        // A new message defaults to user recipient, plain text, low priority and e-mail
        // destination, all code "0". Its sender and reply addresses come from the site settings.
        values[5] = values[7] = values[8] = values[9] = "0";
    }
    Write_Line(Form_Open("kivo10.cgi"), 15);
    Write_Line(edit ? Html("<h3> Edit Message Details: </h3>") : Html("<h3> Add a E-Mail Message: </h3>"), 16);
    Write_Line("<fieldset><legend> Message config </legend>", 16);
    Write_Line("<table>", 17);
    // Every text row puts its value last among the input's attributes, whatever look the caller
    // passes.
    auto text = [&](const Html& label, const Field& field, int size, const std::string& value, Input_Look look = {}) {
        look.Value_At = Value_Place::Last;
        Write_Line("<tr><td>" + label + "</td><td>" + Text_Input(field, value, size, look) + "</td></tr>", 18);
    };
    // Number appears only when editing, and readonly.
    if (edit) text("Number:", "NUMBER", 16, values[0], {.Tail = " readonly"});
    text("Name:", "NAME", 16, values[1]);
    text("From:", "FROM", 32, values[3]);
    text("Reply-To:", "REPLY_TO", 32, values[4]);
    Write_Line("<tr><td>Recipient(s):</td><td>" +
                   Select("RECIPIENT_TYPE", Numbered({"user", "advertiser", "all users", "all advertisers", "group"}),
                          values[5]) +
                   " " + Text_Input("RECIPIENT", values[6], 32, {.Max_Length = 128, .Value_At = Value_Place::Last}) +
                   "</td></tr>",
               18);
    text("Subject:", "SUBJECT", 32, values[2], {.Max_Length = 255});
    Write_Line("<tr><td>Text type:</td><td>" + Select("TEXT_TYPE", Numbered({"plain", "HTML"}), values[7]) + "</td></tr>", 18);
    Write_Line("<tr><td>Priority:</td><td>" + Select("PRIORITY", Numbered({"low", "normal", "high"}), values[8]) + "</td></tr>", 18);
    Write_Line("<tr><td>Body:</td><td>" + Text_Area("BODY", values[10], 8, 64) + "</td></tr>", 18);
    Write_Line("<tr><td>Send message to:</td><td>" + Select("DESTINATION", Numbered({"e-mail", "inbox", "both"}), values[9]) +
                   "</td></tr>",
               18);
    Write_Line("</table>", 17);
    Write_Line("</fieldset>", 16);
    // When editing, the hidden MAIL field carries the name the form was opened with.
    Write_Details_Form_End({"STORE_NEW_MAIL_IN_DB", "ADD_A_MAIL", "ADD_MAIL", "STORE_MAIL_DETAILS"},
                           edit ? std::optional<Hidden_Field>({"MAIL", name}) : std::nullopt);
    Write_Back_Form("kivo10.cgi");
}

void Write_Contact(const std::string& id) {
    long long key = 0;
    // An ID that is not a whole number reads and marks nothing, and the page shows empty fields.
    bool valid = Parse_Whole(id, key);
    std::vector<std::string> values(5);
    if (valid) {
        // The query uses the parsed number, not the raw request text.
        Read_Or_Refuse(1, "SELECT Time,Sender,E_Mail,Subject,Message FROM KIVO_Contact WHERE ID=" + std::to_string(key));
        for (int i = 0; i < 5; ++i) values[i] = Db_Field(1, 0, i);
        // The message is shown: a mark that cannot be written leaves it listed as unread, nothing more.
        (void)Db_Query(1, "UPDATE KIVO_Contact SET Msg_Read=1 WHERE ID=" + std::to_string(key));
    }
    Write_Line("<h3> View Inbox Contact: </h3>", 15);
    Write_Line("<fieldset><legend> Message </legend>", 15);
    Write_Line("<table>", 16);
    Write_Line("<tr><td><b>Time:</b> " + Escaped(values[0]) + "</td><td><b>Sender:</b> " + Escaped(values[1]) +
                   "</td></tr>",
               17);
    Write_Line("<tr><td><b>e-Mail:</b> " + Escaped(values[2]) + "</td><td><b>Subject: </b>" + Escaped(values[3]) +
                   "</td></tr>",
               17);
    Write_Line("<tr><td colspan=2><b>Message:</b><br><div style=\"border:1px solid #CBCBCB;padding:4px;margin:4px\">" +
                   Escaped(values[4]) + "</div></td></tr>",
               17);
    Write_Line("</table>", 16);
    Write_Line("</fieldset>", 15);
    Write_Back_Form("kivo10.cgi");
}

// Each prompt's heading is chosen by which.
void Write_Mass_Mail_Confirmation(const std::string& which, const std::string& value) {
    if (which == "RESET_MAILS_COUNTER") Write_Line("<h4> Are you sure you want to reset the counter? </h4>", 15);
    if (which == "DELETE_MAIL")
        Write_Line("<h4> Are you sure you want to delete the mail message <em>" + Escaped(value) + "</em>? </h4>", 15);
    if (which == "DELETE_CONTACT") Write_Line("<h4> Are you sure you want to delete this inbox contact? </h4>", 15);
    // The page's own button texts: " Yes ", and a " Cancel " named BACK.
    const Confirmation_Look look = {.Yes_Label = " Yes ", .Cancel_Button = "BACK", .Cancel_Label = " Cancel "};
    // Any which other than the counter reset or the message deletion writes the contact deletion
    // forms, with value as the ID.
    if (which == "RESET_MAILS_COUNTER")
        Write_Confirmation_Forms("kivo10.cgi", {{"RESET_MAILS_COUNTER", "YES"}}, "RESET", "kivo10.cgi", {}, look);
    else if (which == "DELETE_MAIL")
        Write_Confirmation_Forms("kivo10.cgi", {{"DELETE_MAIL_FROM_DB", "YES"}, {"MAIL", value}}, "DELETE", "kivo10.cgi",
                                 {}, look);
    else
        Write_Confirmation_Forms("kivo10.cgi", {{"DELETE_CONTACT_FROM_DB", "YES"}, {"ID", value}}, "DELETE",
                                 "kivo10.cgi", {}, look);
}

}  // namespace kivo
