// The advertisers page kivo09.cgi: its forms, its flagged actions, the statistics of one
// advertiser and its start page. Every action that refuses says so in one red line above the
// start page.
#pragma once
#include <string>

#include "account_pages.h"

namespace kivo {

void Advertisers_Start_Page();
void Advertiser_Search();
void Advertisers_Confirmation(const std::string& op);

void Advertiser_Form(bool edit);
void Store_Advertiser();
void Delete_Advertiser();

void Advertiser_Statistics();

}  // namespace kivo
