#include "kivo/member/common.h"

#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/text.h"

namespace kivo {

void Redirect_To_Page(const std::string& name) {
    Db_Query(1, "SELECT Val FROM KIVO_Default_Config WHERE Opt='kivo.cgi_Alias'");
    Redirect(Db_Field(1, 0, 0) + "?page=" + name);
    End_Process(0);
}

}  // namespace kivo
