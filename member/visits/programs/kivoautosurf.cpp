// kivoautosurf.cgi: the window of automatic surfing: a hidden frame that runs the surf, the surf
// bar with its clock, and the navigation window that shows each site and starts its timer.
#include <string>

#include "kivo/config_file.h"
#include "kivo/output.h"
#include "kivo/settings.h"
#include "kivo/text.h"
#include "kivo/visits/visit_request.h"

using namespace kivo;

int main() {
    Start_Visit_Request();
    Settings settings = Read_Settings(Default_Config, {"Site_Name", "NavBar_Frame_Size"});
    // The surf bar's share of the window, in percent; the navigation window takes the rest, so a
    // value of 15 gives rows "0%,15%,85%", with the first row being the hidden frame that runs the
    // surf.
    long long bar = Percent_Setting(Settings_Value(settings, "NavBar_Frame_Size"), 15);
    // Escaped once and used in both frame addresses below.
    Html pages = Escaped(Config_Pages_Url);
    Content_Type("text/html");
    // Each time the navigation window loads a site, Start_NavBar_Timer starts the countdown in the
    // hidden frame. Handle_Error returns true so that script errors, such as a call made before
    // that frame has loaded, are not reported to the member.
    for (const Html& line :
         {Html("<html>"), Html(" <head>"),
          "  <title>" + Escaped(Settings_Value(settings, "Site_Name")) + "</title>",
          Html("  <script Language=\"JavaScript\">"), Html("   <!--"),
          Html("   onerror = Handle_Error;"), Html("   function Handle_Error()"), Html("    {"),
          Html("     return true;"), Html("    };"), Html("    function Start_NavBar_Timer()"),
          Html("     {"), Html("      self.nvcrdt.Start_Timer()"), Html("     }"),
          Html("   //-->"), Html("  </script>"), Html(" </head>"),
          " <frameset name=\"autosurf_frameset\" rows=\"0%," + Escaped(std::to_string(bar)) + "%," + Escaped(std::to_string(100 - bar)) +
              "%\"  frameborder=no framespacing=0 border=0>",
          Html("  <frame name=\"nvcrdt\" src=\"kivonvcrdt.cgi\">"),
          "  <frame name=\"autosurf_bar\" src=\"" + pages + "/autosurf.html\">",
          "  <frame name=\"navigation_window\" src=\"" + pages + "/blank.html\" onLoad=\"Start_NavBar_Timer()\">",
          Html(" </frameset>"), Html(" <noframe>"),
          Html("  In order to view this page you need a frame capable browser."), Html(" </noframe>"),
          Html("</html>")})
        Write_Line(line, 0);
    End_Process(0);
}
