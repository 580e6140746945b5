// The response: header blocks, indented lines, the admin page frame and the error page.
#pragma once
#include <string>
#include <string_view>

namespace kivo {

void Content_Type(std::string_view type);
void Redirect(std::string_view address);
void Write_Line(std::string_view text, int level);
void Write_Text(std::string_view text, int level);
void Page_Header(std::string_view title);
void Page_Footer();

// Writes the frame of Page_Header from its opening table down to the body level; the page's
// own head (doctype, title, stylesheet) is written by the caller.
void Page_Frame_Open();

// A whole page of its own with the title and message, then the end of the process.
[[noreturn]] void Error_Page(const std::string& title, const std::string& message);

// Flushes the response, closes the database, frees the request and ends the process.
[[noreturn]] void End_Process(int status = 0);

// The Windows-1252 trade mark sign that the fixed page texts carry.
inline constexpr char Trade_Mark = '\x99';

}  // namespace kivo
