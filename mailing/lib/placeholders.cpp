/*
 * Copies the body into a new string piece by piece, looking each placeholder up in the table. at
 * always marks the first body byte not yet copied. Searches run only over the body, never over the
 * filled text.
 */
#include "kivo/mailing/placeholders.h"

#include "kivo/text.h"

namespace kivo {

std::string Fill_Placeholders(const std::string& body, const std::map<std::string, std::string>& values,
                              bool ignore_case) {
    std::string filled;
    std::size_t at = 0;
    while (true) {
        std::size_t open = body.find("<!--^", at);
        // An opening with no closing after it ends the search, and the rest is copied unchanged.
        std::size_t close = open == std::string::npos ? std::string::npos : body.find("^-->", open + 5);
        if (close == std::string::npos) break;
        // "<!--^Email^-->" gives the name "Email". With ignore_case it is looked up as "EMAIL".
        std::string name = body.substr(open + 5, close - open - 5);
        auto found = values.find(ignore_case ? Upper_Case(name) : name);
        if (found == values.end()) {
            // Not ours: keep the opening and look again just after it.
            filled.append(body, at, open + 5 - at);
            // Restarting just after the opening lets a later opening claim the same closing. In
            // "<!--^x <!--^A^-->", the name "x <!--^A" is unknown, so the scan continues and "A"
            // is then filled.
            at = open + 5;
            continue;
        }
        filled.append(body, at, open - at);
        filled += found->second;
        at = close + 4;
    }
    filled.append(body, at, std::string::npos);
    return filled;
}

}  // namespace kivo
