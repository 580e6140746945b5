// The search page of a kind of account: the form of its criteria and sign-up fields, and the
// accounts it finds, each row with its operation links.
#pragma once
#include <vector>

#include "account_pages.h"
#include "account_records.h"

namespace kivo {

struct Account_Search {
    const Account_Kind& Kind;
    Program_Name Page;            // "kivo08.cgi"
    Html Plural;                  // "users": "Search for users:"
    Field Op;                     // "SEARCH_FOR_USERS", the Op and the flag of a search sent
    const char* Types_Statement;  // the names of the kind's types
    const std::vector<Search_Criterion>& Criteria;
    const std::vector<Status_Word>& Statuses;        // offered and searched
    const std::vector<Status_Word>& Found_Statuses;  // shown in the results
    const Account_Links& Links;
    Html Name_Heading;  // "Username"
    const char* Back;          // "kivo08.cgi#users"
};

void Write_Account_Search(const Account_Search& search);

// The criteria that both sides search by, in the form's order, the side's own name and type
// criteria among them: number, name, e-mail, password, type, referrer, status (labelled so), and
// the sign-up's time, address, domain and country.
std::vector<Search_Criterion> Account_Criteria(const Search_Criterion& name, const Search_Criterion& type,
                                               const char* status_label);

}  // namespace kivo
