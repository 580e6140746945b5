// Pieces shared by the markers of the member's and the advertiser's data.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "kivo/markup.h"

namespace kivo {

// The site's address, the Site_URL setting; false, with the empty text, while its row is missing.
bool Site_Url(std::string& url);

// A referral link of the sign-up program: the site's address, the entry, the referrer's name as a
// query value and the tail; written only while the site has its address.
void Referral_Link(const Html& entry, const std::string& name, const Html& tail, Html& value);

// A level or a count: a whole number from 0 up, written back in its plain decimal form for the
// statement; false for anything else, and the statement is then not run.
bool Whole_Argument(std::string_view text, std::string& number);

// "DESC" (newest first) when the order word is "last" in any letter case, else the empty text.
std::string Order_Word(std::string_view order);

// The cells of a listing, row by row, each cell as it is to be written.
using Listing_Rows = std::vector<std::vector<Html>>;

// "<table attributes>" with a heading row and one row per listed row, every line but the last
// ending with a line end. The attributes are the page file's own text. The indented form puts its
// rows one blank in and its cells two; the flat form puts everything at the margin.
Html Indented_Table(std::string_view attributes, const std::vector<Html>& headings, const Listing_Rows& rows);
Html Flat_Table(std::string_view attributes, const std::vector<Html>& headings, const Listing_Rows& rows);

}  // namespace kivo
