// The members page kivo08.cgi: its forms, its flagged actions and its main view. Every action
// that refuses says so in one red line above the main view.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "account_pages.h"
#include "kivo/key_walk.h"

namespace kivo {

// The four operations of every member row.
extern const Account_Links Member_Links;

// Main view, search and confirmation.
void Members_Main_View();
void Member_Search();
void Members_Confirmation(const std::string& op);

// Member records: the form, the store (add, edit with its rename), the delete.
void Member_Form(bool edit);
void Store_Member();
void Delete_Member();

// Groups of users.
void Group_Form(bool edit);
void Store_Group();
// How a refresh of the groups ended: every group refreshed whole; some flags set anew but not every
// group's; or refused before any flag changed.
enum class Refresh_End { Whole, Partly, Not_Begun };
// Sets every group's flags anew from its condition, walking the members by their numbers in short
// steps, `progress` told after each; `begin` is called once the refresh holds the members' numbers
// and just before its first flag changes (false: it does not begin). Each refusal is written.
Refresh_End Refresh_Groups(const std::function<bool()>& begin = {}, const Walk_Progress& progress = {});
// The refresh on a page of its own lines (kivo/progress_page.h), marked unfinished in the
// settings from its start until it has refreshed every group whole.
void Refresh_Groups_Page();
// When a refresh has not ended whole (it runs still, or it was cut short or refused), a note that
// the counts may be partly refreshed, at the level; nothing otherwise.
void Write_Unfinished_Refresh_Note(int level);
void Delete_Group();
void Groups_Section();
// The flag column of a group whose name passed the name check, backquoted.
std::string Group_Column(const std::string& name);

// The member's report.
void Member_Report();

// Upline chains: the downline levels that have their column, in level order, and the repair.
// Levels that cannot be read end the request with Refuse_Request (kivo/unreachable.h): a change
// never leaves a chain naming a member for want of them.
std::vector<std::string> Upline_Levels(int slot);
void Repair_Form();
void Restore_Uplines();

}  // namespace kivo
