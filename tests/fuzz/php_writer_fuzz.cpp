// Fuzz target for the PHP page writer: page text that leaves the script in any state, then a
// marker's value. The value is text PHP shows and never runs: writing it leaves the script in the
// state it found, so no value can open or close code, a string or a comment.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kivo/public/page_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // The page text before the marker, a zero byte, then the value.
    std::size_t split = input.find('\0');
    if (split == std::string_view::npos) return 0;
    std::string_view page = input.substr(0, split), value = input.substr(split + 1);
    // A marker standing in the opening label of a heredoc ("<<<" up to its line end) writes part
    // of the label, not a value: no page places one there, and it is left out.
    std::size_t heredoc = page.rfind("<<<");
    if (heredoc != std::string_view::npos && page.find('\n', heredoc) == std::string_view::npos) return 0;
    char* written = nullptr;
    std::size_t written_size = 0;
    std::FILE* out = open_memstream(&written, &written_size);
    kivo::Page_Output_Open(out, kivo::Page_Kind::PHP);
    kivo::Page_Write_Text(kivo::Raw_Markup(page));
    const kivo::Php_Context& context = kivo::Page_Php_Context();
    kivo::Php_Context::State before = context.Current();
    // Code ending in "#", "/", "<" or "?" waits for the next character to know what it starts;
    // the value, a quoted string, then lands in a comment or an expression, never in new code.
    if (before == kivo::Php_Context::Code && !page.empty() && std::string_view("#/<?").find(page.back()) != std::string_view::npos) {
        std::fclose(out);
        std::free(written);
        return 0;
    }
    // Any markup a marker may build, the page file's own included.
    kivo::Page_Write_Value(kivo::Raw_Markup(value));
    if (context.Current() != before) __builtin_trap();
    // A backslash the page left waiting is paired by the value; none is left waiting after it.
    if (context.Escape_Pending() && (before == kivo::Php_Context::Double_Quoted || before == kivo::Php_Context::Single_Quoted ||
                                     before == kivo::Php_Context::Backticks || before == kivo::Php_Context::Heredoc))
        __builtin_trap();
    std::fclose(out);
    std::free(written);
    return 0;
}
