// The login cookies' header lines as the site's programs write them, caught from the library's
// own header writer, for tests that compare responses with them or send them back as a browser.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "harness.h"
#include "kivo/login_cookies.h"
#include "kivo/output.h"

namespace kivo_test {

// What the writer puts on standard output while it runs.
inline std::string Written_Output(const std::function<void()>& writer) {
    std::fflush(stdout);
    std::FILE* caught = std::tmpfile();
    int saved = dup(STDOUT_FILENO);
    dup2(fileno(caught), STDOUT_FILENO);
    kivo::Reset_Output();
    writer();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    kivo::Reset_Output();
    std::string text = Read_Stream(caught);
    std::fclose(caught);
    return text;
}

// The "Set-Cookie:" lines of a login with these values and expiry (empty: session cookies);
// empty when the library sets no cookie for them.
inline std::string Login_Cookie_Lines(kivo::Account_Side side, const kivo::Login_Cookies& values,
                                      const std::string& expiry) {
    return Written_Output([&] { kivo::Set_Login_Cookies(side, values, expiry); });
}

// The lines that clear the side's cookies.
inline std::string Clear_Login_Cookie_Lines(kivo::Account_Side side) {
    return Written_Output([&] { kivo::Clear_Login_Cookies(side); });
}

}  // namespace kivo_test
