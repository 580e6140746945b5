// Values of the request (an environment variable, a request variable, a cookie) and small scripts
// that drive the visitor's browser: cookies, a delayed redirect, alerts, window actions and new
// windows. The request's values are written as text, for a page text or a quoted attribute: they
// are the visitor's, or anybody's who sends him a link, never markup. Arguments are the page
// file's own and are pasted as written; a list whose separators are missing is no marker of ours
// and stays in the page as written, rather than becoming a broken script.
#include <initializer_list>

#include "kivo/login_cookies.h"
#include "kivo/login_guard.h"
#include "kivo/public/markers.h"
#include "kivo/random.h"
#include "kivo/request.h"
#include "kivo/text.h"

namespace kivo {

namespace {

bool Environment_Value(const Marker_Call& call, Html& value) {
    value += Escaped(Get_Env_Var(One_Argument(call.Arguments)));
    return true;
}

bool Request_Value(const Marker_Call& call, Html& value) {
    value += Escaped(Cgi_Var(One_Argument(call.Arguments)));
    return true;
}

// The single-message sender passes on, as "wait", the whole minutes until a held mail can go:
// a sentence that says so, or nothing. Only a number within the mail limits' window is shown.
bool Mail_Wait(const Marker_Call&, Html& value) {
    long long minutes = 0;
    if (!Parse_Whole(Cgi_Var("wait"), minutes) || minutes < 1 || minutes * 60 > Mails_About("").Window_Seconds)
        return true;
    value += "<p class=\"wait\">No mail went out this time: that address, or the address you asked from, has had "
             "its mails for now. A mail can go again in " +
             Escaped(std::to_string(minutes)) + (minutes == 1 ? Html(" minute") : Html(" minutes")) + ".</p>";
    return true;
}

bool Cookie_Value(const Marker_Call& call, Html& value) {
    value += Escaped(Get_Cookie_Value(One_Argument(call.Arguments)));
    return true;
}

// The script block around the marker's own lines; the block itself ends without a line end.
void Script_Block(std::initializer_list<std::string> lines, Html& value) {
    value += "<script language=\"javascript\" type=\"text/javascript\" defer>\n  <!--\n";
    // Each line is the page file's own script: its arguments pasted as written, with the marker's
    // fixed text and window numbers around them.
    for (const std::string& line : lines) value += Raw_Markup(line) + "\n";
    value += "  //-->\n</script>";
}

// After the name: five arguments up to the next comma, then exactly the one character after the
// fifth comma (the secure flag).
bool Cookie_Arguments(std::string_view arguments, Marker_Arguments& out) {
    out = Marker_Arguments{};
    std::size_t start = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        std::size_t comma = arguments.find(',', start);
        if (comma == std::string_view::npos) return false;
        out[i] = Cut(arguments.substr(start, comma - start));
        start = comma + 1;
    }
    if (start >= arguments.size()) return false;
    out[5] = std::string(1, arguments[start]);
    return true;
}

bool Set_Cookie(const Marker_Call& call, Html& value) {
    Marker_Arguments a;
    if (!Cookie_Arguments(call.Arguments, a)) return false;
    const std::string &name = a[0], &text = a[1], &seconds = a[2], &path = a[3], &domain = a[4], &secure = a[5];
    std::string cookie = Cut("\"" + name + "=" + text + "; expires=\" + ExpirationDate.toGMTString() + \";\"");
    if (path != "0") cookie = Cut(cookie + " + \" path=" + path + ";\"");
    if (domain != "0") cookie = Cut(cookie + " + \" domain=" + domain + ";\"");
    if (secure != "0") cookie = Cut(cookie + " + \" secure;\"");
    Script_Block({"    var DateVar = new Date();",
                  Cut("    var ExpirationDate = new Date(DateVar.getTime()+1000*" + seconds + ");"),
                  Cut("    document.cookie = " + cookie + ";")},
                 value);
    return true;
}

// An expiry in the past removes the cookie; it must name the path that the login cookies are set
// with, or the browser keeps them and only adds a cookie of its own for the page's folder.
bool Delete_Cookie(const Marker_Call& call, Html& value) {
    Script_Block({Cut("    document.cookie = \"" + One_Argument(call.Arguments) +
                      "=null; expires=Thu, 01 Jan 1970 00:00:00 GMT; path=/;\";")},
                 value);
    return true;
}

// A script that runs an action, the first argument pasted into it, after the seconds.
bool Delayed(std::string_view before, std::string_view after, const Marker_Call& call, Html& value) {
    Marker_Arguments a;
    if (!Argument_List(call.Arguments, 2, a)) return false;
    std::string action = std::string(before) + a[0] + std::string(after);
    Script_Block({Cut("    self.setTimeout('" + action + "',1000*" + a[1] + ");")}, value);
    return true;
}

bool Http_Redirect(const Marker_Call& call, Html& value) {
    return Delayed("document.location = \"", "\"", call, value);
}

bool Alert(const Marker_Call& call, Html& value) { return Delayed("alert(\"", "\")", call, value); }

bool Status(const Marker_Call& call, Html& value) { return Delayed("window.status = \"", "\"", call, value); }

// A window action after the seconds: the whole argument text but its last character.
template <const char* Action>
bool Window_Action(const Marker_Call& call, Html& value) {
    Script_Block({Cut(std::string("    self.setTimeout('") + Action + "',1000*" + One_Argument(call.Arguments) + ");")},
                 value);
    return true;
}

constexpr char Blur_Action[] = "window.blur()";
constexpr char Focus_Action[] = "window.focus()";
constexpr char Close_Action[] = "window.close()";

bool Refresh(const Marker_Call& call, Html& value) {
    std::string seconds = One_Argument(call.Arguments);
    Script_Block({"    var CurrentURL = unescape(window.location);",
                  Cut("    self.setTimeout('window.location = CurrentURL',1000*" + seconds + ");")},
                 value);
    return true;
}

// Each new window gets a name of its own, so that a second one does not load into the first.
std::string Window_Number() { return std::to_string(Secure_Random_Below(1000000)); }

bool New_Window(const Marker_Call& call, Html& value) {
    Marker_Arguments a;
    if (!Argument_List(call.Arguments, 2, a)) return false;
    Script_Block({Cut("    self.setTimeout('window.open(\"" + a[0] + "\",\"") + Window_Number() +
                  Cut("\",\"location=yes,menubar=yes,status=yes,toolbar=yes,resizable=yes\")',1000*" + a[1] + ");")},
                 value);
    return true;
}

// The window's features, from the closing quote of its name on.
std::string Small_Window_Features(const Marker_Arguments& a) {
    return Cut("\",\"width=" + a[1] + ",height=" + a[2] + ",left=" + a[3] + ",top=" + a[4] +
               ",location=no,resizable=no,status=no,toolbar=no,scrollbars=no\");");
}

bool Popup(const Marker_Call& call, Html& value) {
    Marker_Arguments a;
    if (!Argument_List(call.Arguments, 5, a)) return false;
    Script_Block({Cut("    window.open(\"" + a[0] + "\",\"") + Window_Number() + Small_Window_Features(a)}, value);
    return true;
}

// Opens at once, sends the new window behind and brings the page's own window to the front.
bool Popunder(const Marker_Call& call, Html& value) {
    Marker_Arguments a;
    if (!Argument_List(call.Arguments, 5, a)) return false;
    std::string number = Window_Number();
    Script_Block({"    window" + number + Cut(" = window.open(\"" + a[0] + "\",\"") + number + Small_Window_Features(a),
                  "    window" + number + ".blur();", "    window.focus();"},
                 value);
    return true;
}

const Marker_Entry Request_Marker_Entries[] = {
    {"GET_ENV", true, Environment_Value},
    {"GET_VALUE", true, Request_Value},
    {"SET_COOKIE", true, Set_Cookie},
    {"DELETE_COOKIE", true, Delete_Cookie},
    {"GET_COOKIE", true, Cookie_Value},
    {"HTTP_REDIRECT", true, Http_Redirect},
    {"MAIL_WAIT", false, Mail_Wait},
};

const Marker_Entry Browser_Marker_Entries[] = {
    {"ALERT", true, Alert},
    {"STATUS", true, Status},
    {"BLUR", true, Window_Action<Blur_Action>},
    {"FOCUS", true, Window_Action<Focus_Action>},
    {"CLOSE", true, Window_Action<Close_Action>},
    {"REFRESH", true, Refresh},
    {"NEW_WINDOW", true, New_Window},
    {"POPUP", true, Popup},
    {"POPUNDER", true, Popunder},
};

}  // namespace

extern const Marker_Family Request_Markers = Request_Marker_Entries;
extern const Marker_Family Browser_Markers = Browser_Marker_Entries;

}  // namespace kivo
