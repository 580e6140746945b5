// The member status housekeeping that every view of the admin menu runs.
#pragma once

namespace kivo {

// Ends due vacations, suspends idle members, and deletes the suspended ones when the site says
// so, waiting for no member it does not change (see member_housekeeping.h). Uses result slots 1
// and 3; slot 2 is left as it is.
void Member_Status_Sweep();

}  // namespace kivo
