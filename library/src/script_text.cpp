/*
 * Escapes text for use inside a quoted JavaScript string: backslashes, both quotes and line breaks
 * are escaped, and '<' and '>' never appear literally in the output.
 */
#include "kivo/script_text.h"

#include "kivo/text.h"

namespace kivo {

std::string Js_String(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\'': out += "\\'"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                // Other control bytes, DEL and angle brackets become \x followed by the byte in
                // capital hex; bytes from 0x80 up pass through unchanged.
                if (byte < 0x20 || byte == 0x7F || c == '<' || c == '>') {
                    out += "\\x";
                    Append_Hex(out, byte, Hex_Case::Capital);
                } else {
                    out.push_back(c);
                }
        }
    }
    return out;
}

}  // namespace kivo
