// The sign-up options page as a test sees it: a logged-in console, posts of one action, and the
// section of the page that holds the action's message.
#pragma once
#include <string>

#include "console.h"

namespace kivo_test {

struct Signup_Page {
    Console Site;
    Admin_Pair Pair = Site.Login();

    Cgi_Response Post(const std::string& op, Form fields = {}) const {
        fields.insert(fields.begin(), {"Op", op});
        return Site.Post("kivo07.cgi", With_Pair(Pair, fields));
    }
    std::string Value(const std::string& statement) const { return Site.Db.Value(statement); }
    void Execute(const std::string& statement) const { Site.Db.Execute(statement); }
    // The columns of a table in their order, joined by commas.
    std::string Columns(const std::string& table) const {
        return Value("SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY ORDINAL_POSITION) FROM information_schema.COLUMNS "
                     "WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME='" + table + "'");
    }
    std::string Setting(const std::string& key) const {
        return Value("SELECT Val FROM KIVO_Signup_Config WHERE Opt='" + key + "'");
    }
};

// The sections of the page, by their anchors, in the page's order.
inline const char* const Section_Anchors[] = {"signup_activation", "signup_bonus",         "members_downline",
                                              "membership_types",  "advertising_types",    "member_signup_info",
                                              "advertiser_signup_info", "anti_cheat",     "after_signup"};

// A section's text, from its anchor to the end of its fieldset.
inline std::string Section(const std::string& page, const std::string& anchor) {
    std::size_t start = page.find("<a name=\"" + anchor + "\"></a>");
    if (start == std::string::npos) return {};
    std::size_t end = page.find("\n" + std::string(30, ' ') + "</fieldset>", start);
    return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The message shown on the page ("" for none) and the section that shows it.
struct Shown_Message {
    std::string Text, Section;
    int Count = 0;
};
inline Shown_Message Message_Of(const std::string& page) {
    Shown_Message shown;
    const std::string open = "<span class=\"redtext\">";
    for (std::size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
        ++shown.Count;
        shown.Text = page.substr(at + open.size(), page.find("</span>", at) - at - open.size());
    }
    for (const char* anchor : Section_Anchors)
        if (Section(page, anchor).find(open) != std::string::npos) shown.Section = anchor;
    return shown;
}

}  // namespace kivo_test
