// The admin pages' HTML writers: every value they are given is escaped or encoded where it lands,
// and the page's own literals are written as they stand.
#include <gtest/gtest.h>

#include <string>

#include "admin_access.h"
#include "admin_html.h"
#include "kivo/config_file.h"

using namespace kivo;

namespace {

// Every character with an HTML or URL meaning here, plus a space, a percent sign and a non-ASCII
// byte.
const std::string Hostile = "a&b \"c\" <d> 'e' %f\xE9";

// Sets the pages address and the console's CP and VC, which the writers read. Admin_Url and
// With_Pair add CP and VC, and Picture_Link puts pictures under the pages address. Each value
// holds a character that must be escaped or encoded.
struct Session {
    Session() {
        Config_Pages_Url = "http://site.test/p\"ages";
        Admin_CP = "c&p";
        Admin_VC = "123";
    }
};

}  // namespace

TEST(AdminHtml, ValuesAreEscapedWhereTheyLandAndLiteralsStandAsWritten) {
    // Made before the cases, whose writers run as the array is built and read these settings.
    Session session;
    struct Case {
        const char* Name;
        Html Written;
        std::string Expected;
    } cases[] = {
        {"escaped text", "<b>" + Escaped(Hostile) + "</b>",
         "<b>a&amp;b &quot;c&quot; &lt;d&gt; &#39;e&#39; %f\xE9</b>"},
        {"query values encoded, then the address escaped",
         Plain_Link(Admin_Url("kivo08.cgi").With_Op("DEL_USER").With("USER", Hostile), "x"),
         "<a href=\"kivo08.cgi?CP=c%26p&amp;VC=123&amp;Op=DEL_USER&amp;USER=a%26b%20%22c%22%20%3Cd%3E%20%27e%27%20%25f%E9\">"
         "x</a>"},
        {"an operation that is not a word is encoded like a value",
         Plain_Link(Url("kivo08.cgi").With_Op("A B&C").With_Pair(), "x"),
         "<a href=\"kivo08.cgi?Op=A%20B%26C&amp;CP=c%26p&amp;VC=123\">x</a>"},
        {"a built name and an anchor in a link",
         Plain_Link(Url("kivo04.cgi").With(Field::Built("P&Q"), "1").At(Field::Built("x y")), "x"),
         "<a href=\"kivo04.cgi?P%26Q=1#x%20y\">x</a>"},
        {"a configured address is used as stored and escaped",
         Plain_Link(Url::Configured("http://h/d?a=1&b=\"", "/index.html"), "x", {.Target = "_BLANK"}),
         "<a href=\"http://h/d?a=1&amp;b=&quot;/index.html\" target=\"_BLANK\">x</a>"},
        {"a hint link with its look",
         Hint_Link(Url("kivo14.cgi"), "It's a \\ hint.", "Go",
                   {.Target = "F", .Style = "font-size:10px", .On_Click = "go()"}),
         "<a href=\"kivo14.cgi\" target=\"F\" style=\"font-size:10px\" onClick=\"go()\" "
         "onMouseover=\"window.status='It\\&#39;s a \\\\ hint.';return true\" "
         "onMouseout=\"window.status='';return true\">Go</a>"},
        {"a picture link: the hint is also the picture's text",
         Picture_Link(Url("kivo08.cgi"), "edit.jpg", "View / Edit details."),
         "<a href=\"kivo08.cgi\" onMouseover=\"window.status='View / Edit details.';return true\" "
         "onMouseout=\"window.status='';return true\"><img src=\"http://site.test/p&quot;ages/pics/edit.jpg\" "
         "alt=\"View / Edit details.\" border=0></a>"},
        {"a hidden field's value", Hidden_Input("USER", Hostile),
         "<input type=hidden name=\"USER\" value=\"a&amp;b &quot;c&quot; &lt;d&gt; &#39;e&#39; %f\xE9\">"},
        {"a hidden field of a built name", Hidden_Input(Field::Built("SEARCH_BY_\"x\""), "YES"),
         "<input type=hidden name=\"SEARCH_BY_&quot;x&quot;\" value=\"YES\">"},
        {"a literal label stands as written", Submit_Button("BACK", "<< Back <<"),
         "<input class=\"button\" type=submit name=\"BACK\" value=\"<< Back <<\" "
         "onClick=\"javascript:this.disabled=true;this.form.submit()\">"},
        {"a label from a value is escaped", Submit_Button(Field::Built("ADD"), Escaped("\">x"), Button_Size::Small),
         "<input class=\"smallbutton\" type=submit name=\"ADD\" value=\"&quot;&gt;x\" "
         "onClick=\"javascript:this.disabled=true;this.form.submit()\">"},
    };
    // A query value is percent-encoded (a space as %20, & as %26, the byte as %E9), then the whole
    // address is HTML-escaped, so the separators become &amp;. A configured address is only
    // escaped, not encoded. A status hint's backslash is doubled and its apostrophe written as
    // \&#39;. A literal label stands as written, and an Escaped one is not escaped again.
    for (const Case& c : cases) EXPECT_EQ(c.Written.View(), c.Expected) << c.Name;
}
