// The hidden frame of a surf, manual or automatic: each request redeems the session of the site
// just shown, credits it when the surf allows, picks the member's next site and answers the page
// that shows it, counts its timer down on the bar and then loads the next request.
#pragma once

namespace kivo {

enum class Surf_Mode { Manual, Automatic };

[[noreturn]] void Run_Surf(Surf_Mode mode);

}  // namespace kivo
