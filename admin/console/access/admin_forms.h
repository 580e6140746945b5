// Form pieces that every admin page writes alike.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

// A hidden field; its value HTML-escaped.
std::string Hidden_Input(std::string_view name, std::string_view value);

// A submit button that disables itself when clicked; its label is the page's own text.
std::string Submit_Button(std::string_view name, std::string_view label, std::string_view css = "button");

// A hidden field of a form: name and value as the request will carry them.
struct Hidden_Field {
    std::string Name, Value;
};

// A rule and a form that posts the session pair and the fields to the action with one button:
// the way back from a view of a page.
void Write_Back_Form(std::string_view action, const std::vector<Hidden_Field>& fields = {},
                     std::string_view button = "BACK", std::string_view label = "<< Back <<");

// How a confirmation's table and its two cells open, and how the table ends.
struct Confirmation_Look {
    std::string Table = "<table>";
    std::string Yes_Cell = "<td width=50%>";
    std::string Cancel_Cell = "<td width=50%>";
    std::string Closing = "</table>";
};

// The two forms of an "Are you sure" page, side by side: "Yes" posts the pair, the fields and the
// button to the action; "Cancel" posts the pair and the cancel fields to the cancel action.
void Write_Confirmation_Forms(std::string_view action, const std::vector<Hidden_Field>& fields,
                              std::string_view yes_button, std::string_view cancel_action,
                              const std::vector<Hidden_Field>& cancel_fields = {}, const Confirmation_Look& look = {});

}  // namespace kivo
