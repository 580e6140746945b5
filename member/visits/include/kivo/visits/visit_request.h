// The frame of every paid-visit program: the start of its request and the pieces of its answers.
#pragma once
#include <string>

namespace kivo {

// Reads the request and the configuration file and connects; false when the database cannot be
// reached (each program answers that in its own way).
bool Start_Visit_Request();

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
