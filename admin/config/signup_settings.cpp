// The sign-up settings: activation and limits, bonuses, the e-mail check and the same-address
// interval, and the mails after a sign-up; one key of KIVO_Signup_Config per statement.
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/remembered.h"
#include "kivo/request.h"
#include "kivo/settings.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"
#include "setting_rules.h"
#include "signup_options.h"

namespace kivo {

namespace {

// The value is pasted unquoted, so callers pass only "NULL", digits read by Read_Whole, or a fixed
// code; the key is quoted. The update runs on slot 1.
void Store_Key(std::string_view key, const std::string& value) {
    Change_Or_Refuse(1, "UPDATE KIVO_Signup_Config SET Val=" + value + " WHERE Opt=" + Sql_Quote(key));
    // The page is drawn again from the settings as stored now.
    Forget_Remembered();
}

// A setting switched on by its box: the number its test read, or NULL when the box is off.
// Returns false when the box is on and the text is no whole number of at least 1.
bool Switched_Number(const std::string& box, const std::string& field, std::string& value) {
    // Starts as NULL so that an unticked box clears the stored setting; the draw functions tick
    // that box again only when the stored value is non-empty.
    value = "NULL";
    if (!Ticked(Field::Built(box))) return true;
    // Leading blanks are skipped and the number must lie from 1 to INT_MAX: " 25" gives "25",
    // while "0" or "abc" gives false and value stays "NULL".
    std::optional<long long> number = Read_Whole(Skip_Leading_Blanks(Cgi_Var(field)), 1, INT_MAX);
    if (!number) return false;
    value = std::to_string(*number);
    return true;
}

// A select's value when it is one of its codes; otherwise the stored value stays.
bool Code_Of(const std::string& field, std::initializer_list<const char*> codes, std::string& value) {
    // The match is exact, so " 1" is no code; on no match value is left untouched and the caller
    // stores nothing.
    std::string posted = Cgi_Var(field);
    for (const char* code : codes)
        if (posted == code) return value = posted, true;
    return false;
}

// Every key that Stored reads for drawing; a key missing here would not reach the draw functions.
const std::initializer_list<std::string_view> Signup_Keys = {
    "Suspend_Members_Signup",    "Suspend_Advertisers_Signup",      "Max_Members_Signup",
    "Max_Advertisers_Signup",    "Members_Signup_Bonus",            "Members_Signup_Bonus_Type",
    "Advertisers_Signup_Bonus",  "Verify_Member_EMail",             "Same_IP_Blocking_Interval",
    "Send_Welcome_Mail_To_Member", "Send_Welcome_Mail_To_Advertiser", "Inform_About_New_Member",
    "Inform_About_New_Advertiser"};

// Read again for each section drawn, so a section drawn after a store in the same request shows
// the new values.
Settings Stored() { return Read_Settings(Signup_Config, Signup_Keys); }

void Open_Table(const Html& tag) { Write_Line(tag, 17); }

// A check box of the page, then a blank.
Html Box(const Field& name, bool checked) { return Check_Box(name, checked, Settings_Box) + " "; }

}  // namespace

// Both numbers are tested before anything is stored: with "abc" as the member limit and a valid
// advertiser limit, neither limit nor either suspend box is written. A message already set earlier
// in the request stops the storing too.
void Store_Signup_Activation_Settings() {
    std::string members, advertisers;
    if (!Switched_Number("LIMIT_MEMBERS_NUMBER", "MAX_MEMBERS_NUMBER", members)) Action_Message = Invalid_Value;
    if (!Switched_Number("LIMIT_ADVERTISERS_NUMBER", "MAX_ADVERTISERS_NUMBER", advertisers))
        Action_Message = Invalid_Value;
    if (!Action_Message.Empty()) return;
    // An unticked box is absent from the post, so Ticked gives false and "0" is stored.
    Store_Key("Suspend_Members_Signup", Ticked("SUSPEND_MEMBERS_SIGNUP") ? "1" : "0");
    Store_Key("Suspend_Advertisers_Signup", Ticked("SUSPEND_ADVERTISERS_SIGNUP") ? "1" : "0");
    Store_Key("Max_Members_Signup", members);
    Store_Key("Max_Advertisers_Signup", advertisers);
}

// As with activation, one bad amount stores neither bonus.
void Store_Signup_Bonus_Settings() {
    std::string members, advertisers;
    if (!Switched_Number("ENABLE_MEMBERS_SIGNUP_BONUS", "MEMBERS_SIGNUP_BONUS", members)) Action_Message = Invalid_Value;
    if (!Switched_Number("ENABLE_ADVERTISERS_SIGNUP_BONUS", "ADVERTISERS_SIGNUP_BONUS", advertisers))
        Action_Message = Invalid_Value;
    if (!Action_Message.Empty()) return;
    Store_Key("Members_Signup_Bonus", members);
    std::string kind;
    // The bonus kind is kept as stored unless the member bonus is on and the posted kind is "0" or
    // "1"; an advertiser bonus has no kind.
    if (Ticked("ENABLE_MEMBERS_SIGNUP_BONUS") && Code_Of("MEMBERS_SIGNUP_BONUS_TYPE", {"0", "1"}, kind))
        Store_Key("Members_Signup_Bonus_Type", kind);
    Store_Key("Advertisers_Signup_Bonus", advertisers);
}

// The e-mail choice is stored before the interval is tested, so a bad interval still leaves a
// valid choice stored; the message is set only for the interval.
void Store_Anticheating_Settings() {
    std::string moment;
    if (Code_Of("WHEN_VERIFY_MEMBER_EMAIL", {"0", "1", "2"}, moment)) Store_Key("Verify_Member_EMail", moment);
    std::string interval;
    if (!Switched_Number("ENABLE_SAME_IP_BLOCKING_INTERVAL", "SAME_IP_BLOCKING_INTERVAL", interval))
        Action_Message = "you have entered a invalid value.";
    else
        Store_Key("Same_IP_Blocking_Interval", interval);
}

// Each box stores "1" or "0" unconditionally, with no test that could refuse.
void Store_After_Signup_Settings() {
    Store_Key("Send_Welcome_Mail_To_Member", Ticked("SEND_WELCOME_MAIL_TO_MEMBER") ? "1" : "0");
    Store_Key("Send_Welcome_Mail_To_Advertiser", Ticked("SEND_WELCOME_MAIL_TO_ADVERTISER") ? "1" : "0");
    Store_Key("Inform_About_New_Member", Ticked("INFORM_ABOUT_NEW_MEMBER") ? "1" : "0");
    Store_Key("Inform_About_New_Advertiser", Ticked("INFORM_ABOUT_NEW_ADVERTISER") ? "1" : "0");
}

// Each limit box is ticked only when its stored limit is non-empty, which is the NULL that
// Switched_Number stores for an unticked box.
void Draw_Signup_Activation() {
    Settings stored = Stored();
    auto value = [&](std::string_view key) { return Settings_Value(stored, key); };
    Open_Section("signup_activation", "Signup activation");
    Write_Line(Form_Open(Section_Action("signup_activation")), 16);
    Open_Table("<table width=100%>");
    Write_Line("<tr align=left>", 18);
    Write_Cell(Box("SUSPEND_MEMBERS_SIGNUP", value("Suspend_Members_Signup") == "1") +
                               "Suspend temporally users signup.", 19, "<td width=50%>");
    Write_Cell(Box("SUSPEND_ADVERTISERS_SIGNUP", value("Suspend_Advertisers_Signup") == "1") +
                               "Suspend temporally advertisers signup.", 19, "<td width=50%>");
    Write_Line("</tr>", 18);
    Write_Line("<tr align=left>", 18);
    Write_Cell(Box("LIMIT_MEMBERS_NUMBER", !value("Max_Members_Signup").empty()) + "Limit signup to " +
                               Text_Input("MAX_MEMBERS_NUMBER", value("Max_Members_Signup"), 9, {.Max_Length = 10}) + " users.", 19, "<td width=50%>");
    Write_Cell(Box("LIMIT_ADVERTISERS_NUMBER", !value("Max_Advertisers_Signup").empty()) +
                               "Limit signup to " +
                               Text_Input("MAX_ADVERTISERS_NUMBER", value("Max_Advertisers_Signup"), 9, {.Max_Length = 10}) +
                               " advertisers.", 19, "<td width=50%>");
    Write_Line("</tr>", 18);
    Write_Line("</table><br>", 17);
    // Only its own Op is listed, so messages of other sections never show here.
    Close_Settings_Form("STORE_SIGNUP_ACTIVATION_SETTINGS", {"STORE_SIGNUP_ACTIVATION_SETTINGS"});
    Close_Section();
}

void Draw_Signup_Bonus() {
    Settings stored = Stored();
    auto value = [&](std::string_view key) { return Settings_Value(stored, key); };
    Open_Section("signup_bonus", "Signup bonus");
    Write_Line(Form_Open(Section_Action("signup_bonus")), 16);
    Open_Table("<table width=100%>");
    Write_Line("<tr>", 18);
    Write_Line("<td width=50%>", 19);
    // The kind select follows the amount in the same cell; its options come from Cash_Or_Points,
    // with the stored kind selected.
    Write_Line(Box("ENABLE_MEMBERS_SIGNUP_BONUS", !value("Members_Signup_Bonus").empty()) +
                   Text_Input("MEMBERS_SIGNUP_BONUS", value("Members_Signup_Bonus"), 8, {.Max_Length = 10}) +
                   " " + Select_Open("MEMBERS_SIGNUP_BONUS_TYPE"),
               20);
    Write_Options(Cash_Or_Points, value("Members_Signup_Bonus_Type"), 21, Settings_Option);
    Write_Line("</select> for users.", 20);
    Write_Line("</td>", 19);
    Write_Cell(Box("ENABLE_ADVERTISERS_SIGNUP_BONUS", !value("Advertisers_Signup_Bonus").empty()) +
                               Text_Input("ADVERTISERS_SIGNUP_BONUS", value("Advertisers_Signup_Bonus"), 8, {.Max_Length = 10}) +
                               " cash for advertisers.", 19, "<td width=50%>");
    Write_Line("</tr>", 18);
    Write_Line("</table><br>", 17);
    Close_Settings_Form("STORE_SIGNUP_BONUS_SETTINGS", {"STORE_SIGNUP_BONUS_SETTINGS"});
    Close_Section();
}

// Opens no fieldset, so the caller must open and close the section around it; it posts to the
// "anti_cheat" anchor.
void Draw_Anticheating_Settings() {
    Settings stored = Stored();
    auto value = [&](std::string_view key) { return Settings_Value(stored, key); };
    Write_Line(Form_Open(Section_Action("anti_cheat")), 16);
    Open_Table("<table width=100%>");
    Write_Line("<tr>", 18);
    Write_Line("<td>", 19);
    Write_Line("User e-mail verification:<br>" + Select_Open("WHEN_VERIFY_MEMBER_EMAIL"), 20);
    // These codes are the ones that Store_Anticheating_Settings accepts through Code_Of.
    Write_Options({{"0", "before signup"}, {"1", "after signup"}, {"2", "never"}}, value("Verify_Member_EMail"), 21,
                  Settings_Option);
    Write_Line("</select>", 20);
    Write_Line("</td>", 19);
    Write_Cell("<nobr>" +
                     Box("ENABLE_SAME_IP_BLOCKING_INTERVAL", !value("Same_IP_Blocking_Interval").empty()) +
                     "Block signup with same I.P. within " +
                     Text_Input("SAME_IP_BLOCKING_INTERVAL", value("Same_IP_Blocking_Interval"), 4, {.Max_Length = 11}) +
                     " seconds.</nobr>", 19, "<td>");
    Write_Line("</tr>", 18);
    Write_Line("</table><br>", 17);
    Close_Settings_Form("STORE_ANTICHEATING_SETTINGS",
                        {"STORE_ANTICHEATING_SETTINGS", "ADD_BLOCKED_COUNTRY", "REMOVE_BLOCKED_COUNTRY",
                         "ADD_BLOCKED_DOMAIN", "REMOVE_BLOCKED_DOMAIN", "ADD_BLOCKED_IP", "REMOVE_BLOCKED_IP",
                         "ADD_BLOCKED_BROWSER", "REMOVE_BLOCKED_BROWSER"},
                        "<br>");
}

// A box is ticked only for a stored "1", matching the "1" or "0" that Store_After_Signup_Settings
// writes.
void Draw_After_Signup() {
    Settings stored = Stored();
    auto box = [&](const Field& name, std::string_view key, const Html& label) {
        return "<nobr>" + Box(name, Settings_Value(stored, key) == "1") + label + "</nobr>";
    };
    Open_Section("after_signup", "After signup");
    Write_Line(Form_Open(Section_Action("after_signup")), 16);
    Open_Table("<table>");
    Write_Line("<tr>", 18);
    Write_Cell(box("SEND_WELCOME_MAIL_TO_MEMBER", "Send_Welcome_Mail_To_Member", "Send welcome mail to new user."), 19,
               "<td style=\"text-align:left\">");
    Write_Cell(box("SEND_WELCOME_MAIL_TO_ADVERTISER", "Send_Welcome_Mail_To_Advertiser",
                                               "Send welcome mail to new advertiser."), 19, "<td style=\"text-align:left\">");
    Write_Line("</tr>", 18);
    Write_Line("<tr>", 18);
    Write_Cell(box("INFORM_ABOUT_NEW_MEMBER", "Inform_About_New_Member", "Inform administrator about new user."), 19, "<td>");
    Write_Cell(box("INFORM_ABOUT_NEW_ADVERTISER", "Inform_About_New_Advertiser",
                     "Inform administrator about new advertiser."), 19, "<td>");
    Write_Line("</tr>", 18);
    Write_Line("</table><br>", 17);
    // The "<br>" tail follows the button inside the form, before "</form>".
    Close_Settings_Form("STORE_AFTER_SIGNUP_SETTINGS", {"STORE_AFTER_SIGNUP_SETTINGS"}, "<br>");
    Close_Section();
}

}  // namespace kivo
