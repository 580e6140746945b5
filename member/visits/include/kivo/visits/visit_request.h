// The frame of every paid-visit program: the start of its request and the pieces of its answers.
#pragma once
#include <string>

namespace kivo {

// The answer of a visit whose database cannot be reached: the error page "Can't connect to
// database.", which ends the request.
[[noreturn]] void Cant_Connect_Page();

// Reads the request and the configuration file and connects. When the database cannot be
// reached, and whenever a statement later finds the connection gone, the answer given (it must end
// the request) goes out instead: a visit is never told "not logged in", "no campaign" or nothing
// at all for a database it could not read.
void Start_Visit_Request(void (*unreachable)() = Cant_Connect_Page);
// Ends the request with the answer given to Start_Visit_Request: a statement that the visit cannot
// do without failed, which must not be read as one that found nothing.
[[noreturn]] void Visit_Database_Failed();

// An environment value of the visitor cut to 255 bytes; one blank when it is empty, as the
// visit rows store it.
std::string Visitor_Value(const std::string& name);

// Copies the file of a named page of KIVO_Pages_Locations to the response unchanged, as
// text/html; the error page "Page not found!" when the page or its file is missing or lies
// outside the page folder. Ends the request.
[[noreturn]] void Send_Page_File(const std::string& name);
// The read of the page's location that Send_Page_File asks Remembered for: to be sent ahead.
std::string Page_File_Statement(const std::string& name);

// A setting that must be a whole number from 0 to 100 (a frame's share of the window), else the
// fallback.
long long Percent_Setting(const std::string& value, long long fallback);

}  // namespace kivo
