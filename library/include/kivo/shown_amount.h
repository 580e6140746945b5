// Amounts as people read them on the pages.
#pragma once
#include <string>
#include <string_view>

namespace kivo {

// A stored amount without the zeros past its second decimal: "3.00000000" shows as "3.00",
// "0.05000000" as "0.05", "0.00123400" as "0.001234"; "3" and "2.5" stay as they are. A text that
// is not a plain decimal number is given back unchanged. What is stored never changes.
std::string Shown_Amount(std::string_view stored);

}  // namespace kivo
