// kivo07.cgi: the sign-up options page: sign-up limits and bonuses, referral levels, membership
// and advertising types, extra sign-up fields, the blocking lists and the mails after a sign-up.
// Each request carries out at most one action, chosen by Op, and then draws every section anew.
#include <functional>
#include <utility>

#include "admin_access.h"
#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "signup_options.h"

using namespace kivo;

namespace {

// Each Op value the forms can post, with the action it runs. The lambdas fix the field family or
// the blocking list for the shared functions. The names must match what the sections write, such
// as "ADD_BLOCKED_" plus a list's Name in the blocking lists, or the button does nothing.
const std::pair<const char*, std::function<void()>> Actions[] = {
    {"STORE_SIGNUP_ACTIVATION_SETTINGS", Store_Signup_Activation_Settings},
    {"STORE_SIGNUP_BONUS_SETTINGS", Store_Signup_Bonus_Settings},
    {"STORE_DOWNLINE_SETTINGS", Store_Downline_Settings},
    {"ADD_DOWNLINE_LEVELS", Add_Downline_Levels},
    {"DELETE_DOWNLINE_LEVELS", Delete_Downline_Levels},
    {"STORE_MEMBERSHIP_TYPES_SETTINGS", Store_Membership_Types_Settings},
    {"ADD_MEMBERSHIP_TYPE", Add_Membership_Type},
    {"DELETE_MEMBERSHIP_TYPE", Delete_Membership_Type},
    {"STORE_ADVERTISING_TYPES_SETTINGS", Store_Advertising_Types_Settings},
    {"ADD_ADVERTISING_TYPE", Add_Advertising_Type},
    {"DELETE_ADVERTISING_TYPE", Delete_Advertising_Type},
    {"STORE_MEMBER_SIGNUP_INFO_SETTINGS", [] { Store_Signup_Info_Settings(Field_Family::Member); }},
    {"ADD_MEMBER_SIGNUP_INFO", [] { Add_Signup_Info(Field_Family::Member); }},
    {"DELETE_MEMBER_SIGNUP_INFO", [] { Delete_Signup_Info(Field_Family::Member); }},
    {"STORE_ADVERTISER_SIGNUP_INFO_SETTINGS", [] { Store_Signup_Info_Settings(Field_Family::Advertiser); }},
    {"ADD_ADVERTISER_SIGNUP_INFO", [] { Add_Signup_Info(Field_Family::Advertiser); }},
    {"DELETE_ADVERTISER_SIGNUP_INFO", [] { Delete_Signup_Info(Field_Family::Advertiser); }},
    {"STORE_ANTICHEATING_SETTINGS", Store_Anticheating_Settings},
    {"ADD_BLOCKED_COUNTRY", [] { Add_Blocked_Entry(Block_List::Countries); }},
    {"REMOVE_BLOCKED_COUNTRY", [] { Remove_Blocked_Entry(Block_List::Countries); }},
    {"ADD_BLOCKED_DOMAIN", [] { Add_Blocked_Entry(Block_List::Domains); }},
    {"REMOVE_BLOCKED_DOMAIN", [] { Remove_Blocked_Entry(Block_List::Domains); }},
    {"ADD_BLOCKED_IP", [] { Add_Blocked_Entry(Block_List::Ips); }},
    {"REMOVE_BLOCKED_IP", [] { Remove_Blocked_Entry(Block_List::Ips); }},
    {"ADD_BLOCKED_BROWSER", [] { Add_Blocked_Entry(Block_List::Browsers); }},
    {"REMOVE_BLOCKED_BROWSER", [] { Remove_Blocked_Entry(Block_List::Browsers); }},
    {"STORE_AFTER_SIGNUP_SETTINGS", Store_After_Signup_Settings},
};

// The first name equal to Op runs, and the loop ends there, so a request carries out at most one
// action. An empty or unknown Op runs none.
void Carry_Out_Action() {
    for (const auto& [op, action] : Actions)
        if (Admin_Dispatch == op) return action();
}

// The sections are drawn in page order after the action, so each shows what the action has just
// stored.
void Draw_Page() {
    Admin_Title_Bar("Signup Config");
    Draw_Signup_Activation();
    Draw_Signup_Bonus();
    Draw_Downline_Levels();
    Draw_Membership_Types();
    Draw_Advertising_Types();
    Draw_Signup_Info(Field_Family::Member);
    Draw_Signup_Info(Field_Family::Advertiser);
    Draw_Anticheating();
    Draw_After_Signup();
    Admin_Back_Form();
}

}  // namespace

int main() {
    // Op is the request value that Carry_Out_Action compares, through Admin_Dispatch, with the
    // names in Actions.
    Admin_Access_Check({.Dispatch_Name = "Op"});
    // Cleared before the action so that only this request's action sets the message. Some actions
    // extend it with +=, as the downline levels do when a row is left behind.
    Action_Message = Html();
    Carry_Out_Action();
    Draw_Page();
    Page_Footer();
    End_Process(0);
}
