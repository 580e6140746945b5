#include "kivo/secret.h"

#include <algorithm>

#include "kivo/config_file.h"
#include "kivo/scramble.h"

namespace kivo {

bool Same_Secret(std::string_view typed, std::string_view stored) {
    // Every byte of the longer text is read; a difference of length counts as a difference.
    std::size_t length = std::max(typed.size(), stored.size());
    volatile unsigned char difference = typed.size() == stored.size() ? 0 : 1;
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char a = i < typed.size() ? static_cast<unsigned char>(typed[i]) : 0;
        unsigned char b = i < stored.size() ? static_cast<unsigned char>(stored[i]) : 0;
        difference = difference | (a ^ b);
    }
    return difference == 0;
}

bool Admin_Login_Matches(std::string_view user, std::string_view password) {
    // Both are compared whatever the first gives, so that the time tells nothing of either.
    bool same_user = Same_Secret(user, Config_Admin_User);
    bool same_password = Same_Secret(password, Scramble(Config_Admin_Password, 0, 1));
    return same_user & same_password;
}

}  // namespace kivo
