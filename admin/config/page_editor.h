// The page editor's views: the list of registered pages, the add form, a page's edit form with
// its source, and the removal confirmation.
#pragma once
#include <string>

namespace kivo {

void Draw_Page_List(const std::string& message);
void Draw_Add_Form();
void Draw_Edit_Form(const std::string& page);
void Draw_Remove_Confirmation(const std::string& page);

}  // namespace kivo
