#include "kivo/same_site.h"

#include "kivo/request.h"
#include "kivo/settings.h"
#include "kivo/text.h"
#include "kivo/web_address.h"

namespace kivo {

namespace {

// Where an absolute http(s) address points: its scheme, its host in small letters and its port.
struct Site_Place {
    std::string Scheme;
    std::string Host;
    std::string Port;
    bool operator==(const Site_Place&) const = default;
};

std::string Default_Port(std::string_view scheme) { return scheme == "https" ? "443" : "80"; }

bool Place_Of_Authority(std::string_view authority, std::string_view scheme, Site_Place& place) {
    // User names before the host ("a@b") only serve to disguise where an address leads.
    if (authority.empty() || authority.find('@') != std::string_view::npos) return false;
    std::size_t colon = authority.rfind(':');
    // A bracketed IPv6 host holds colons of its own.
    if (colon != std::string_view::npos && authority.find(']', colon) != std::string_view::npos) colon = std::string_view::npos;
    place.Scheme = scheme;
    place.Host = Lower_Case(authority.substr(0, colon));
    place.Port = colon == std::string_view::npos ? Default_Port(scheme) : std::string(authority.substr(colon + 1));
    if (place.Port.empty()) place.Port = Default_Port(scheme);
    return !place.Host.empty() && Is_Whole(place.Port);
}

// The scheme of an address in small letters, empty when it has none (a relative address).
std::string Scheme_Of(std::string_view address) {
    std::size_t end = address.find_first_of(":/?#");
    if (end == std::string_view::npos || address[end] != ':' || end == 0) return {};
    return Lower_Case(address.substr(0, end));
}

// The place of an absolute "http://" or "https://" address; false for any other address.
bool Place_Of_Address(std::string_view address, Site_Place& place) {
    if (!Is_Web_Address(address)) return false;
    std::string scheme = Scheme_Of(address);
    std::string_view rest = address.substr(scheme.size() + 3);
    return Place_Of_Authority(rest.substr(0, rest.find_first_of("/?#")), scheme, place);
}

struct Site_Addresses {
    std::string Site_Url;
    std::string Alias;
};

const Site_Addresses& Site() {
    static bool loaded = false;
    static Site_Addresses site;
    if (!loaded) {
        loaded = true;
        Settings values = Read_Settings(Default_Config, {"Site_URL", "kivo.cgi_Alias"}, 3);
        site.Site_Url = Settings_Value(values, "Site_URL");
        site.Alias = Settings_Value(values, "kivo.cgi_Alias");
    }
    return site;
}

bool Is_Site_Place(const Site_Place& place) {
    Site_Place own;
    if (Place_Of_Address(Site().Site_Url, own) && own == place) return true;
    // Only a web address names a place: an alias that is a path on the site, or any other value
    // stored by hand ("javascript:...", "//host/..."), counts as unset.
    if (Place_Of_Address(Site().Alias, own) && own == place) return true;
    return false;
}

// The host the browser sent this request to.
bool Is_Request_Host(const Site_Place& place) {
    std::string host = Get_Env_Var("HTTP_HOST");
    Site_Place own;
    return Place_Of_Authority(host, Https_Request() ? "https" : "http", own) && own == place;
}

bool Is_Unsafe_Byte(char c) {
    auto byte = static_cast<unsigned char>(c);
    // Browsers read a backslash as a slash, so "/\host" would leave the site.
    return byte <= 0x20 || byte == 0x7F || c == '\\';
}

// Whether a header naming the request's origin names this site.
bool Same_Site_Header(const std::string& value) {
    Site_Place place;
    if (!Place_Of_Address(value, place)) return false;
    return Is_Site_Place(place) || Is_Request_Host(place);
}

}  // namespace

bool Https_Request() {
    std::string https = Lower_Case(Get_Env_Var("HTTPS"));
    return https == "on" || https == "1";
}

std::string Same_Site_Address(const std::string& url) {
    if (url.empty()) return Site().Site_Url;
    for (char c : url)
        if (Is_Unsafe_Byte(c)) return Site().Site_Url;
    if (Scheme_Of(url).empty()) return url.starts_with("//") ? Site().Site_Url : url;
    Site_Place place;
    if (Place_Of_Address(url, place) && Is_Site_Place(place)) return url;
    return Site().Site_Url;
}

bool Same_Site_Request() {
    // The browser's own word first: it cannot be set by a page's script.
    // "none" is a navigation the person started outside the site's pages: a link in a mail or a
    // chat, an address pasted in. It carries the login cookies all the same, so it is foreign.
    std::string fetch_site = Lower_Case(Get_Env_Var("HTTP_SEC_FETCH_SITE"));
    if (!fetch_site.empty()) return fetch_site == "same-origin";
    // "null" (a sandboxed or privacy-minded page) names no place, so it is foreign.
    std::string origin = Get_Env_Var("HTTP_ORIGIN");
    if (!origin.empty()) return Same_Site_Header(origin);
    std::string referer = Get_Env_Var("HTTP_REFERER");
    if (!referer.empty()) return Same_Site_Header(referer);
    // A page of another site can send its visitors without Origin and Referer alike.
    return false;
}

bool Site_Form_Post() { return Get_Request_Method() == "POST" && Same_Site_Request(); }

}  // namespace kivo
