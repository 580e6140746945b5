/*
 * Marks named slots in a page body as "<!--^NAME^-->", finds which of a table's columns a body
 * names that way, and replaces each slot whose name has a value. Placeholder_Columns and
 * Fill_Placeholders both search for the form Placeholder builds.
 */
#include "kivo/placeholders.h"

#include "kivo/database.h"
#include "kivo/text.h"

namespace kivo {

namespace {

constexpr std::string_view Open = "<!--^", Close = "^-->";

}  // namespace

std::string Placeholder(std::string_view name) {
    std::string text(Open);
    text += name;
    text += Close;
    return text;
}

// An empty list, with no query at all, when the body holds no opening mark; no list when DESCRIBE
// fails. Otherwise the columns, in DESCRIBE's order, that are valid identifiers and whose whole
// placeholder appears in the body.
std::optional<std::vector<std::string>> Placeholder_Columns(std::string_view table, std::string_view body, int slot) {
    std::vector<std::string> columns;
    if (body.find(Open) == std::string_view::npos) return columns;
    if (!Db_Query(slot, "DESCRIBE " + std::string(table))) return std::nullopt;
    for (long long row = 0; row < Db_Row_Count(slot); ++row) {
        std::string column = Db_Field(slot, row, 0);
        if (Is_Valid_Identifier(column) && body.find(Placeholder(column)) != std::string_view::npos)
            columns.push_back(column);
    }
    return columns;
}

// With ignore_case the name is upper-cased before lookup, so the keys of values must then be upper
// case. Html bodies get each value escaped, while the rest of the body is copied unchanged.
std::string Fill_Placeholders(std::string_view body, const std::map<std::string, std::string>& values,
                              Body_Kind kind, bool ignore_case) {
    std::string filled;
    filled.reserve(body.size());
    std::size_t at = 0;
    while (true) {
        std::size_t open = body.find(Open, at);
        std::size_t close = open == std::string_view::npos ? open : body.find(Close, open + Open.size());
        // An opening with no closing after it ends the scan, and the rest of the body is copied as
        // it stands.
        if (close == std::string_view::npos) break;
        std::string_view name = body.substr(open + Open.size(), close - open - Open.size());
        // For "<!--^x<!--^A^-->" the first name read is "x<!--^A"; it is not found, so the scan
        // resumes at "x" and then fills A.
        auto found = values.find(ignore_case ? Upper_Case(name) : std::string(name));
        if (found == values.end()) {
            // Not one of ours: its opening stays, and the search goes on just after it.
            filled.append(body, at, open + Open.size() - at);
            at = open + Open.size();
            continue;
        }
        filled.append(body, at, open - at);
        filled += kind == Body_Kind::Html ? Html_Escape(found->second) : found->second;
        at = close + Close.size();
    }
    filled.append(body, at, std::string_view::npos);
    return filled;
}

}  // namespace kivo
