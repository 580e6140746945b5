// Personal placeholders "<!--^Column^-->" of mail bodies.
#pragma once
#include <map>
#include <string>

namespace kivo {

// Replaces every placeholder whose name the table holds (names in upper case when ignore_case),
// in one pass, so that an inserted value is never expanded again; other placeholders stay.
std::string Fill_Placeholders(const std::string& body, const std::map<std::string, std::string>& values,
                              bool ignore_case = false);

}  // namespace kivo
