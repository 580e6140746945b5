#include "dump_staging.h"

#include "kivo/database.h"
#include "kivo/schema.h"

namespace kivo {

namespace {

// The line by which newer dump programs have the mysql client refuse its own commands: it
// restricts the client, so it passes as it stands.
constexpr std::string_view Sandbox_Line = "/*M!999999\\- enable the sandbox mode */";

// The site's tables only; the staging prefix must still fit the server's 64 bytes.
constexpr std::size_t Longest_Table = 64 - Staging_Prefix.size();

bool Take(std::string_view& text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) return false;
    text.remove_prefix(prefix.size());
    return true;
}

// A backquoted table name of the site's: "KIVO" and letters, digits and "_".
bool Take_Table(std::string_view& text, std::string& table) {
    if (!Take(text, "`")) return false;
    std::size_t end = text.find('`');
    if (end == std::string_view::npos) return false;
    table = std::string(text.substr(0, end));
    text.remove_prefix(end + 1);
    return table.rfind("KIVO", 0) == 0 && Is_Column_Name(table, Longest_Table);
}

// Whether the statement is one the dump program writes; if so its staging form goes to out and a
// table it makes to made.
bool Stage_Statement(std::string_view statement, std::string& out, std::string& made) {
    // The statement's head, its table, and what follows the table's name.
    std::string_view head, after;
    std::string table;
    auto names = [&](std::string_view prefix) {
        std::string_view rest = statement;
        if (!Take(rest, prefix) || !Take_Table(rest, table)) return false;
        head = prefix;
        after = rest;
        return true;
    };
    bool known = false;
    if (names("DROP TABLE IF EXISTS ")) known = after == ";";
    else if (names("CREATE TABLE ")) known = after.substr(0, 2) == " (";
    else if (names("LOCK TABLES ")) known = after == " WRITE;";
    else if (names("/*!40000 ALTER TABLE ")) known = after == " DISABLE KEYS */;" || after == " ENABLE KEYS */;";
    // The rows stand on the statement's first line or on lines of their own.
    else if (names("INSERT INTO ")) known = after.substr(0, 8) == " VALUES " || after.substr(0, 8) == " VALUES\n";
    if (known) {
        if (head == "CREATE TABLE ") made = table;
        out.assign(head).append("`").append(Staging_Prefix).append(table).append("`").append(after);
        return true;
    }
    if (!table.empty()) return false;
    // The session settings around the tables, in version comments: "/*!40101 SET NAMES utf8mb4 */;".
    std::string_view rest = statement;
    bool setting = statement == "UNLOCK TABLES;";
    if (Take(rest, "/*!") || Take(rest, "/*M!")) {
        std::size_t digits = rest.find_first_not_of("0123456789");
        rest.remove_prefix(digits == std::string_view::npos ? rest.size() : digits);
        setting = digits > 0 && rest.substr(0, 5) == " SET " && rest.find_first_of("()") == std::string_view::npos &&
                  rest.find("*/") == rest.size() - 3 && rest.substr(rest.size() - 3) == "*/;";
    }
    if (setting) out.assign(statement);
    return setting;
}

// Reads one line of a statement, outside its quoted texts, as the mysql client splits them: false
// for what the client would take for a command or a comment, or for a ";" before the line's end
// (a second statement on the line); ends tells whether the line's last ";" ends the statement.
bool Scan_Line(std::string_view line, char& quote, bool& ends) {
    bool escaped = false;
    ends = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quote) {
            if (escaped) escaped = false;
            else if (c == '\\' && quote != '`') escaped = true;
            else if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"' || c == '`') quote = c;
        else if (c == '\\' || c == '#' || (c == '-' && i + 1 < line.size() && line[i + 1] == '-')) return false;
        else if (c == ';') {
            if (i + 1 != line.size()) return false;
            ends = true;
        }
    }
    // An escape at a line's end would join the quoted text to the next line.
    return !escaped;
}

}  // namespace

Staged_Dump Stage_Dump(std::istream& dump, std::ostream& staged_dump) {
    Staged_Dump staged;
    std::string line, statement, written, made, first_line;
    char quote = 0;
    long long number = 0, first_number = 0;
    auto refuse = [&](long long at, const std::string& text) {
        staged.Refused_Line_Number = at;
        staged.Refused_Line = text;
        return staged;
    };
    while (std::getline(dump, line)) {
        ++number;
        if (statement.empty() && !quote) {
            bool comment = line.empty() || line == "--" || line.rfind("-- ", 0) == 0 ||
                           line.substr(0, line.find_last_not_of(' ') + 1) == Sandbox_Line;
            if (comment) {
                staged_dump << line << '\n';
                continue;
            }
        }
        bool ends = false;
        if (!Scan_Line(line, quote, ends)) return statement.empty() ? refuse(number, line) : refuse(first_number, first_line);
        if (statement.empty()) {
            first_number = number;
            first_line = line;
        }
        if (!statement.empty()) statement.push_back('\n');
        statement += line;
        if (!ends || quote) continue;
        made.clear();
        if (!Stage_Statement(statement, written, made)) return refuse(first_number, first_line);
        if (!made.empty()) staged.Tables.push_back(made);
        staged_dump << written << '\n';
        statement.clear();
    }
    if (!statement.empty() || quote) return refuse(first_number, "");
    staged.Ok = !dump.bad() && staged_dump.flush();
    return staged;
}

std::string Restore_Tables_Condition() {
    // "_" alone matches any byte: escaped, only the restore's own tables are taken.
    auto names_of = [](std::string_view prefix) {
        std::string pattern;
        for (char c : prefix) pattern += c == '_' ? std::string("\\_") : std::string(1, c);
        return "TABLE_NAME LIKE " + Sql_Quote(pattern + "KIVO%");
    };
    return "(" + names_of(Staging_Prefix) + " OR " + names_of(Replaced_Prefix) + ")";
}

std::string Restore_Leftovers_Script() {
    std::string lock = Lock_Name(Restore_Lock);
    return "-- A restore cut short (its program or the database killed) leaves its staging and replaced tables\n"
           "-- behind, and with them copies of the site's triggers under names that this script gives: they go\n"
           "-- first, unless a restore runs now (it holds their lock, and drops them itself).\n"
           "SET SESSION group_concat_max_len = 1048576;\n"
           "SET @restore_free = GET_LOCK(" + lock + ", 0);\n"
           "SET @leftovers = (SELECT GROUP_CONCAT('`', REPLACE(TABLE_NAME, '`', '``'), '`') FROM information_schema.TABLES\n"
           "  WHERE TABLE_SCHEMA = DATABASE() AND " + Restore_Tables_Condition() + " AND @restore_free = 1);\n"
           "EXECUTE IMMEDIATE IFNULL(CONCAT('DROP TABLE IF EXISTS ', @leftovers), 'DO 0');\n"
           "DO RELEASE_LOCK(" + lock + ");\n";
}

}  // namespace kivo
