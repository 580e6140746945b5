// The views of the finances page: the cash book, payout management, the mass paying file
// download and the cash report.
#pragma once
#include <string>

#include "kivo/markup.h"

namespace kivo {

// The page's message: set by a failed action, shown in that action's section.
extern Html Finances_Message;

void Write_Cash_Book_View();
void Write_Include_Form(bool inflow);
void Write_Movement_Confirmation(const std::string& op);

// "<p> <hr> </p>" and the form back to a view of the page (the main view by default).
void Write_Back_To_Main(const std::string& action = "kivo14.cgi", const std::string& op = "");

void Write_Payouts_View();
void Write_Mass_File_Form();
void Write_Mass_File_Deletion(const std::string& name);

// Answers with the file and returns true; false when the page must show the payout view instead
// (with the reason in Finances_Message, or none for an unknown file).
bool Download_Mass_File(const std::string& name);

void Write_Cash_Report(const std::string& from, const std::string& to);

}  // namespace kivo
