// Procedures of the member-side programs: the way back to a named page of the front controller
// and the refusal of a change that the site's own form did not send. A change that could not be
// stored is refused as any request is (Refuse_Request, kivo/unreachable.h).
#pragma once
#include <string>

namespace kivo {

// Redirects to the front controller's address (kivo.cgi_Alias as Front_Address takes it) with
// "?page=" and the name, then ends the request. Header lines written before stay in the response.
[[noreturn]] void Redirect_To_Page(const std::string& name);

// Lets the request go on only when it is a form that the site's own page posted (Site_Form_Post).
// Otherwise, a GET and a link from outside alike, nothing is changed: the answer is a page
// (status 403) saying that the change is made from the site's own form, with a link to the front
// controller's page of that form (form_page, a page name), and the request ends. Uses result
// slot 3.
void Require_Site_Form(const std::string& form_page);

}  // namespace kivo
