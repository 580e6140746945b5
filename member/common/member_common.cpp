#include "kivo/member/common.h"

#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/text.h"

namespace kivo {

std::string Get_Cookie_Value(const std::string& name) {
    std::string header = Get_Env_Var("HTTP_COOKIE");
    if (header.empty() || name.empty()) return {};
    std::string_view searched = std::string_view(header).substr(0, Max_Text);
    std::size_t position = searched.find(name);
    if (position == std::string_view::npos) return {};
    if (searched.find(name + "=;") != std::string_view::npos) return {};
    // The one character after the name (normally "=") is passed over unread.
    std::size_t start = position + name.size() + 1;
    if (start >= header.size()) return {};
    std::size_t end = header.find(';', start);
    if (end == std::string::npos) end = header.size();
    return Cut(std::string_view(header).substr(start, end - start));
}

void Redirect_To_Page(const std::string& name) {
    Db_Query(1, "SELECT Val FROM KIVO_Default_Config WHERE Opt='kivo.cgi_Alias'");
    Redirect(Db_Field(1, 0, 0) + "?page=" + name);
    End_Process(0);
}

}  // namespace kivo
