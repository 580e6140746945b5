// The column types a sign-up field may take: a small grammar, so that nothing but a type reaches
// the statement that changes the accounts table.
#include <cctype>
#include <vector>

#include "kivo/text.h"
#include "signup_options.h"

namespace kivo {

namespace {

// Words, numbers and the signs "(", ")" and ",", blanks between them dropped.
bool Tokens_Of(std::string_view text, std::vector<std::string>& tokens) {
    // One pass over the text: any character other than a blank, a sign or a letter or digit
    // refuses the whole text, so quotes, dots or semicolons never reach a token. Letters and
    // digits run together: "VARCHAR ( 32 )" gives varchar, (, 32, ) and "int10" gives the single
    // word int10.
    std::size_t at = 0;
    while (at < text.size()) {
        char c = text[at];
        if (c == ' ' || c == '\t') {
            ++at;
        } else if (c == '(' || c == ')' || c == ',') {
            tokens.emplace_back(1, c);
            ++at;
        } else if (std::isalnum(static_cast<unsigned char>(c))) {
            std::size_t start = at;
            while (at < text.size() && std::isalnum(static_cast<unsigned char>(text[at]))) ++at;
            tokens.push_back(Lower_Case(text.substr(start, at - start)));
        } else {
            return false;
        }
    }
    return true;
}

// A number in parentheses from low to high, digits only.
bool Bounded(const std::string& token, int low, int high, int& value) {
    // Digits only: no sign.
    if (token.empty() || token[0] < '0' || token[0] > '9') return false;
    std::optional<long long> number = Read_Whole(token, low, high);
    if (!number) return false;
    value = static_cast<int>(*number);
    return true;
}

bool One_Of(const std::string& word, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (word == w) return true;
    return false;
}

}  // namespace

// The type is rebuilt from the tokens rather than copied, in lower case and without blanks: "INT (
// 11 ) UNSIGNED" becomes "int(11) unsigned". type is written only when every token was used, and
// is left as it was on refusal.
bool Parse_Column_Type(std::string_view text, std::string& type) {
    std::vector<std::string> t;
    if (text.size() > 64 || !Tokens_Of(text, t) || t.empty()) return false;
    const std::string& word = t[0];
    std::size_t at = 1;
    std::string result = word;
    bool number_type = false;
    // Moves past the next token only when it is the one asked for, so an optional part that is
    // absent uses up nothing.
    auto next = [&](const char* token) {
        if (at < t.size() && t[at] == token) return ++at, true;
        return false;
    };
    if (One_Of(word, {"tinyint", "smallint", "mediumint", "int", "integer", "bigint"})) {
        number_type = true;
        if (next("(")) {
            int width = 0;
            // The size check comes before t[at++], so "int(" ends in refusal instead of reading
            // past the tokens.
            if (at >= t.size() || !Bounded(t[at++], 1, 255, width) || !next(")")) return false;
            result.append("(").append(std::to_string(width)).append(")");
        }
    } else if (One_Of(word, {"float", "double", "real"})) {
        number_type = true;
    } else if (word == "decimal") {
        number_type = true;
        if (next("(")) {
            int precision = 0, scale = 0;
            if (at >= t.size() || !Bounded(t[at++], 1, 65, precision)) return false;
            result.append("(").append(std::to_string(precision));
            if (next(",")) {
                // The scale may not pass the precision: "decimal(10,2)" is kept and "decimal(5,6)"
                // refused. Without the comma, as in "decimal(8)", no scale is written.
                if (at >= t.size() || !Bounded(t[at++], 0, 30, scale) || scale > precision) return false;
                result.append(",").append(std::to_string(scale));
            }
            if (!next(")")) return false;
            result += ")";
        }
    } else if (One_Of(word, {"char", "varchar"})) {
        int length = 0;
        // A length is required here: a bare "varchar" is refused.
        if (!next("(") || at >= t.size() || !Bounded(t[at++], 1, 255, length) || !next(")")) return false;
        result.append("(").append(std::to_string(length)).append(")");
    } else if (!One_Of(word, {"date", "time", "datetime", "timestamp", "year", "tinytext", "text", "mediumtext",
                              "tinyblob", "blob", "mediumblob"})) {
        return false;
    }
    if (number_type && next("unsigned")) result += " unsigned";
    // Any token left over refuses, as in "int(11) zerofill" or "text unsigned", since unsigned is
    // taken only after a number type.
    if (at != t.size()) return false;
    type = result;
    return true;
}

}  // namespace kivo
