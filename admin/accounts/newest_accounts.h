// The list of one side's newest accounts that its page shows first, with the count line it shares
// with the member's report and the bar of links under a list.
#pragma once
#include <string>
#include <vector>

#include "account_pages.h"
#include "account_records.h"

namespace kivo {

// One list's count line: "Last", the box of how many rows (what was typed, else the fallback),
// the text and the small refresh button.
void Write_Count_Line(const Field& name, const std::string& typed, const std::string& fallback, const Html& text,
                      const Field& button, int level);

// How one side lists its newest accounts.
struct Newest_Accounts {
    const Account_Kind& Kind;                  // the table and its name column
    std::string_view Action;                   // where the count line posts: "kivo08.cgi#users"
    Field Count;                               // the count's box: "NUM_OF_USERS_TO_SHOW"
    const char* Fallback;                      // the count when none is typed: "3"
    Html Text;                                 // after the box: " user(s):"
    const std::vector<Status_Word>& Statuses;  // the rows' status words
    const Account_Links& Links;                // the rows' links; their variable is posted back as it came
    const char* Empty_Text;                    // "There is no user yet."
};
// The table of the newest accounts by Number: the count line in a form of its own, the header and
// the rows (or the empty row); a count that is no number lists none without a statement. Rows that
// cannot be read end the request with Refuse_Request (kivo/unreachable.h).
void Write_Newest_Accounts(const Newest_Accounts& list, int level);

// The bar of links under a list: a full-width table of one row, each link in a cell opened so.
void Write_Link_Bar(const std::vector<Html>& links, const Html& cell, int level);

}  // namespace kivo
