// Form pieces that every admin page writes alike.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "admin_html.h"

namespace kivo {

// A hidden field of a form: its name and its value as the request will carry it.
struct Hidden_Field {
    Field Name;
    std::string Value;
};

// A rule and a form that posts the session pair and the fields to the action with one button:
// the way back from a view of a page.
void Write_Back_Form(std::string_view action, const std::vector<Hidden_Field>& fields = {},
                     const Field& button = "BACK", const Html& label = "<< Back <<");

// How a confirmation's table and its two cells open, how the table ends, and the texts and name
// of its buttons.
struct Confirmation_Look {
    Html Table = "<table>";
    Html Yes_Cell = "<td width=50%>";
    Html Cancel_Cell = "<td width=50%>";
    Html Closing = "</table>";
    Html Yes_Label = "Yes";
    Field Cancel_Button = "CANCEL";
    Html Cancel_Label = "Cancel";
};

// The two forms of an "Are you sure" page, side by side: "Yes" posts the pair, the fields and the
// button to the action; "Cancel" posts the pair and the cancel fields to the cancel action.
void Write_Confirmation_Forms(std::string_view action, const std::vector<Hidden_Field>& fields,
                              const Field& yes_button, std::string_view cancel_action,
                              const std::vector<Hidden_Field>& cancel_fields = {}, const Confirmation_Look& look = {});

}  // namespace kivo
