#include "site_url.h"

#include "kivo/text.h"

namespace kivo {

std::string Normalise_Site_Url(const std::string& given) {
    std::string url = given;
    std::size_t scheme_end = url.find("://");
    bool has_scheme = scheme_end != std::string::npos && scheme_end > 0;
    for (std::size_t i = 0; has_scheme && i < scheme_end; ++i) {
        char c = url[i];
        bool scheme_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '+' || c == '-' || c == '.';
        if (!scheme_char) has_scheme = false;
    }
    if (!has_scheme) {
        url = "http://" + url;
        scheme_end = 4;
    }
    // Scheme and host compare without case; the path keeps the case the site gave it.
    std::size_t host_start = scheme_end + 3;
    std::size_t host_end = url.find('/', host_start);
    if (host_end == std::string::npos) host_end = url.size();
    url = Lower_Case(url.substr(0, host_end)) + url.substr(host_end);
    if (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

}  // namespace kivo
