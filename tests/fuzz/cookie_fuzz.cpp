// Fuzz target for the cookie reader: any Cookie header, read by name and as the login cookies of
// both sides.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_environment.h"
#include "kivo/login_cookies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string header(reinterpret_cast<const char*>(data), size);
    header = header.substr(0, header.find('\0'));
    kivo_fuzz::Set_Variable("HTTP_COOKIE", header);
    for (const char* name : {"KIVO_USERNAME", "KIVO_USER_PASSWORD", "KIVO_BUSINESS_NAME", "a", ""}) {
        std::string value = kivo::Get_Cookie_Value(name);
        if (value.size() > 255 || value.find(';') != std::string::npos) __builtin_trap();
    }
    for (auto side : {kivo::Account_Side::Member, kivo::Account_Side::Advertiser}) {
        kivo::Login_Cookies cookies = kivo::Read_Login_Cookies(side);
        if (cookies.Name.size() > header.size() || cookies.Email.size() > header.size()) __builtin_trap();
    }
    return 0;
}
