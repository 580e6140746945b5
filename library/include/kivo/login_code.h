// The console's login code (KIVO_Secure_Login_Code): the administrator's session, whose links and
// forms carry it (VC) beside its token (CP). A new code ends every session before it.
#pragma once

namespace kivo {

// Stores a fresh code drawn from the secure generator, making the row when the table lost it;
// returns whether it was stored. Every link and form of the session before it stops working. A
// login starts its session so, a logout ends it so.
bool Renew_Login_Code(int slot);

// Ends every session of the console, as every setting of the administrator's password does, the
// same password again included: a fresh code takes the stored one's place. False when it could not
// be stored; a database without the table has no session to end.
bool End_Console_Sessions(int slot);

}  // namespace kivo
