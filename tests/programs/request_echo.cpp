// A test program: reads its request like every site program and prints the variable table,
// one entry a line: the name, then each value after a tab, unprintable bytes as \xHH. The lines go
// through the page writer like any page, so & < > " ' show as their entities.
#include <cstdio>
#include <string>

#include "kivo/output.h"
#include "kivo/request.h"

using namespace kivo;

namespace {
std::string Visible(const std::string& text) {
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out.push_back(c);
        }
    }
    return out;
}
}  // namespace

int main() {
    Cgi_Init();
    Content_Type("text/plain");
    for (const auto& entry : Cgi_Var_Table()) {
        std::string line = Visible(entry.Name);
        for (const auto& value : entry.Values) line += "\t" + Visible(value);
        Write_Line(Escaped(line), 0);
    }
    Write_Line("first(page)=" + Escaped(Visible(Cgi_Var("page"))), 0);
    Free_Cgi_Vars();
    End_Process(0);
}
