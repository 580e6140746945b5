// The store actions of the main configuration page: each setting checked by its rule and stored
// by key; a value that fails keeps the stored one and sets the section's message.
#include <string>
#include <vector>

#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/login_code.h"
#include "kivo/password_stamp.h"
#include "kivo/request.h"
#include "kivo/scramble.h"
#include "kivo/secret.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"
#include "main_config.h"
#include "setting_rules.h"

namespace kivo {

namespace {

const Html Invalid_Data = "You have entered a invalid data.";
const Html Invalid_Value = "You have entered a invalid value.";

struct Setting_Field {
    const char* Key;
    const char* Field;
    Setting_Rule Rule;
};

// Stores the posted value of each field that passes; returns false when one failed.
bool Store_Fields(const std::vector<Setting_Field>& fields) {
    bool all_passed = true;
    for (const Setting_Field& field : fields) {
        std::optional<std::string> value = Checked_Setting(field.Rule, Cgi_Var(field.Field));
        if (!value) {
            all_passed = false;
            continue;
        }
        if (field.Rule == Setting_Rule::Secret && value->empty()) continue;
        Store_Setting(field.Key, *value);
    }
    return all_passed;
}

// The payout account column becomes a column name of the finances page's statements: it must
// name a column the members table really has.
bool Is_Member_Column(const std::string& name) {
    if (name.empty() || Has_Line_Break(name) || !Is_Valid_Identifier(name)) return false;
    Read_Or_Refuse(1, "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND "
                      "TABLE_NAME='KIVO_Members' AND COLUMN_NAME=" + Sql_Quote(name));
    return Db_Field(1, 0, 0) == "1";
}

bool Fits_Config_File(const std::string& value) { return value.size() <= Max_Text && !Has_Line_Break(value); }

Html Store_Admin_Settings() {
    Html message;
    std::string name = Cgi_Var("ADMIN_USERNAME"), password = Cgi_Var("ADMIN_PASSWORD");
    // An empty password field keeps the stored password: the page never shows it. Blanks alone are
    // a slip, refused as kivoconfig refuses them.
    if (name.empty() || (!password.empty() && Blank_Password(password)))
        return "Username or password can't be left blank.";
    if (!Fits_Config_File(name) || !Fits_Config_File(password)) {
        message = Invalid_Value;
    } else {
        Config_Values values = Stored_Config_Values();
        Config_Values changed = values;
        changed[0] = name;
        // A password typed sets it, the same one again too: before it is written, his console
        // sessions end with the login code, this one too (its answer is this page; its next click
        // goes to the login), and his browsers' device cookies with his stamp. The sessions end
        // first: a database that refuses that leaves everything as it was, and the message says so.
        if (!password.empty()) changed[1] = Scramble(password, 0, 0);
        if (!password.empty() && !End_Console_Sessions(1)) {
            message = "The administrator was not changed: his console sessions could not be ended.";
        } else if (!password.empty() && !Renew_Administrator_Stamp()) {
            message = "The administrator was not changed: the stamp of his password could not be written in the "
                      "backup folder. His console sessions were ended all the same: log in again.";
        } else if (changed != values) {
            Write_Config_File(changed);
            Read_Config_File();
        }
    }
    if (!Store_Fields({{"Admin_Session_Time_Out", "ADMIN_SESSION_TIME_OUT", Setting_Rule::Whole}}))
        message = Invalid_Value;
    return message;
}

Html Store_Administrator_Info() {
    Html message;
    if (!Store_Fields({{"Administrator_Title", "ADMINISTRATOR_TITLE", Setting_Rule::Free}})) message = Invalid_Data;
    if (Cgi_Var("ADMINISTRATOR_NAME").empty()) return "Administrator name can't be left blank.";
    if (!Store_Fields({{"Administrator_Name", "ADMINISTRATOR_NAME", Setting_Rule::Not_Empty}})) message = Invalid_Data;
    if (!Store_Fields({{"Administrator_EMail", "ADMINISTRATOR_EMAIL", Setting_Rule::Email}}))
        message = "Please, enter a valid administrator e-mail.";
    return message;
}

Html Store_Site_Info() {
    bool passed = Store_Fields({{"Site_Name", "SITE_NAME", Setting_Rule::Not_Empty},
                                {"Site_URL", "SITE_URL", Setting_Rule::Url}});
    // The two base addresses change together or not at all, rows and configuration file alike.
    auto pages = Checked_Setting(Setting_Rule::Url, Cgi_Var("KIVOFORGE_PAGES_URL"));
    auto docs = Checked_Setting(Setting_Rule::Url, Cgi_Var("KIVOFORGE_DOCS_URL"));
    if (pages && docs) {
        Store_Setting("Kivoforge_Pages_URL", *pages);
        Store_Setting("Kivoforge_Docs_URL", *docs);
        Config_Values values = Stored_Config_Values();
        values[6] = *pages;
        values[7] = *docs;
        Write_Config_File(values);
    } else {
        passed = false;
    }
    Read_Config_File();
    passed &= Store_Fields({{"Site_EMail", "SITE_EMAIL", Setting_Rule::Email},
                            {"Site_Reply_EMail", "SITE_REPLY_EMAIL", Setting_Rule::Email},
                            {"Site_Copyright_Notice", "SITE_COPYRIGHT_NOTICE", Setting_Rule::Free},
                            {"PHP_Temp_Dir", "PHP_TEMP_DIR", Setting_Rule::Free},
                            {"PHP_Temp_URL", "PHP_TEMP_URL", Setting_Rule::Url}});
    return passed ? Html() : Invalid_Data;
}

Html Store_Payment_Options() {
    bool passed = Store_Fields({{"Minimum_Payout", "MINIMUM_PAYOUT", Setting_Rule::Amount}});
    std::string column = Cgi_Var("PAYOUT_INFO");
    if (Is_Member_Column(column))
        Store_Setting("Payout_ID_Info", column);
    else
        passed = false;
    passed &= Store_Fields({{"Point_Value", "POINT_VALUE", Setting_Rule::Amount}});
    return passed ? Html() : Invalid_Data;
}

void Store_Default_Messages() {
    for (int n = 0; n <= 6; ++n) {
        std::string id = std::to_string(n);
        std::string subject = Cgi_Var("MSG_" + id + "_SUBJECT");
        std::string body = Bare_Line_Feeds(Cgi_Var("MSG_" + id + "_BODY"));
        // A subject becomes a mail header line: one holding a line break keeps the stored one.
        std::string subject_part = Has_Line_Break(subject) ? "" : "Subject=" + Sql_Quote(subject) + ",";
        Change_Or_Refuse(1, "UPDATE KIVO_Default_Messages SET " + subject_part + "Body=" + Sql_Quote(body) + " WHERE ID=" + id);
    }
}

Html Generic_Section(const std::vector<Setting_Field>& fields) {
    return Store_Fields(fields) ? Html() : Invalid_Data;
}

}  // namespace

Html Store_Main_Config_Section(const std::string& store_op) {
    using R = Setting_Rule;
    if (store_op == "EDIT_ADMIN_SETTINGS") return Store_Admin_Settings();
    if (store_op == "EDIT_ADMINISTRATOR_INFO") return Store_Administrator_Info();
    if (store_op == "EDIT_SITE_INFO") return Store_Site_Info();
    if (store_op == "EDIT_MAILER_CONFIG")
        return Generic_Section({{"Max_Mailer_Childs", "MAX_MAILER_CHILDS", R::Whole},
                                {"Max_Mailer_Running_Time", "MAX_MAILER_RUNNING_TIME", R::Whole},
                                {"Max_Mails_to_Sent", "MAX_SENDING", R::Whole},
                                {"Max_Mails_to_Sent_Interval", "MAX_SENDING_INTERVAL", R::Free},
                                {"SMTP_Need_Authentication", "SMTP_NEED_AUTHENTICATION", R::Flag},
                                {"SMTP_Server", "SMTP_SERVER", R::Free},
                                {"SMTP_Username", "SMTP_USERNAME", R::Free},
                                {"SMTP_Password", "SMTP_PASSWORD", R::Secret}});
    if (store_op == "EDIT_LOGIN_SESSIONS")
        return Generic_Section({{"Session_Time_Out", "SESSION_TIMEOUT", R::Whole},
                                {"Same_IP_Blocking_Interval", "SAME_IP_BLOCKING_INTERVAL", R::Whole},
                                {"User_Login_With_EMail", "USER_LOGIN_WITH_EMAIL", R::Flag},
                                {"Advertiser_Login_With_EMail", "ADVERTISER_LOGIN_WITH_EMAIL", R::Flag}});
    if (store_op == "EDIT_PAYMENT_OPTIONS") return Store_Payment_Options();
    if (store_op == "EDIT_USERS_ACTIVITY")
        return Generic_Section({{"Max_Login_Interval", "MAX_LOGIN_TIME", R::Whole},
                                {"Max_Clicking_Interval", "MAX_CLICKING_TIME", R::Whole},
                                {"Max_Reading_Interval", "MAX_READING_TIME", R::Whole},
                                {"Max_Surfing_Interval", "MAX_SURFING_TIME", R::Whole},
                                {"Delete_Suspended_Users", "DELETE_SUSPENDED_USERS", R::Flag}});
    if (store_op == "EDIT_DEFAULT_MESSAGES") {
        Store_Default_Messages();
        return {};
    }
    if (store_op == "EDIT_OTHER_CONFIG")
        return Generic_Section({{"Free_Referrals_Redistribution", "FREE_REFERRALS_REDISTRIBUTION", R::Percent},
                                {"kivo.cgi_Alias", "KIVO_CGI_ALIAS", R::Front},
                                {"kivoclick.cgi_Alias", "KIVOCLICK_CGI_ALIAS", R::Program},
                                {"NavBar_Frame_Size", "NAVBAR_FRAME_SIZE", R::Percent},
                                {"Timer_Frame_Size", "TIMER_FRAME_SIZE", R::Percent}});
    return {};
}

}  // namespace kivo
