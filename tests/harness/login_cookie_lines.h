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
#include "kivo/secret.h"
#include "kivo/text.h"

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

// The headers without the line of the device cookie named (its value is drawn anew at each
// login); that line goes to `line` when given, "" when there is none.
inline std::string Without_Device_Line(const std::string& headers, const std::string& cookie, std::string* line = nullptr) {
    std::string kept, found;
    std::size_t start = 0;
    while (start < headers.size()) {
        std::size_t end = headers.find('\n', start);
        end = end == std::string::npos ? headers.size() : end + 1;
        std::string one = headers.substr(start, end - start);
        if (one.rfind("Set-Cookie: " + cookie + "=", 0) == 0) found = one;
        else kept += one;
        start = end;
    }
    if (line) *line = found;
    return kept;
}

// A device cookie as the browser sends it back, signed under the key as the site signs one: the
// kind ("member", "advertiser", "administrator"), the browser's identifier, the account's stored
// name, its stored password and its password stamp (empty: a password set before stamps were kept).
inline std::string Signed_Device_Cookie(const std::string& cookie, const std::string& key, const std::string& kind,
                                        const std::string& name, const std::string& id, const std::string& password,
                                        const std::string& stamp = "") {
    return cookie + "=" + name + "." + id + "." +
           kivo::Hmac_Sha256_Hex(key, kind + ":" + id + ":" + std::to_string(name.size()) + ":" + name + password +
                                          (stamp.empty() ? "" : ":" + stamp));
}

// The device cookie that a login by the site's own form sets (kivologin.cgi in the programs'
// folder, "ut" the side's number, from the address with the browser's cookies), as the browser
// sends it back; empty when nobody was let in.
inline std::string Login_Device_Cookie(const std::string& folder, const std::string& side_number, const std::string& name,
                                       const std::string& password, const std::string& address, const std::string& cookies) {
    auto response = Run_Cgi("kivologin.cgi",
                            {.Method = "POST",
                             .Body = "op=0&ut=" + side_number + "&id=" + kivo::Url_Encode(name) + "&pass=" + kivo::Url_Encode(password),
                             .Env = {{"HTTP_SEC_FETCH_SITE", "same-origin"}, {"REMOTE_ADDR", address}, {"HTTP_COOKIE", cookies}}},
                            folder);
    std::string cookie = side_number == "1" ? "KIVO_ADVERTISER_DEVICE=" : "KIVO_USER_DEVICE=";
    std::size_t line = response.Headers.find("Set-Cookie: " + cookie);
    if (line == std::string::npos) return "";
    return response.Headers.substr(line + 12, response.Headers.find(';', line) - line - 12);
}

// The statement that holds an account at its door ("member" or "advertiser") as guesses from many
// addresses leave it: 105 failures within the day, five from each of 10.40.0.1 to 10.40.0.21.
inline std::string Hold_Account(const std::string& door, const std::string& name) {
    std::string values;
    for (int i = 1; i <= 21; ++i)
        values += std::string(i > 1 ? "," : "") + "('" + door + "','10.40.0." + std::to_string(i) + "','" + name +
                  "',5,NOW()-INTERVAL 1 MINUTE,NOW()-INTERVAL 1 MINUTE)";
    return "INSERT INTO KIVO_Login_Failures (Door,IP,Account,Failures,Last_Try,Held_Until) VALUES " + values;
}

}  // namespace kivo_test
