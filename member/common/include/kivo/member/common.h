// Procedures of the member-side programs: request values for statements and the way back to a
// named page of the front controller.
#pragma once
#include <string>

namespace kivo {

// The first value of a request variable with a backslash before every double quote, single
// quote and backslash; empty when the variable is absent.
std::string Get_Escaped_Value(const std::string& name);

// Redirects to the front controller's address (kivo.cgi_Alias) with "?page=" and the name,
// then ends the request. Header lines written before stay in the response.
[[noreturn]] void Redirect_To_Page(const std::string& name);

}  // namespace kivo
