// The login cookies of a benchmark member: a password made up for the run from the secure
// generator, whose scrambled form can stand in a Cookie header as it is (printable, no blank, ";",
// "," or quote), and that header's value.
//   bench-member-cookie <user name>    prints: <password> TAB <cookie header value>
#include <cstdio>
#include <string>

#include "kivo/random.h"
#include "kivo/scramble.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int tries = 1; tries < 100000; ++tries) {
        std::string password;
        for (int i = 0; i < 20; ++i) password += letters[kivo::Secure_Random_Below(letters.size())];
        std::string scrambled = kivo::Scramble(password, 0, 1);
        bool plain = true;
        for (unsigned char c : scrambled)
            if (c <= ' ' || c >= 127 || c == ';' || c == ',' || c == '"' || c == '\'' || c == '\\' || c == '%') plain = false;
        if (!plain) continue;
        // Both cookies that name him, as the login sets them; the big site gives every member
        // the address <name>@example.com.
        std::printf("%s\tKIVO_USERNAME=%s; KIVO_USER_EMAIL=%s@example.com; KIVO_USER_PASSWORD=%s\n", password.c_str(),
                    argv[1], argv[1], scrambled.c_str());
        return 0;
    }
    return 1;
}
