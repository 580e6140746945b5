// Procedures of the member-side programs: cookies, and the way back to a named page of the
// front controller.
#pragma once
#include <string>

namespace kivo {

// A cookie's value from HTTP_COOKIE: the first occurrence of the name in the header's first 255
// characters, the value after the one character that follows the name, up to the next ";",
// at most 255 characters; empty when absent, set empty, or nothing follows the name.
std::string Get_Cookie_Value(const std::string& name);

// Redirects to the front controller's address (kivo.cgi_Alias) with "?page=" and the name,
// then ends the request. Header lines written before stay in the response.
[[noreturn]] void Redirect_To_Page(const std::string& name);

}  // namespace kivo
