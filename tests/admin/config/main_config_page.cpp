/*
 * Builds the posts a browser would send to the main configuration page (kivo02.cgi) and reads
 * results back from the page and from KIVO_Default_Config. A test takes a section's good form from
 * Good_Section, edits one field with Replace_Field, and sends it with Post_Section under a
 * logged-in admin pair. It then cuts the section out of the returned page by its anchor, with
 * Section_Html and Section_Message, reads field values with Field_Value and Text_Area, and reads
 * the stored row with Setting.
 */
#include "main_config_page.h"

#include <map>
#include <stdexcept>

namespace kivo_test {

Section_Form Good_Section(const std::string& store_op) {
    // Built once on first call and keyed by STORE_OP, so each call returns a copy and a test's
    // edits never leak into the next case. ADMIN_USERNAME takes Admin_User from console.h.
    static const std::map<std::string, Section_Form> sections = {
        {"EDIT_ADMIN_SETTINGS",
         {"EDIT_ADMIN_SETTINGS", "admin",
          {{"ADMIN_USERNAME", Admin_User}, {"ADMIN_PASSWORD", ""}, {"ADMIN_SESSION_TIME_OUT", "3600"}}}},
        {"EDIT_ADMINISTRATOR_INFO",
         {"EDIT_ADMINISTRATOR_INFO", "administrator",
          {{"ADMINISTRATOR_TITLE", "MS"}, {"ADMINISTRATOR_NAME", "Jane Boss"}, {"ADMINISTRATOR_EMAIL", "boss@example.com"}}}},
        {"EDIT_SITE_INFO",
         {"EDIT_SITE_INFO", "site",
          {{"SITE_NAME", "Our Site"},
           {"SITE_URL", "http://site.example"},
           {"KIVOFORGE_PAGES_URL", "http://127.0.0.1/pages"},
           {"KIVOFORGE_DOCS_URL", "http://127.0.0.1/docs"},
           {"SITE_EMAIL", "site@example.com"},
           {"SITE_REPLY_EMAIL", "reply@example.com"},
           {"SITE_COPYRIGHT_NOTICE", "(c) us"},
           {"PHP_TEMP_DIR", "../php-temp"},
           {"PHP_TEMP_URL", "http://site.example/php-temp"}}}},
        {"EDIT_MAILER_CONFIG",
         {"EDIT_MAILER_CONFIG", "mailer",
          {{"MAX_MAILER_CHILDS", "3"},
           {"MAX_MAILER_RUNNING_TIME", "60"},
           {"MAX_SENDING", "100"},
           {"MAX_SENDING_INTERVAL", "2"},
           {"SMTP_SERVER", "mail.example:2525"},
           {"SMTP_USERNAME", "mailer"},
           {"SMTP_PASSWORD", ""}}}},
        {"EDIT_LOGIN_SESSIONS",
         {"EDIT_LOGIN_SESSIONS", "login",
          {{"SESSION_TIMEOUT", "1800"}, {"SAME_IP_BLOCKING_INTERVAL", "60"}, {"USER_LOGIN_WITH_EMAIL", "1"}}}},
        {"EDIT_PAYMENT_OPTIONS",
         {"EDIT_PAYMENT_OPTIONS", "payment",
          {{"MINIMUM_PAYOUT", "5.50"}, {"PAYOUT_INFO", "Notes"}, {"POINT_VALUE", "0.002"}}}},
        {"EDIT_USERS_ACTIVITY",
         {"EDIT_USERS_ACTIVITY", "users_activity",
          {{"MAX_LOGIN_TIME", "30"}, {"MAX_CLICKING_TIME", "31"}, {"MAX_READING_TIME", "32"}, {"MAX_SURFING_TIME", "33"},
           {"DELETE_SUSPENDED_USERS", "1"}}}},
        {"EDIT_OTHER_CONFIG",
         {"EDIT_OTHER_CONFIG", "other",
          {{"FREE_REFERRALS_REDISTRIBUTION", "20"},
           {"KIVO_CGI_ALIAS", "http://site.example/cgi-bin/kivo.cgi"},
           {"KIVOCLICK_CGI_ALIAS", "kivoclick.cgi"},
           {"NAVBAR_FRAME_SIZE", "12"},
           {"TIMER_FRAME_SIZE", "14"}}}},
    };
    auto found = sections.find(store_op);
    // An unknown store_op is a mistake in the test itself, so the call throws instead of returning
    // an empty form.
    if (found == sections.end()) throw std::runtime_error("no such section " + store_op);
    return found->second;
}

Form Replace_Field(Form fields, const std::string& name, const std::string& value) {
    // Takes the form by value and returns the edited copy. Only the first field with a matching
    // name is changed.
    if (name.empty()) return fields;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        if (it->first == name) {
            // The Absent marker deletes the field, so a test can post a form as a browser does
            // when a checkbox is left unticked.
            if (value == Absent)
                fields.erase(it);
            else
                it->second = value;
            return fields;
        }
    // A name not yet in the form is appended, unless the value is Absent, in which case the form
    // comes back unchanged.
    if (value != Absent) fields.emplace_back(name, value);
    return fields;
}

Cgi_Response Post_Section(const Console& console, const Admin_Pair& pair, const Section_Form& section) {
    Form fields = section.Fields;
    // The two fields are appended after the section's own fields. STORE_OP selects the section the
    // program stores, and STORE is the submit button's value.
    fields.emplace_back("STORE_OP", section.Store_Op);
    fields.emplace_back("STORE", "Store");
    return console.Post("kivo02.cgi", With_Pair(pair, fields));
}

std::string Section_Html(const std::string& page, const std::string& anchor) {
    // The section starts at its empty named anchor. A missing anchor yields "", which the message
    // checks take as meaning no message.
    std::size_t start = page.find("<a name=\"" + anchor + "\"></a>");
    if (start == std::string::npos) return {};
    std::size_t end = page.find("</fieldset>", start);
    // With no closing fieldset after the anchor, the slice runs to the end of the page.
    return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string Section_Message(const std::string& page, const std::string& anchor) {
    std::string html = Section_Html(page, anchor);
    const std::string open = "<p style=\"color:red\"> ";
    std::size_t start = html.find(open);
    if (start == std::string::npos) return {};
    start += open.size();
    // The text between the red paragraph's opening (with its trailing space) and " </p>". For
    // example, "<p style=\"color:red\"> Bad. </p>" yields "Bad.".
    return html.substr(start, html.find(" </p>", start) - start);
}

std::string Setting(const Console& console, const std::string& key) {
    auto rows = console.Db.Query("SELECT Val FROM KIVO_Default_Config WHERE Opt='" + key + "'");
    // "(no row)" keeps a deleted key apart from a stored empty value.
    return rows.empty() ? "(no row)" : rows[0][0];
}

}  // namespace kivo_test

namespace kivo_test {

std::string Field_Value(const std::string& page, const std::string& name) {
    std::string marker = "name=\"" + name + "\" value=\"";
    std::size_t start = page.find(marker);
    if (start == std::string::npos) return "(no field)";
    start += marker.size();
    // The raw text up to the next double quote, so an escaped value comes back still escaped.
    return page.substr(start, page.find('"', start) - start);
}

std::string Text_Area(const std::string& page, const std::string& name) {
    std::size_t tag = page.find("<textarea name=\"" + name + "\"");
    if (tag == std::string::npos) return "(no text area)";
    // Skips the rest of the start tag, so the result begins with whatever the page writes right
    // after the '>'.
    std::size_t start = page.find('>', tag) + 1;
    return page.substr(start, page.find("</textarea>", start) - start);
}

}  // namespace kivo_test
