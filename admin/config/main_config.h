// The main configuration page's two halves: storing the section a request posts, and drawing
// the nine forms from what the database and the configuration file then hold.
#pragma once
#include <string>

#include "kivo/markup.h"

namespace kivo {

// Runs the store action named by STORE_OP (nothing for an unknown value); returns the message of
// the last rule that failed (one of the page's own texts), empty when every value passed.
Html Store_Main_Config_Section(const std::string& store_op);

// The title row and the nine section forms; the message shows in the posted section's form.
void Draw_Main_Config_Forms(const std::string& store_op, const Html& store_message);

}  // namespace kivo
