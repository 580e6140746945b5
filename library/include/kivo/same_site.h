// Where a request comes from and where a redirect may lead: the site is Site_URL, kivo.cgi_Alias
// and the host the request was sent to. A browser sends a page's cookies with requests that other
// sites start, so a change to an account needs a sign that the site's own page asked for it.
#pragma once
#include <string>

namespace kivo {

// Whether the request came over https (HTTPS "on" or "1").
bool Https_Request();

// The address itself when it stays on the site (relative and not "//", or http(s) with the scheme,
// host and port of Site_URL or kivo.cgi_Alias), else Site_URL. Uses result slot 3.
std::string Same_Site_Address(const std::string& url);

// Whether the request carries a positive sign that it came from the site's own pages:
// Sec-Fetch-Site "same-origin"; without that header, an Origin naming the site (scheme, host and
// port alike), or without an Origin a Referer naming it. Any other Sec-Fetch-Site ("none" is a
// link opened from a mail, a chat or the address bar; "same-site" a sibling host or another
// port), an opaque Origin "null", another site or scheme, or no sign at all: false.
// Uses result slot 3.
bool Same_Site_Request();

// Whether the request may change an account, its money or its session: a POST, whose values the
// request reader takes from its body alone, that Same_Site_Request accepts. A GET never may: a
// page of the site itself loads addresses that others chose (an ad's page in its frame, a banner's
// picture), and the browser sends those as the site's own. Uses result slot 3.
bool Site_Form_Post();

}  // namespace kivo
