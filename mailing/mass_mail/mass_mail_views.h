// The pages of the mass-mail page: the frameset, the main view with its lists and mailer
// controls, the message form, the contact messages and the confirmations.
#pragma once
#include <string>
#include <string_view>

namespace kivo {

void Write_Mass_Mail_Frameset();
// The page's main view, below its title the refusal of this request's change when there is one.
void Write_Mass_Mail_View(std::string_view refusal = {});
void Write_Message_Form(bool edit, const std::string& name);
void Write_Contact(const std::string& id);
// Which: "RESET_MAILS_COUNTER", "DELETE_MAIL" or "DELETE_CONTACT".
void Write_Mass_Mail_Confirmation(const std::string& which, const std::string& value);

}  // namespace kivo
