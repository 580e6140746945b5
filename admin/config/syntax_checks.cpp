/*
 * Tests an e-mail address and a web address by length and by their characters, each in a single
 * pass over the text; the anonymous helpers hold the character set that both parts of an e-mail
 * address must keep.
 */
#include "syntax_checks.h"

#include "kivo/text.h"
#include "kivo/web_address.h"

namespace kivo {

namespace {

bool Is_Address_Character(char c) {
    return c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
           (c >= 'a' && c <= 'z');
}

bool All_Address_Characters(std::string_view part) {
    for (char c : part)
        if (!Is_Address_Character(c)) return false;
    return true;
}

}  // namespace

bool Is_Valid_Email(std::string_view text) {
    if (text.size() > Max_Text) return false;
    std::size_t at = text.find('@');
    if (at == std::string_view::npos || at == 0) return false;
    std::string_view local = text.substr(0, at), domain = text.substr(at + 1);
    std::size_t dot = domain.find('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    return All_Address_Characters(local) && All_Address_Characters(domain);
}

bool Is_Valid_Url(std::string_view text) {
    if (text.size() > Max_Text || !Is_Web_Address(text)) return false;
    for (char c : text) {
        unsigned char code = static_cast<unsigned char>(c);
        // Codes 33 to 126 are printable ASCII without the blank, and 95 is "_".
        if (code < 33 || code > 126 || code == 95) return false;
    }
    return true;
}

}  // namespace kivo
