// kivoshowad.cgi: the site's paid-to-click ads on members' own pages. A show (op 0) answers a
// script that writes one banner or HTML ad; a click (op 1) goes on to the advertised page. The
// site's owner (aff) earns the members'-site commissions, once per visitor address, ad kind and
// reclick interval for shows and again for clicks, with his uplines' shares.
#include <optional>
#include <string>

#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/script_text.h"
#include "kivo/settings.h"
#include "kivo/text.h"
#include "kivo/transaction.h"
#include "kivo/visits/crediting.h"
#include "kivo/visits/visit_request.h"
#include "kivo/web_address.h"

using namespace kivo;

namespace {

enum class Site_Ad_Kind { Show, Click };

struct Site_Ad_Request {
    std::string Ptc, Type, Aff, Op;
    std::string Address, Host, Referrer;
};

struct Ptc_Ad {
    std::string Name, URL, Kind, Upline, Click_Commission, Show_Commission, Interval;
    std::string Banner_URL, Banner_Width, Banner_Height, Banner_Alt, Html_Ad;
};

const char* const Ad_Columns =
    "Name,URL,Comission_Type,Credit_Upline,Aff_Site_Click_Comission,Aff_Site_Expo_Comission,"
    "Reclicking_Time_Interval,Banner_Image_URL,Banner_Image_Width,Banner_Image_Height,Banner_Alt_Text,HTML_Ad";

// A size bound: a whole number from 0 to 999,999,999, else nothing matches.
bool Size_Bound(const std::string& text, std::string& bound) {
    std::optional<long long> value = Read_Whole(text, 0, 999999999);
    if (!value) return false;
    bound = std::to_string(*value);
    return true;
}

// The statement that finds the campaign of the request; empty when nothing can match.
std::string Find_Campaign_Statement(const Site_Ad_Request& request) {
    std::string select = std::string("SELECT ") + Ad_Columns + " FROM KIVO_PTC_Campaigns WHERE ";
    if (request.Op != "0") return select + "Name=" + Sql_Quote(request.Ptc);
    // Shown while not suspended, inside its validity with both ends, and below both quotas; and only
    // with a web address to go on to (a banner also with one for its picture), so that a random pick
    // never falls on one that has none.
    std::string state = "Suspended=0 AND Validity_Start<=NOW() AND Validity_End>=NOW() AND "
                        "Clicks<Clicks_Until_Expiration AND Exposures<Exposures_Until_Expiration AND " +
                        Web_Address_Term("URL");
    if (request.Type == "banner") {
        std::string min_width, max_width, min_height, max_height;
        if (!Size_Bound(Cgi_Var("min_width"), min_width) || !Size_Bound(Cgi_Var("max_width"), max_width) ||
            !Size_Bound(Cgi_Var("min_height"), min_height) || !Size_Bound(Cgi_Var("max_height"), max_height))
            return {};
        state += " AND Banner_Image_Width>" + min_width + " AND Banner_Image_Width<" + max_width +
                 " AND Banner_Image_Height>" + min_height + " AND Banner_Image_Height<" + max_height + " AND " +
                 Web_Address_Term("Banner_Image_URL");
    }
    if (!request.Ptc.empty()) return select + "Name=" + Sql_Quote(request.Ptc) + " AND " + state;
    return select + state + " ORDER BY RAND() LIMIT 1";
}

bool Find_Campaign(const Site_Ad_Request& request, Ptc_Ad& ad) {
    std::string statement = Find_Campaign_Statement(request);
    if (statement.empty()) return false;
    if (!Db_Query(1, statement)) Visit_Database_Failed();
    if (Db_Row_Count(1) < 1) return false;
    ad = {Db_Field(1, 0, 0), Db_Field(1, 0, 1), Db_Field(1, 0, 2),  Db_Field(1, 0, 3),
          Db_Field(1, 0, 4), Db_Field(1, 0, 5), Db_Field(1, 0, 6),  Db_Field(1, 0, 7),
          Db_Field(1, 0, 8), Db_Field(1, 0, 9), Db_Field(1, 0, 10), Db_Field(1, 0, 11)};
    // Only a web address is ever sent on to; a campaign with any other has nothing to show.
    return !ad.Name.empty() && Is_Web_Address(ad.URL);
}

// Whether a show has an ad to write: the HTML ad, or a banner whose picture has a web address.
bool Has_Ad_To_Show(const Site_Ad_Request& request, const Ptc_Ad& ad) {
    return request.Type == "html" || (request.Type == "banner" && Is_Web_Address(ad.Banner_URL));
}

// The show or click test and its credit, under the owner's row lock, in one transaction: an
// active owner, a banner or HTML ad, and no credited show (or click) to this visitor address
// within the reclick interval (none: ever).
void Credit_Site_Ad(const Site_Ad_Request& request, const Ptc_Ad& ad, Site_Ad_Kind kind) {
    if (request.Aff.empty() || (request.Type != "banner" && request.Type != "html")) return;
    long long hours = 0;
    std::string window;
    if (Parse_Whole(ad.Interval, hours)) window = " AND Time>NOW()-INTERVAL " + std::to_string(hours) + " HOUR";
    std::string op = kind == Site_Ad_Kind::Show ? "show" : "location";
    std::string owner = Sql_Quote(request.Aff), name = Sql_Quote(ad.Name);
    Run_Transaction([&] {
        if (!Db_Query(2, "SELECT Status FROM KIVO_Members WHERE Username=" + owner + " FOR UPDATE"))
            return Transaction_End::Failed;
        if (Db_Field(2, 0, 0) != "1") return Transaction_End::Rollback;
        if (!Db_Query(2, "SELECT NULL FROM KIVO_Users_Sites_Ads WHERE User=" + owner + " AND PTC=" + name +
                             " AND IP=" + Sql_Quote(request.Address) + " AND PTC_Type=" + Sql_Quote(request.Type) +
                             " AND Op='" + op + "'" + window + " LIMIT 1"))
            return Transaction_End::Failed;
        if (Db_Row_Count(2) > 0) return Transaction_End::Rollback;
        Visit_Credit credit{request.Aff, kind == Site_Ad_Kind::Show ? ad.Show_Commission : ad.Click_Commission,
                            ad.Kind, ad.Upline == "1", Credit_Source::Paid_Click};
        std::string owed;
        if (!Credit_Visit(credit, owed)) return Transaction_End::Failed;
        std::string visitor = Sql_Quote(request.Address) + "," + Sql_Quote(request.Host) + "," + Sql_Quote(request.Referrer);
        std::string counter = kind == Site_Ad_Kind::Show ? "Exposures" : "Clicks";
        bool written =
            Db_Query(3, "INSERT INTO KIVO_PTC_Stats (Time,PTC,User,IP,Domain,Redirected_From) VALUES (NOW()," + name +
                            "," + Sql_Quote(request.Aff + " web site") + "," + visitor + ")") &&
            Db_Query(3, Strict("UPDATE KIVO_PTC_Campaigns SET " + counter + "=" + counter + "+1,Amount_To_Pay=Amount_To_Pay+" +
                               owed + " WHERE Name=" + name)) &&
            Db_Query(3, "INSERT INTO KIVO_Users_Sites_Ads (Time,User,PTC,PTC_Type,IP,Domain,Redirected_From,Op) "
                        "VALUES (NOW()," + owner + "," + name + "," + Sql_Quote(request.Type) + "," + visitor + ",'" +
                            op + "')");
        return written ? Transaction_End::Commit : Transaction_End::Failed;
    });
}

void Send_No_Ad() {
    Content_Type("text/javascript");
    Write_Line("document.writeln('<span style=\"border:1px solid black\">There is no ad to show here.</span>');", 0);
}

// A show is a script in another site's page, a click a page of its own: each says in its form
// that the database cannot be reached.
void Send_Cant_Connect() {
    if (Cgi_Var("op") != "0") Cant_Connect_Page();
    Content_Type("text/javascript");
    Write_Line("document.writeln('<span style=\"border:1px solid black\">Can\\'t connect to database.</span>');", 0);
    End_Process(0);
}

void Send_Page_Not_Found() {
    Content_Type("text/html");
    for (const Html& line : {Html("<html>"), Html(" <head>"), Html("  <title>Page not found</title>"), Html(" </head>"), Html(" <body>"),
                             Html("  <h3>Page not found</h3><br>"), Html("  There is no associated page to that ad.<br>"),
                             Html("  Please inform the webmaster about this problem.<br>"), Html(" </body>"), Html("</html>")})
        Write_Line(line, 0);
}

// The ad's click address on the site, its values URL-encoded.
std::string Click_Address(const std::string& site_url, const Site_Ad_Request& request, const Ptc_Ad& ad) {
    return site_url + "/cgi-bin/kivoshowad.cgi?ptc=" + Url_Encode(ad.Name) + "&type=" + Url_Encode(request.Type) +
           "&aff=" + Url_Encode(request.Aff) + "&op=1";
}

// The ad as a script, its click through the site at `site_url`; every value escaped for where it
// stands (HTML attribute, URL value, the inner script string of an event attribute) and then for
// the outer script string.
void Send_Ad_Script(const Site_Ad_Request& request, const Ptc_Ad& ad, const std::string& site_url) {
    Html id = Escaped(ad.Name + "_" + request.Type + "_ad");
    std::string click = Click_Address(site_url, request, ad);
    Content_Type("text/javascript");
    if (request.Type == "banner") {
        Html html = "<a id=\"" + id + "\" href=\"" + Escaped(click) + "\"><img src=\"" + Escaped(ad.Banner_URL) +
                    "\" width=" + Escaped(ad.Banner_Width) + "px height=" + Escaped(ad.Banner_Height) +
                    "px alt=\"" + Escaped(ad.Banner_Alt) + "\"></a>";
        Write_Line("document.writeln('" + Script_String(html.View()) + "');", 0);
        return;
    }
    // Inside the event attributes the address is a script string of its own; the ad itself is the
    // administrator's HTML.
    auto in_handler = [](const std::string& text) { return Escaped(Script_String(text).View()); };
    Html html = "<span id=\"" + id + "\" onClick=\"location.href='" + in_handler(click) +
                "'\" onMouseOver=\"this.style.cursor='pointer';window.status='" + in_handler(ad.URL + "/") +
                "'\" onMouseOut=\"this.style.cursor='default';window.status=''\">" + Raw_Markup(ad.Html_Ad) + "</span>";
    Write_Line("var Ad_URL = '" + Script_String(html.View()) + "';", 0);
    Write_Line("document.writeln(Ad_URL);", 0);
}

}  // namespace

int main() {
    Start_Visit_Request(Send_Cant_Connect);
    Site_Ad_Request request{Cut(Cgi_Var("ptc")), Cut(Cgi_Var("type")), Cut(Cgi_Var("aff")), Cgi_Var("op"),
                            Cut(Get_Env_Var("REMOTE_ADDR")), Cut(Get_Env_Var("REMOTE_HOST")),
                            Get_Env_Var("HTTP_REFERER")};
    Ptc_Ad ad;
    bool found = Find_Campaign(request, ad);
    if (request.Op == "0") {
        if (!found || !Has_Ad_To_Show(request, ad)) {
            Send_No_Ad();
            End_Process(0);
        }
        // Read before the show is credited: settings that cannot be read refuse it uncredited.
        std::string site_url = Read_Setting(Default_Config, "Site_URL", 2);
        Credit_Site_Ad(request, ad, Site_Ad_Kind::Show);
        Send_Ad_Script(request, ad, site_url);
    } else if (!found) {
        Send_Page_Not_Found();
    } else if (request.Op == "1") {
        Credit_Site_Ad(request, ad, Site_Ad_Kind::Click);
        Redirect(ad.URL);
    }
    End_Process(0);
}
