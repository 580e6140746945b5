// Fuzz target for the staging of a dump before a restore: any file. A staged copy that passes
// names only the site's tables and differs from the file by nothing but the staging prefix before
// each table's name (and a line end after its last line).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "dump_staging.h"

namespace {

// The text with every staging prefix after a backquote taken out.
std::string Without_Prefix(std::string text) {
    std::string prefixed = "`" + std::string(kivo::Staging_Prefix);
    for (std::size_t at = text.find(prefixed); at != std::string::npos; at = text.find(prefixed, at + 1))
        text.erase(at + 1, kivo::Staging_Prefix.size());
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string dump(reinterpret_cast<const char*>(data), size);
    std::istringstream in(dump);
    std::ostringstream written;
    kivo::Staged_Dump staged = kivo::Stage_Dump(in, written);
    if (!staged.Ok) return 0;
    for (const std::string& table : staged.Tables)
        if (table.rfind("KIVO", 0) != 0 || table.size() + kivo::Staging_Prefix.size() > 64) __builtin_trap();
    if (!dump.empty() && dump.back() != '\n') dump.push_back('\n');
    if (Without_Prefix(written.str()) != Without_Prefix(dump)) __builtin_trap();
    return 0;
}
