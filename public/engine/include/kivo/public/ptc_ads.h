// The paid-to-click ads of the public pages: which campaigns the logged member may be shown now,
// and the HTML of each ad kind; with them the name lists and flag columns that the ad and inbox
// markers read.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "kivo/markup.h"

namespace kivo {

enum class Ad_Kind { None = -1, Banner = 0, Html = 1, Popup = 2, Popunder = 3, Iframe = 4 };

// The type argument, compared without regard to case; any other word is None.
Ad_Kind Parse_Ad_Kind(std::string_view type);

// Names as a statement's list "('a','b')", each escaped; "('')" for none.
std::string Sql_Name_List(const std::vector<std::string>& names);

// The flag columns of the row just read in slot 1 (its first row), from first_column on, that
// hold "1" and are named prefix + name + suffix: their names, in column order. No row: none.
std::vector<std::string> Set_Flag_Names(std::string_view prefix, std::string_view suffix,
                                        long long first_column = 0);

// A member's row read for his groups: the columns asked for (in their order) and the groups of the
// groups table that he belongs to (his Group_<G>_Belonging flags that hold 1), reading the flag
// columns only, in slot 1. Found is false when he has no row.
struct Member_Groups {
    bool Found = false;
    std::vector<std::string> Columns;
    std::vector<std::string> Groups;
};
Member_Groups Read_Member_Groups(const std::string& member, const std::vector<std::string>& columns = {});
// The read of the groups table that Read_Member_Groups asks Remembered for: to be sent ahead.
std::string Listed_Groups_Statement();
// The read of the member's row that Read_Member_Groups sends first (by the listed groups): to be
// sent ahead, kept as Remembered keeps it. Empty when it sends none.
std::string Member_Groups_Statement(const std::string& member, const std::vector<std::string>& columns = {});

// The read of the campaigns the member clicked within their reclick interval, which
// Load_Member_Ad_Filter asks Remembered for: to be sent ahead.
std::string Clicked_Ptcs_Statement(const std::string& member);

// What decides which campaigns a member may be shown.
struct Member_Ad_Filter {
    std::string Groups;   // the groups he belongs to, as a list
    std::string Clicked;  // the campaigns he clicked within their reclick interval, as a list
};

// Reads the member's row and recent clicks (slot 1), once per page view. False, with no statement
// run, when nobody is logged in; false when his row is missing or he is not active: then no
// campaign is eligible.
bool Load_Member_Ad_Filter(const std::string& member, Member_Ad_Filter& filter);

// The conditions on KIVO_Ptc_Campaigns AS PTC that make a campaign eligible for the member,
// with the content test of the kind, joined by AND (no leading AND).
std::string Eligible_Ptc_Condition(const Member_Ad_Filter& filter, Ad_Kind kind);

// The column of KIVO_Ptc_Campaigns AS PTC that holds the kind's picture or frame address, which an
// ad is shown with only when it is a web address (web_address.h); empty for the HTML ad and None.
std::string Ad_Address_Column(Ad_Kind kind);

// The ads, appended to a marker's value; nothing at all when the picture's or frame's address is
// not a web address. The banner's anchor id is "PTC_<name>" followed by the suffix.
void Write_Banner_Ad(Html& value, const std::string& name, const std::string& click_program,
                     const std::string& image, const std::string& width, const std::string& height,
                     const std::string& alt, const Html& id_suffix = {});
void Write_Iframe_Ad(Html& value, const std::string& name, const std::string& url,
                     const std::string& width, const std::string& height, const std::string& alt);
// The script that opens the pop-up window (or, kept behind, the pop-under) with the picture
// linking to the click program.
void Write_Popup_Ad(Html& value, const std::string& name, const std::string& click_program,
                    const std::string& image, const std::string& width, const std::string& height,
                    const std::string& title, bool under);

// One exposure more for each campaign named (one statement, slot 1).
void Count_Exposures(const std::vector<std::string>& names);

}  // namespace kivo
