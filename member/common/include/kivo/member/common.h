// Procedures of the member-side programs: the way back to a named page of the front controller.
#pragma once
#include <string>

namespace kivo {

// Redirects to the front controller's address (kivo.cgi_Alias) with "?page=" and the name,
// then ends the request. Header lines written before stay in the response.
[[noreturn]] void Redirect_To_Page(const std::string& name);

}  // namespace kivo
