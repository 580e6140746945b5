// What a program answers when its database cannot be reached: an error page headed "Can't
// connect ..." in the program's own words (each program keeps its wording), which ends the request.
#pragma once
#include "kivo/markup.h"

namespace kivo {

struct Unreachable_Words {
    Html Title;
    Html Advice;
};

// The error page of those words; ends the request.
[[noreturn]] void Database_Unreachable_Page(const Unreachable_Words& words);
// Connects with the configuration file's values; when the database cannot be reached, ends the
// request with that page.
void Connect_Or_Unreachable_Page(const Unreachable_Words& words);

}  // namespace kivo
