// Compiled by typed_writer_compile.cmake once per case, never built into a program: the control
// writes a literal, an escaped value and the raw door, and compiles; every other case hands the
// page writer a plain string and must not compile.
#include <string>

#include "kivo/output.h"

int main() {
    std::string value = "<b>";
#if defined(CONTROL)
    kivo::Write_Line("<p>" + kivo::Escaped(value) + "</p>", 0);
    kivo::Write_Text(kivo::Url_Value(value) + kivo::Script_String(value), 0);
    kivo::Write_Line(kivo::Raw_Markup(value), 0);
    kivo::Error_Page("Title", kivo::Escaped(value));
#elif defined(STRING_LINE)
    kivo::Write_Line(value, 0);
#elif defined(STRING_TEXT)
    kivo::Write_Text(value, 0);
#elif defined(JOINED_STRING)
    kivo::Write_Line("<p>" + value + "</p>", 0);
#elif defined(MARKUP_PLUS_STRING)
    kivo::Write_Line(kivo::Html("<p>") + value, 0);
#elif defined(STRING_TO_MARKUP)
    kivo::Html markup = value;
    kivo::Write_Line(markup, 0);
#elif defined(POINTER)
    kivo::Write_Line(value.c_str(), 0);
#elif defined(ERROR_MESSAGE)
    kivo::Error_Page("Title", value);
#endif
}
