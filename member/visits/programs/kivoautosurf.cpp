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
    if (!Start_Visit_Request())
        Error_Page("Can't connect to database.", "Please inform the site administrator about any problem.");
    Settings settings = Read_Settings(Default_Config, {"Site_Name", "NavBar_Frame_Size"});
    long long bar = Percent_Setting(Settings_Value(settings, "NavBar_Frame_Size"), 15);
    std::string pages = Html_Escape(Config_Pages_Url);
    Content_Type("text/html");
    for (const std::string& line :
         {std::string("<html>"), std::string(" <head>"),
          "  <title>" + Html_Escape(Settings_Value(settings, "Site_Name")) + "</title>",
          std::string("  <script Language=\"JavaScript\">"), std::string("   <!--"),
          std::string("   onerror = Handle_Error;"), std::string("   function Handle_Error()"), std::string("    {"),
          std::string("     return true;"), std::string("    };"), std::string("    function Start_NavBar_Timer()"),
          std::string("     {"), std::string("      self.nvcrdt.Start_Timer()"), std::string("     }"),
          std::string("   //-->"), std::string("  </script>"), std::string(" </head>"),
          " <frameset name=\"autosurf_frameset\" rows=\"0%," + std::to_string(bar) + "%," + std::to_string(100 - bar) +
              "%\"  frameborder=no framespacing=0 border=0>",
          std::string("  <frame name=\"nvcrdt\" src=\"kivonvcrdt.cgi\">"),
          "  <frame name=\"autosurf_bar\" src=\"" + pages + "/autosurf.html\">",
          "  <frame name=\"navigation_window\" src=\"" + pages + "/blank.html\" onLoad=\"Start_NavBar_Timer()\">",
          std::string(" </frameset>"), std::string(" <noframe>"),
          std::string("  In order to view this page you need a frame capable browser."), std::string(" </noframe>"),
          std::string("</html>")})
        Write_Line(line, 0);
    End_Process(0);
}
