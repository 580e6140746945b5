/*
 * Trims zeros past the second decimal from a stored amount, and leaves text that is not a plain,
 * optionally negative decimal unchanged.
 */
#include "kivo/shown_amount.h"

namespace kivo {

std::string Shown_Amount(std::string_view stored) {
    std::size_t digits = stored.substr(0, 1) == "-" ? 1 : 0, dot = stored.find('.');
    auto all_digits = [](std::string_view part) {
        if (part.empty()) return false;
        for (char c : part)
            if (c < '0' || c > '9') return false;
        return true;
    };
    // A missing dot, an empty whole or fraction part, or a non-digit returns the text as given,
    // e.g. "-.5" or "1e3".
    if (dot == std::string_view::npos || !all_digits(stored.substr(digits, dot - digits)) ||
        !all_digits(stored.substr(dot + 1)))
        return std::string(stored);
    std::size_t end = stored.size();
    while (end > dot + 3 && stored[end - 1] == '0') --end;
    return std::string(stored.substr(0, end));
}

}  // namespace kivo
