// What the member records and the advertiser records share: the sign-up fields of a kind of
// account, its "Extra info" on the form, the taken-name test and the store of an edited record.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace kivo {

// One kind of account: its table, the column of its unique name, the table of its sign-up
// fields, and the words its messages use.
struct Account_Kind {
    const char* Table;        // "KIVO_Members"
    const char* Name_Column;  // "Username"
    const char* Signup_Info;  // "KIVO_Member_Signup_Info"
    const char* Word;         // "user": "The user X could not be stored."
    const char* Name_Word;    // "user name": "The user name X is taken."
};

extern const Account_Kind Member_Accounts;
extern const Account_Kind Advertiser_Accounts;

// The sign-up fields whose names can be columns, in table order (read on the slot).
std::vector<std::string> Signup_Fields(const Account_Kind& kind, int slot);

// The "Extra info" fieldset of the account's form: each sign-up field's stored value (none when
// there are no fields).
void Write_Extra_Info(const Account_Kind& kind, const std::string& name, const std::vector<std::string>& fields);

// Whether another account than `except` (empty: any account) of the kind holds the name.
bool Name_Taken(const Account_Kind& kind, const std::string& name, const std::string& except);

// The edit of the form's account `form_name` in one transaction: it must still exist exactly
// once (a stale form changes nobody), a new name must be free; then `sets` (the SET list) is
// stored and, on a rename, the statements `rename(current, new_name)` carry the name on. A refusal
// is written as the page's red line.
void Store_Account_Edit(const Account_Kind& kind, const std::string& form_name, const std::string& new_name,
                        const std::string& sets,
                        const std::function<std::vector<std::string>(const std::string&, const std::string&)>& rename);

}  // namespace kivo
