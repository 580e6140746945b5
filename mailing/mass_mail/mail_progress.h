// Each mail message's progress and status as the mass-mail page lists them, from the flags of
// the accounts it addresses; a mailer run shows its message's the same way as it goes.
#pragma once
#include <string>
#include <vector>

#include "kivo/markup.h"

namespace kivo {

struct Mail_List_Row {
    std::string Name, Recipient_Type, Recipient, Destination;
    bool Held = false;  // a run holds the message now
    Html Progress, Status;  // filled by Mail_Progress_For_List
};
// A message's figures as the database gives them, empty for none: the e-mail flag or sum (the
// inbox's for a message to the inbox only), then the count or (one recipient) the inbox flag,
// then the inbox sum.
struct Mail_Figures {
    std::string First, Second, Third;
};
// The figures of one message, read from its account table; all empty when its codes are unknown
// or they could not be read (a group without its flag column).
Mail_Figures Read_Mail_Figures(const Mail_List_Row& row);
// The progress ("3/10 (e-mail)<br>3/10 (inbox)", its figures escaped) and the status of a
// message from its figures, as markup; both empty for unknown codes.
void Mail_Progress_From_Figures(const Mail_List_Row& row, const Mail_Figures& figures, Html& progress, Html& status);
// The same read for one message.
void Mail_Progress_And_Status(const Mail_List_Row& row, Html& progress, Html& status);
// The same for every listed message, reading each account table once for all of them; a message
// whose figures cannot be read that way (a missing column) is read on its own.
void Mail_Progress_For_List(std::vector<Mail_List_Row>& rows);

}  // namespace kivo
