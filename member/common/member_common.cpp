#include "kivo/member/common.h"

#include "kivo/config_file.h"
#include "kivo/output.h"
#include "kivo/program_addresses.h"
#include "kivo/request.h"
#include "kivo/same_site.h"
#include "kivo/settings.h"
#include "kivo/text.h"

namespace kivo {

void Redirect_To_Page(const std::string& name) {
    // From the settings the request has read (or reads now, once).
    Redirect(Front_Address(Read_Setting(Default_Config, "kivo.cgi_Alias")) + "?page=" + name);
    End_Process(0);
}

void Require_Site_Form(const std::string& form_page) {
    if (Site_Form_Post()) return;
    // A link opened from a mail, a chat or another site's page carries the member's cookies too,
    // and so does an address that the site's own page loads for an ad: it is shown the way to the
    // form instead of being carried out.
    std::string form = Front_Address(Read_Setting(Default_Config, "kivo.cgi_Alias", 3)) + "?page=" + form_page;
    Header_Line("Status", "403 Forbidden");
    Content_Type("text/html");
    Write_Line("<!DOCTYPE html>", 0);
    Write_Line("<html>", 0);
    Write_Line("<head>", 0);
    Write_Line("<title>Nothing was changed</title>", 0);
    Write_Line("<link rel=\"stylesheet\" type=\"text/css\" href=\"" + Escaped(Config_Pages_Url) + "/styles/kivo.css\">", 0);
    Write_Line("</head>", 0);
    Write_Line("<body>", 0);
    Write_Line("<div class=\"main\">", 0);
    Write_Line("<h3>Nothing was changed</h3>", 0);
    Write_Line("<p>This change is made from the site's own form only, never from a link or another site's page.</p>", 0);
    Write_Line("<p><a id=\"site_form\" href=\"" + Escaped(form) + "\">Go to the form</a></p>", 0);
    Write_Line("</div>", 0);
    Write_Line("</body>", 0);
    Write_Line("</html>", 0);
    End_Process(0);
}

}  // namespace kivo
