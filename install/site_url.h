// The site address as the configuration-file creator stores it.
#pragma once
#include <string>

namespace kivo {

// Lower-cases the scheme and host only, puts "http://" before an address without a scheme,
// and cuts one trailing "/".
std::string Normalise_Site_Url(const std::string& given);

}  // namespace kivo
