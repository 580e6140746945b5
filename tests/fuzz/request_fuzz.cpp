// Fuzz target for the request reader: any text, parsed as a query string or a body.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "kivo/request.h"

namespace {
// Turns every library error report into an exception, so that a rejected input unwinds into the
// catch below and the run goes on to the next input.
[[noreturn]] void Throw_Error(const kivo::Html& title, const kivo::Html& message) {
    throw std::runtime_error(std::string((title + message).View()));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kivo::Library_Init();
    kivo::Error_Handler = Throw_Error;
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        std::size_t entries = kivo::Parse_Cgi_Vars(text);
        if (entries > kivo::Max_Cgi_Vars) __builtin_trap();
        for (const auto& entry : kivo::Cgi_Var_Table()) {
            if (entry.Name.empty() || entry.Values.empty() || entry.Values.size() > kivo::Max_Cgi_Values)
                __builtin_trap();
            // Looking a name up with Cgi_Var must give the first value that the table itself keeps
            // for that name.
            if (kivo::Cgi_Var(entry.Name) != entry.Values.front()) __builtin_trap();
            if (entry.Name.find('\0') != std::string::npos) __builtin_trap();
        }
    } catch (const std::runtime_error&) {
    }
    kivo::Url_Decode(text);
    // Clears what this run parsed before the next run parses into the table again.
    kivo::Free_Cgi_Vars();
    return 0;
}
