// The mail messages as the mass-mail page keeps them: a row and six flag columns, stored whole or
// not at all.
#pragma once
#include <string>

namespace kivo {

struct Mail_Fields {
    std::string Subject, From, Reply_To, Recipient_Type, Recipient, Text_Type, Priority, Destination, Body;
};

// Each change below returns what the page says when it was refused (its cause named) or left
// something behind; empty when it was done whole.
// Adds a message ("ADD_A_MAIL") or renames the message `old_name` and stores its fields
// ("STORE_MAIL_DETAILS"), through the one way of names that own columns (kivo/name_changes.h).
// Flag columns of the name that no row of any kind owns (an older change left them) are replaced.
std::string Store_Mail_Message(const std::string& name, const std::string& mode, const std::string& old_name,
                               const Mail_Fields& fields);
// Deletes the message, then those of its six flag columns that no row owns any more (a paid-to-read
// campaign of its name keeps them): a row held elsewhere leaves the message whole, a table in use
// keeps columns, which the page names.
std::string Delete_Mail_Message(const std::string& name);
std::string Renumber_Mail_Messages();
// Marks the message not running; a run holding it stops before its next mail.
void Pause_Mail_Message(const std::string& name);

}  // namespace kivo
