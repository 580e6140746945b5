// Form pieces that every admin page writes alike.
#pragma once
#include <string>
#include <string_view>

namespace kivo {

// A hidden field; its value HTML-escaped.
std::string Hidden_Input(std::string_view name, std::string_view value);

// A submit button that disables itself when clicked; its label is the page's own text.
std::string Submit_Button(std::string_view name, std::string_view label, std::string_view css = "button");

}  // namespace kivo
