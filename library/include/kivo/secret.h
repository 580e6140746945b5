// Comparing what a visitor typed with a stored secret.
#pragma once
#include <string_view>

namespace kivo {

// Whether the two texts are equal, in a time that depends on their lengths only, never on
// where they first differ: a guesser learns nothing from how long a refusal took.
bool Same_Secret(std::string_view typed, std::string_view stored);

// The administrator's login as typed (name and password in clear) against the configuration.
bool Admin_Login_Matches(std::string_view user, std::string_view password);

}  // namespace kivo
