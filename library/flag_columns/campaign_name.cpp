/*
 * Rewrites typed campaign names so that each byte other than a blank, digit, ASCII letter or
 * underscore becomes an underscore.
 */
#include "kivo/campaign_name.h"

namespace kivo {

std::string Sanitize_Campaign_Name(std::string_view name) {
    std::string clean(name);
    for (char& c : clean) {
        bool kept = c == ' ' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!kept) c = '_';
    }
    return clean;
}

}  // namespace kivo
