#include "kivo/member/common.h"

#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/text.h"

namespace kivo {

std::string Get_Escaped_Value(const std::string& name) {
    std::string value = Cgi_Var(name);
    std::string escaped;
    escaped.reserve(value.size() + 8);
    for (char c : value) {
        if (c == '"' || c == '\'' || c == '\\') escaped.push_back('\\');
        escaped.push_back(c);
    }
    return escaped;
}

void Redirect_To_Page(const std::string& name) {
    Db_Query(1, "SELECT Val FROM KIVO_Default_Config WHERE Opt='kivo.cgi_Alias'");
    Redirect(Db_Field(1, 0, 0) + "?page=" + name);
    End_Process(0);
}

}  // namespace kivo
