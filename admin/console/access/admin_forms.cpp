#include "admin_forms.h"

#include "admin_access.h"
#include "kivo/text.h"

namespace kivo {

std::string Hidden_Input(std::string_view name, std::string_view value) {
    return "<input type=hidden name=\"" + std::string(name) + "\" value=\"" + Html_Escape(value) + "\">";
}

std::string Submit_Button(std::string_view name, std::string_view label, std::string_view css) {
    return "<input class=\"" + std::string(css) + "\" type=submit name=\"" + std::string(name) + "\" value=\"" +
           std::string(label) + "\" " + Disable_On_Click + ">";
}

}  // namespace kivo
