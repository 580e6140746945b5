/*
 * Expands page markers by searching families of entries for the first whose name matches, then
 * writing that handler's value into the page; also splits a marker's argument text into trimmed
 * arguments.
 */
#include "kivo/public/markers.h"

#include "kivo/public/page_output.h"
#include "kivo/text.h"

namespace kivo {

bool Expand_Marker_With(std::span<const Marker_Family> families, const std::string& marker_text) {
    // Names are tested in capitals; arguments are always taken as written.
    std::string upper = Upper_Case(marker_text);
    for (const Marker_Family& family : families) {
        for (const Marker_Entry& entry : family) {
            std::string_view name = entry.Name;
            Marker_Call call{marker_text, {}};
            // A marker with arguments reads NAME(args): the name must be followed directly by "(",
            // and the arguments keep everything after it, the closing ")" included, which
            // One_Argument and Argument_List drop.
            if (entry.Takes_Arguments) {
                if (upper.size() <= name.size() || upper.compare(0, name.size(), name) != 0 ||
                    upper[name.size()] != '(')
                    continue;
                call.Arguments = std::string_view(marker_text).substr(name.size() + 1);
            } else if (upper != name) {
                continue;
            }
            Html value;
            // The first matching entry ends the search even when its handler fails; the false then
            // makes the page scanner write the marker as it stands.
            if (!entry.Handler(call, value)) return false;
            Page_Write_Value(value);
            return true;
        }
    }
    return false;
}

bool Expand_Marker(const std::string& marker_text) {
    return Expand_Marker_With(Site_Marker_Families(), marker_text);
}

std::string One_Argument(std::string_view arguments) {
    if (arguments.empty()) return {};
    // The last character is dropped as the closing ")": "5)" gives "5".
    return Cut(arguments.substr(0, arguments.size() - 1));
}

bool Argument_List(std::string_view arguments, std::size_t count, Marker_Arguments& out) {
    out = Marker_Arguments{};
    if (count < 1 || count > Max_Marker_Arguments) return false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Each argument ends at a comma, the last at ")": with count 2, "a, b)" gives "a" and "b";
        // a count outside 1 to Max_Marker_Arguments returns false with all arguments empty.
        char separator = i + 1 < count ? ',' : ')';
        std::size_t end = arguments.find(separator, start);
        if (end == std::string_view::npos) {
            // Only the marker's own text counts: the argument takes the rest, the later ones stay empty.
            out[i] = Cut(arguments.substr(start));
            return false;
        }
        out[i] = Cut(arguments.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

}  // namespace kivo
