// The credit or debit of an account's balance by hand, the same on both sides: the form and the
// action it posts.
#pragma once
#include "account_pages.h"
#include "account_records.h"

namespace kivo {

// How one side credits its accounts.
struct Credit_Side {
    const Account_Kind& Kind;  // the table, its name column and the word for an account ("user")
    std::string_view Action;   // where the form posts and the way back leads: "kivo08.cgi#users"
    Field Variable;            // the account's variable: "USER"
    Field Flag;                // the form's flag that asks for the credit: "CREDIT_USER"
    Html Account_End;          // after the account's name on the form: "'s</em> account"
    // Whether a credit may go to the points too (a TYPE of "Cash" or "Points"), each credit logged
    // in KIVO_Creditings like the system's own and its log statement shown; else cash alone.
    bool Logged_Cash_Or_Points = false;
};
extern const Credit_Side Member_Credits;
extern const Credit_Side Advertiser_Credits;

// The form: credit or debit, the value, (cash or points,) on the named account.
void Credit_Form(const Credit_Side& side);
// The credit the form posted, in one transaction: a value that is no amount above 0 of the
// balance column, or an account that is not there, changes nothing and is refused in the red line.
void Credit_Account(const Credit_Side& side);

}  // namespace kivo
