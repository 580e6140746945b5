// Values written into a script: the one escaper for text inside a JavaScript string literal.
#pragma once
#include <string>
#include <string_view>

namespace kivo {

// The text as it may stand between single or double quotes of a JavaScript string inside an
// HTML script element: backslash, both quotes, line ends and every control byte become escapes,
// and "<" and ">" too, so that "</script>" or "<!--" in a value never ends or hides the script.
// Escape first for what the string holds (HTML attribute, URL value), then with this.
std::string Js_String(std::string_view text);

}  // namespace kivo
