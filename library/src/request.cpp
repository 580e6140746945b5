/*
 * Parses the CGI request into one shared table of names, each with its values in arrival order,
 * from QUERY_STRING for GET or from the body for POST. Cgi_Init fills the table, and Find_Cgi_Var,
 * Next_Cgi_Value and Cgi_Var read it through a shared cursor. Library_Init and Free_Cgi_Vars empty
 * it again between requests.
 */
#include "kivo/request.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <unistd.h>

#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/text.h"

namespace kivo {

Error_Handler_Proc Error_Handler = Error_Page;

namespace {

const Html Error_Title = "Kivoforge&trade; Error";

// One entry per distinct name; a repeated name adds to the values of its first entry.
std::vector<Cgi_Entry> Table;
// Cursor_Var picks the entry and Cursor_Value the next of its values for Next_Cgi_Value;
// Find_Cgi_Var sets both.
std::size_t Cursor_Var = 0;
std::size_t Cursor_Value = 0;
std::string Method;

// -1 for anything but a hexadecimal digit of either case.
int Hex_Digit_Value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Names are compared exactly, so "a" and "A" are separate entries. The limits go to Error_Handler
// before the value is stored.
void Add_Value(std::string name, std::string value) {
    for (auto& entry : Table) {
        if (entry.Name == name) {
            if (entry.Values.size() >= Max_Cgi_Values)
                Error_Handler(Error_Title,
                              "Your are trying to use more than max values allowed for a given variable!");
            entry.Values.push_back(std::move(value));
            return;
        }
    }
    if (Table.size() >= Max_Cgi_Vars)
        Error_Handler(Error_Title, "Your are trying to use more than max variables allowed!");
    Table.push_back(Cgi_Entry{std::move(name), {std::move(value)}});
}

}  // namespace

// Puts back the default error handler and empties the request, the output state and the database
// connection, so that a new request starts from nothing.
void Library_Init() {
    Error_Handler = Error_Page;
    Table.clear();
    Cursor_Var = Cursor_Value = 0;
    Method.clear();
    Reset_Output();
    Db_Close();
}

std::string Percent_Decode(std::string_view text, Plus_Sign plus) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+' && plus == Plus_Sign::Blank) {
            c = ' ';
        } else if (c == '%' && i + 2 < text.size()) {
            int hi = Hex_Digit_Value(text[i + 1]);
            int lo = Hex_Digit_Value(text[i + 2]);
            // A "%" without two hexadecimal digits is kept as it stands.
            if (hi >= 0 && lo >= 0) {
                c = static_cast<char>(hi * 16 + lo);
                i += 2;
            }
        }
        decoded.push_back(c);
    }
    return decoded;
}

// For example "a%00b" and "a\0b" both give "a".
std::string Url_Decode(const std::string& encoded) {
    std::string decoded = Percent_Decode(encoded, Plus_Sign::Blank);
    // A NUL byte, typed or decoded, ends the text.
    decoded.resize(std::min(decoded.find('\0'), decoded.size()));
    return decoded;
}

// Splits on "&" only, and each side of the first "=" is decoded on its own. "a=1&a=2&b" gives a
// with "1","2" and b with an empty value. The count returned is that of distinct names in the
// whole table, not of pairs parsed.
std::size_t Parse_Cgi_Vars(const std::string& encoded) {
    std::size_t start = 0;
    // The "<=" lets the last segment after the final "&" be read; start goes past the size once it
    // is taken.
    while (start <= encoded.size()) {
        std::size_t end = encoded.find('&', start);
        if (end == std::string::npos) end = encoded.size();
        std::string segment = encoded.substr(start, end - start);
        start = end + 1;
        // Empty segments ("&&", a trailing "&") and nameless ones carry nothing to look up.
        if (segment.empty()) continue;
        std::size_t eq = segment.find('=');
        std::string name = Url_Decode(segment.substr(0, eq));
        std::string value = eq == std::string::npos ? std::string() : Url_Decode(segment.substr(eq + 1));
        if (name.empty()) continue;
        Add_Value(std::move(name), std::move(value));
    }
    return Table.size();
}

const std::string& Get_Request_Method() { return Method; }

void Read_Query_String() {
    const char* query = std::getenv("QUERY_STRING");
    if (query && *query) Parse_Cgi_Vars(query);
}

void Read_Post_Data() {
    const char* length_text = std::getenv("CONTENT_LENGTH");
    if (!length_text) return;
    long long length = 0;
    // An absent, unparsable, zero or negative length reads nothing.
    if (!Parse_Whole(length_text, length) || length <= 0) return;
    // No form of the site comes near this size: a larger body is refused before it is read.
    if (length > static_cast<long long>(Max_Body_Size))
        Error_Handler(Error_Title, "The request is larger than the site accepts.");
    std::string type = Upper_Case(Get_Env_Var("CONTENT_TYPE"));
    // The upper-cased type must equal one of these two in full; any other body is left unread.
    if (type != "APPLICATION/X-WWW-FORM-URLENCODED" && type != "TEXT/PLAIN") return;
    // Read in chunks so that a claimed length never reserves memory the body does not bring.
    std::string body;
    char buffer[65536];
    while (static_cast<long long>(body.size()) < length) {
        std::size_t want = static_cast<std::size_t>(
            std::min<long long>(sizeof buffer, length - static_cast<long long>(body.size())));
        ssize_t got = read(0, buffer, want);
        // End of input or a read error stops early, and what arrived is parsed as it is.
        if (got <= 0) break;
        body.append(buffer, static_cast<std::size_t>(got));
    }
    Parse_Cgi_Vars(body);
}

// Any method but POST or GET goes to Error_Handler, and no variable is read then.
void Cgi_Init() {
    Method = Get_Env_Var("REQUEST_METHOD");
    if (Method == "POST") {
        Read_Post_Data();
    } else if (Method == "GET") {
        Read_Query_String();
    } else {
        Error_Handler(Error_Title, "No REQUEST_METHOD passed from server!");
    }
}

// After Find_Cgi_Var, each call gives the next value of that name, then null once they run out or
// when the name was not found.
const std::string* Next_Cgi_Value() {
    if (Cursor_Var >= Table.size()) return nullptr;
    const auto& values = Table[Cursor_Var].Values;
    if (Cursor_Value >= values.size()) return nullptr;
    return &values[Cursor_Value++];
}

// Looks from the first entry, so a call always starts again at the first value of the name.
const std::string* Find_Cgi_Var(const std::string& name) {
    Cursor_Var = 0;
    while (Cursor_Var < Table.size() && Table[Cursor_Var].Name != name) ++Cursor_Var;
    Cursor_Value = 0;
    return Next_Cgi_Value();
}

// The first value only, and an empty string both for a missing name and for an empty value.
std::string Cgi_Var(const std::string& name) {
    const std::string* value = Find_Cgi_Var(name);
    return value ? *value : std::string();
}

// Also hands back the table's memory, not only its entries.
void Free_Cgi_Vars() {
    Table.clear();
    Table.shrink_to_fit();
    Cursor_Var = Cursor_Value = 0;
}

const std::vector<Cgi_Entry>& Cgi_Var_Table() { return Table; }

std::string Get_Env_Var(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? std::string(value) : std::string();
}

}  // namespace kivo
