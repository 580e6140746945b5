// The HTML of the ad kinds written into a page: banner, iframe, and the pop-up window's script.
#include "kivo/public/ptc_ads.h"
#include "kivo/program_addresses.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "kivo/web_address.h"

namespace kivo {

namespace {

// Width or height of a pop-up: the stored text read as a whole number (nothing readable: 0).
long long Stored_Whole(const std::string& text) { return Read_Whole(text).value_or(0); }

// The campaign's name as part of a script variable: letters, digits and "_" only.
std::string Script_Name(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')) c = '_';
    return out;
}

// A text inside a quoted string of the pop-up's script that the script writes into its window as
// HTML: no backslash or line end of the advertiser's may end the string (a backslash is doubled, a
// control byte becomes a blank), and escaped for HTML, so that no quote ends it either.
Html Script_Html(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (static_cast<unsigned char>(c) < 0x20) out += ' ';
        else out += c;
    }
    return Escaped(out);
}

}  // namespace

void Write_Banner_Ad(Html& value, const std::string& name, const std::string& click_program,
                     const std::string& image, const std::string& width, const std::string& height,
                     const std::string& alt, const Html& id_suffix) {
    if (!Is_Web_Address(image)) return;
    // The advertiser's texts are attribute values and the name a link parameter, never markup; the
    // sizes are the columns' whole numbers.
    Html alt_text = Escaped(alt);
    value += "<a id=\"PTC_" + Escaped(name);
    value += id_suffix;
    value += "\" href=\"/cgi-bin/" + Escaped(Click_Program(click_program)) + "?id=" + Url_Value(name) +
             "&type=ptc\" target=\"_blank\"><img src=\"" + Escaped(image) + "\" width=" + Escaped(width) +
             " height=" + Escaped(height) + " alt=\"" + alt_text + "\" title=\"" + alt_text +
             "\" style=\"border:0\"></a>";
}

void Write_Iframe_Ad(Html& value, const std::string& name, const std::string& url,
                     const std::string& width, const std::string& height, const std::string& alt) {
    // A browser runs a frame's "javascript:" address in the site's own origin, with the member's
    // rights.
    if (!Is_Web_Address(url)) return;
    value += "<iframe id=\"PTC_" + Escaped(name) + "_IFRAME\" src=\"" + Escaped(url) + "\" width=" + Escaped(width) +
             "px height=" + Escaped(height) + "px>\n" + Escaped(alt) + "\n</iframe>";
}

// A pop-up (or, kept behind, a pop-under) window written from the page's script, holding the
// advertiser's picture, which links to the click program.
void Write_Popup_Ad(Html& value, const std::string& name, const std::string& click_program,
                    const std::string& image, const std::string& width, const std::string& height,
                    const std::string& title, bool under) {
    if (!Is_Web_Address(image)) return;
    bool msie = Get_Env_Var("HTTP_USER_AGENT").find("MSIE") != std::string::npos;
    long long w = Stored_Whole(width), h = Stored_Whole(height);
    // Other browsers open the window 20 pixels larger each way, then set its inner size.
    long long frame = msie ? 0 : 20;
    Html window = "PTC_" + Escaped(Script_Name(name)) + "_PopUp";
    Html write = "    " + window + ".document.write(";
    value += "<script language=\"javascript\" type=\"text/javascript\" defer>\n  <!--\n";
    value += "    " + window + " = window.open(\"\",\"" + window + "\",\"width=" + Escaped(std::to_string(w + frame)) +
             ",height=" + Escaped(std::to_string(h + frame)) +
             ",resizable=no,scrollbars=no,toolbar=no,location=no,status=no,left=100,top=100\");\n";
    value += "    " + window + ".blur();\n";
    value += "    " + window + ".document.open();\n";
    value += write + "'<html>\\n' );\n";
    value += write + "'  <head><title>" + Script_Html(title) + "</title></head>\\n');\n";
    value += write + "'  <body scroll=\"no\" bgcolor=black style=\"margin:0px;padding:0px;overflow:hidden\" "
                     "onLoad=\"window.status=\\' \\';return true\">\\n');\n";
    // A plain link, never a "javascript:" address: a browser decodes "%27" in one before it runs it,
    // so a stored value could end its string. The name is a URL value inside the attribute, and the
    // whole tag a script string. The click opens the click program in a new window, then the
    // pop-up closes.
    Html link = "<a href=\"/cgi-bin/" + Escaped(Click_Program(click_program)) + "?id=" + Url_Value(name) +
                "&amp;type=ptc\" target=\"_blank\" onclick=\"window.close()\">";
    value += write + "'    " + Script_String(link.View()) + "\\n');\n";
    value += write + "'      <img id=\"PTC_Image\" src=\"" + Script_Html(image) + "\" width=" + Escaped(width) +
             "px height=" + Escaped(height) +
             "px style=\"border:0px;margin:0px;padding:px;display:block\" onMouseover=\"window.status=\\' \\';"
             "return true\">\\n');\n";
    value += write + "'    </a>\\n');\n";
    value += write + "'  </body>\\n');\n";
    value += write + "'</html>\\n');\n";
    value += "    " + window + ".document.close();\n";
    if (!msie) {
        value += "    " + window + ".innerWidth = " + Escaped(std::to_string(w)) + ";\n";
        value += "    " + window + ".innerHeight = " + Escaped(std::to_string(h)) + ";\n";
    }
    if (!under) value += "    " + window + ".focus();\n";
    value += "    if ( " + window + ".opener == null) " + window + ".opener = self;\n";
    value += "  //-->\n</script>";
}

}  // namespace kivo
