/*
 * Checks addresses and program file names read from storage, and puts a fixed default in place of
 * any that fail the check.
 */
#include "kivo/program_addresses.h"

#include "kivo/text.h"
#include "kivo/web_address.h"

namespace kivo {

// Only a path on this site: it starts with one "/", since "//" begins an address naming another
// host. It holds no space, control byte, DEL or backslash.
bool Is_Site_Path(std::string_view address) {
    if (!address.starts_with('/') || address.starts_with("//")) return false;
    for (char c : address) {
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || c == '\\') return false;
    }
    return true;
}

bool Is_Front_Address(std::string_view address) { return Is_Web_Address(address) || Is_Site_Path(address); }

// Letters, digits, ".", "_" and "-" only, at most Max_Text long, and never "." or "..", so the
// name cannot leave its folder.
bool Is_Program_File_Name(std::string_view name) {
    if (name.empty() || name.size() > Max_Text || name == "." || name == "..") return false;
    for (char c : name)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    return true;
}

std::string Front_Address(std::string_view stored) {
    return Is_Front_Address(stored) ? std::string(stored) : "/cgi-bin/kivo.cgi";
}

std::string Click_Program(std::string_view stored) {
    return Is_Program_File_Name(stored) ? std::string(stored) : "kivoclick.cgi";
}

}  // namespace kivo
