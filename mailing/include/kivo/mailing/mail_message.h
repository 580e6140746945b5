// A queued mail message as the mailer and the mass-mail page hold it (its flag columns in the
// account tables: kivo/flag_columns.h).
#pragma once
#include <string>
#include <string_view>

namespace kivo {

struct Mail_Rec {
    int Recipient_Kind = 0;   // 0 one member, 1 one advertiser, 2 all members, 3 all advertisers, 4 a group
    int Text_Kind = 0;        // 0 plain, 1 HTML
    int Priority = 0;         // 0 low, 1 normal, 2 high
    int Destination = 0;      // 0 e-mail, 1 inbox, 2 both
    bool Paid_To_Read = false;
    std::string Subject, Sender, Reply_To, Recipient, Body;
};

// Reads the message by name on the slot; false when it has no row or could not be read.
bool Load_Mail_Message(std::string_view name, Mail_Rec& mail, int slot = 1);

// The account table of a recipient kind (members for 0, 2 and 4).
const char* Recipient_Table(int kind);
// The condition that picks the addressed accounts of a kind; empty for an unknown kind or a
// group name that cannot be a column.
std::string Recipient_Condition(const Mail_Rec& mail);

// The words the mail composition takes for the codes; empty for other codes.
std::string Priority_Word(int code);
std::string Text_Word(int code);

}  // namespace kivo
