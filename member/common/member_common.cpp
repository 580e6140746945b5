#include "kivo/member/common.h"

#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/settings.h"
#include "kivo/text.h"

namespace kivo {

void Redirect_To_Page(const std::string& name) {
    // From the settings the request has read (or reads now, once).
    Redirect(Read_Setting(Default_Config, "kivo.cgi_Alias") + "?page=" + name);
    End_Process(0);
}

}  // namespace kivo
