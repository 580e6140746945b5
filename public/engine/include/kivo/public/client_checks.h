// Tests of the client that the front controller's page rules and the sign-up gate share: the
// image code typed, the block lists by pattern, and the blocked countries. Each runs in result
// slot 2 and leaves slot 1 alone. A list or table that cannot be read ends the request with
// Refuse_Request (kivo/unreachable.h): it never lets a client through, nor blocks one.
#pragma once
#include <string>
#include <vector>

namespace kivo {

// The image code of TURING_NUMBER_SESSION_ID and TURING_NUMBER (both whole numbers) was shown
// and is still within the lifetime the page gave it. A wrong (or missing) code ends the session
// it was typed for, so that each picture allows one guess; a code that cannot be looked up ends
// the request with Refuse_Request (kivo/unreachable.h).
bool Turing_Number_Valid();
// The condition that names that image code's live row, for a statement on
// KIVO_Turing_Number_Sessions; empty when the request's values are no whole numbers.
std::string Turing_Number_Condition();

// The client's address or browser matches a pattern of its block list.
bool Ip_Blocked();
bool Browser_Blocked();
// A text matched against every pattern of a block list (table and column as they stand).
bool Blocked_By_Pattern(const std::string& value, const char* table, const char* column);

// Which block lists name the client: his address, host name (never matched when empty), browser
// and the country of his address, all in one statement; `remembered` are reads the caller will
// ask Remembered for, sent ahead of it in its round trip.
struct Client_Blocks {
    bool Ip = false, Domain = false, Browser = false, Country = false;
};
Client_Blocks Read_Client_Blocks(const std::vector<std::string>& remembered = {});

// The country of the client's address, empty when no range holds it.
std::string Country_Of_Client();
// The country stands in the block list, however often.
bool Country_Blocked(const std::string& country);

}  // namespace kivo
