// The one rule of a web address that a campaign may send a member to or show him in a frame or a
// picture: what the campaign pages store, what the selections of campaigns pick, what the visit
// programs frame or redirect to and what the ads frame or show.
#pragma once
#include <string>
#include <string_view>

namespace kivo {

// "http://" or "https://" in any case, at least one more byte, and no control byte (below 0x20,
// or DEL) anywhere: a tab or a line end in an address is taken by no browser alike. The scheme is
// read from the first bytes as they stand, and every writer escapes the address for its place, so
// that a browser reads those same bytes: a blank, a control byte or a character reference in or
// before another scheme ("jAvAsCrIpT&#58;") leaves no web address.
bool Is_Web_Address(std::string_view address);

// The same rule as a condition on a column of a statement (no leading AND), so that a selection
// never picks an address that the programs then refuse.
std::string Web_Address_Term(std::string_view column);

}  // namespace kivo
