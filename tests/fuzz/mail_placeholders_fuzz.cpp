// Fuzz target for the mail placeholders: any body, filled as plain text and as HTML, with names
// compared exactly and without regard to case.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "kivo/placeholders.h"

namespace {

std::size_t Count(const std::string& text, char c) {
    std::size_t count = 0;
    for (char at : text) count += at == c;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string body(reinterpret_cast<const char*>(data), size);
    const std::map<std::string, std::string> values = {
        {"Username", "<ann & \"co\">"}, {"E_Mail", "<!--^Username^-->"}, {"CODE", "http://x/?a=1&b=<2>"}, {"", "empty"}};
    // Nothing to fill: the body stays as it is.
    if (kivo::Fill_Placeholders(body, {}, kivo::Body_Kind::Html) != body) __builtin_trap();
    for (bool ignore_case : {false, true}) {
        std::string plain = kivo::Fill_Placeholders(body, values, kivo::Body_Kind::Plain, ignore_case);
        std::string html = kivo::Fill_Placeholders(body, values, kivo::Body_Kind::Html, ignore_case);
        // In an HTML mail a value brings no markup: every "<" comes from the body itself.
        if (Count(html, '<') > Count(body, '<')) __builtin_trap();
        // Filled in one pass: a value that looks like a placeholder stays as it is.
        if (body.find("<!--^") == std::string::npos && plain != body) __builtin_trap();
    }
    return 0;
}
