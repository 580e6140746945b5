/*
 * Decides whether text can name a database server: "localhost", any IPv4 or IPv6 address inet_pton
 * reads, or a host name checked label by label.
 */
#include <arpa/inet.h>

#include "kivo/database.h"

namespace kivo {

namespace {

// A host name: labels of letters, digits and inner hyphens, joined by dots, 253 bytes at most.
bool Is_Host_Name(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    std::size_t label = 0;
    // Running one place past the end, as if a dot followed, checks the last label too.
    for (std::size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            // An empty label (a leading, trailing or doubled dot), one over 63 bytes, or one
            // ending in a hyphen fails.
            if (label == 0 || label > 63 || host[i - 1] == '-') return false;
            label = 0;
            continue;
        }
        char c = host[i];
        bool letter_or_digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter_or_digit && !(c == '-' && label > 0)) return false;
        ++label;
    }
    return true;
}

}  // namespace

bool Is_Database_Host(std::string_view host) {
    if (host == "localhost") return true;
    std::string text(host);
    unsigned char address[16];
    if (inet_pton(AF_INET, text.c_str(), address) == 1 || inet_pton(AF_INET6, text.c_str(), address) == 1) return true;
    return Is_Host_Name(host);
}

}  // namespace kivo
