// Helpers of the main configuration page's tests: a section's form as a browser would post it
// with good values, and the parts of the page a test looks at.
#pragma once
#include <string>

#include "console.h"

namespace kivo_test {

struct Section_Form {
    std::string Store_Op, Anchor;
    Form Fields;
};

// The good values of each section's form; tests replace the field they look at.
Section_Form Good_Section(const std::string& store_op);
// The form with one field replaced (an empty name leaves it as it is; Absent removes the field).
inline const char* const Absent = "\x01" "absent";
Form Replace_Field(Form fields, const std::string& name, const std::string& value);

Cgi_Response Post_Section(const Console& console, const Admin_Pair& pair, const Section_Form& section);

// The part of the page from the section's anchor to the end of its fieldset.
std::string Section_Html(const std::string& page, const std::string& anchor);
// The red message of a section, empty when it has none.
std::string Section_Message(const std::string& page, const std::string& anchor);
std::string Setting(const Console& console, const std::string& key);

inline const char* const Section_Anchors[] = {"admin", "administrator", "site", "mailer", "login",
                                              "payment", "users_activity", "default_messages", "other"};

}  // namespace kivo_test

namespace kivo_test {
// The value attribute of the first field of that name, as the page writes it (escaped).
std::string Field_Value(const std::string& page, const std::string& name);
// The text between a text area's start tag line and its end tag, as the page writes it.
std::string Text_Area(const std::string& page, const std::string& name);
}  // namespace kivo_test
