// The pages of the mass-mail page: the frameset, the main view with its lists and mailer
// controls, the message form, the contact messages and the confirmations.
#pragma once
#include <string>

namespace kivo {

void Write_Mass_Mail_Frameset();
void Write_Mass_Mail_View();
void Write_Message_Form(bool edit, const std::string& name);
void Write_Contact(const std::string& id);
// Which: "RESET_MAILS_COUNTER", "DELETE_MAIL" or "DELETE_CONTACT".
void Write_Mass_Mail_Confirmation(const std::string& which, const std::string& value);

}  // namespace kivo
