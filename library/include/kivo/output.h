// The response: header blocks, indented lines, the admin page frame and the error page.
#pragma once
#include <string>
#include <string_view>

#include "kivo/markup.h"

namespace kivo {

// Header values never hold CR, LF or another control byte (tab and DEL included), so that no
// value can end its line and start a header or a body of its own.
bool Header_Value_Safe(std::string_view value);

// Whether the header block has been ended (by Content_Type or Redirect). Later header lines
// are refused, and an error page then writes only its message into the body.
bool Headers_Out();
// Forgets that the header block is out (a new response of the same process, as in tests).
void Reset_Output();

// One "Name: value" line of the header block; refused (false, nothing written) when the name or
// the value is not safe or the block is already out.
bool Header_Line(std::string_view name, std::string_view value);
// A "Set-Cookie:" line: the cookie's name=value and its attributes, refused as Header_Line.
bool Set_Cookie(std::string_view cookie);

// The header lines that every response carries, whatever server runs the program: only the site's
// own pages frame it (the timer and surf framesets do), no answer is read as another type than it
// says, and no address of the site (the console's session pair travels in its links) goes to
// another site as a referrer. Content_Type and Redirect write them; a program that links nothing
// writes them itself.
inline constexpr std::string_view Protective_Headers =
    "X-Frame-Options: SAMEORIGIN\n"
    "Referrer-Policy: same-origin\n"
    "X-Content-Type-Options: nosniff\n";

// Ends the header block with the protective headers and the content type; an unsafe type is sent
// as "text/plain".
void Content_Type(std::string_view type);
// Ends the header block with the protective headers and a redirect. An address holding a line
// end (CR or LF) gets the error page "The address to go on to is not valid." instead, which ends
// the process; one holding another control byte goes to the site's address (Site_URL when the
// database is connected, else the site's root).
void Redirect(std::string_view address);
// The page writer: the markup indented by two blanks per level, then (Write_Line) a line end.
// It takes typed markup only; a plain string does not compile here.
void Write_Line(const Html& markup, int level);
void Write_Text(const Html& markup, int level);
// The body of a response that is not a page (a plain-text download), after Content_Type has named
// its type: the bytes as they stand. Never for a page: what a page shows goes through Write_Line.
void Write_Download(std::string_view bytes);
// Sends what has been written so far on its way at once; false when that failed (the reader, a
// browser or the web server in front, has gone).
bool Flush_Output();
// The page's head (the generator's note, doctype, title, the site's stylesheet) and the frame
// down to the body level; Page_Footer closes the frame and the page.
void Page_Header(const Html& title);
void Page_Footer();

// Writes the frame of Page_Header from its opening table down to the body level; the page's
// own head (doctype, title, stylesheet) is written by the caller.
void Page_Frame_Open();

// A whole page of its own with the title and message, then the end of the process.
[[noreturn]] void Error_Page(const Html& title, const Html& message);

// Ends the header block with an empty page's when it is not out yet, flushes the response,
// closes the database, frees the request and ends the process.
[[noreturn]] void End_Process(int status = 0);

// The Windows-1252 trade mark sign that the fixed page texts carry.
inline constexpr char Trade_Mark = '\x99';

}  // namespace kivo
