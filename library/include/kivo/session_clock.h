// The admin session clock: a session runs Admin_Session_Time_Out seconds after the login.
#pragma once

namespace kivo {

// True while the session runs; uses result slot 1.
bool Admin_Session_Valid();
// The "Session time out!" page with its relogin form; ends the process.
[[noreturn]] void Session_Timeout_Page();

}  // namespace kivo
