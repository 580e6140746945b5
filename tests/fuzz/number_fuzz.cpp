// Fuzz target for the whole-number parsers: any text, read as the programs read counts, sizes and
// row numbers, checked against a plain reference that reads the digits one by one.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "kivo/text.h"

namespace {

// An optional sign and at least one digit, nothing else, within the range of long long.
std::optional<long long> Reference(const std::string& text) {
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    if (at == text.size()) return std::nullopt;
    unsigned __int128 magnitude = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') return std::nullopt;
        magnitude = magnitude * 10 + static_cast<unsigned>(text[at] - '0');
        if (magnitude > static_cast<unsigned __int128>(LLONG_MAX) + 1) return std::nullopt;
    }
    if (!negative && magnitude > static_cast<unsigned __int128>(LLONG_MAX)) return std::nullopt;
    return negative ? static_cast<long long>(-static_cast<__int128>(magnitude)) : static_cast<long long>(magnitude);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::optional<long long> expected = Reference(text);
    long long value = 0;
    bool parsed = kivo::Parse_Whole(text, value);
    if (parsed != expected.has_value() || (parsed && value != *expected)) __builtin_trap();
    if (kivo::Is_Whole(text) != parsed) __builtin_trap();
    std::optional<long long> bounded = kivo::Read_Whole(text, -1000, 1000);
    if (bounded != (expected && *expected >= -1000 && *expected <= 1000 ? expected : std::nullopt)) __builtin_trap();
    return 0;
}
