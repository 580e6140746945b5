// The admin session clock: a session runs Admin_Session_Time_Out seconds after the login.
#pragma once

namespace kivo {

// The time-out when the setting is missing, empty or not a whole number.
inline constexpr long long Default_Session_Time_Out = 3600;

// True while the session runs; uses result slot 1. A read of it that fails ends the request with
// Refuse_Request (kivo/unreachable.h).
bool Admin_Session_Valid();
// The "Session time out!" page with its relogin form; ends the process.
[[noreturn]] void Session_Timeout_Page();

}  // namespace kivo
