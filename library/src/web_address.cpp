#include "kivo/web_address.h"

#include "kivo/text.h"

namespace kivo {

bool Is_Web_Address(std::string_view address) {
    std::string scheme = Lower_Case(address.substr(0, 8));
    std::size_t length = scheme.starts_with("http://") ? 7 : scheme.starts_with("https://") ? 8 : 0;
    return length > 0 && address.size() > length && !Has_Control_Byte(address);
}

std::string Web_Address_Term(std::string_view column) {
    // Compared as bytes: the column's collation would let other letters pass for the scheme's,
    // and the pattern classes are those of the C locale, as Has_Control_Byte's are.
    std::string bytes = "CAST(" + std::string(column) + " AS BINARY)";
    return "(" + bytes + " REGEXP '^[Hh][Tt][Tt][Pp][Ss]?://.' AND " + bytes + " NOT REGEXP '[[:cntrl:]]')";
}

}  // namespace kivo
