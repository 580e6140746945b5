// The page output: where the template scanner writes page text and the markers write values.
// An HTML page goes straight to the response; a PHP page goes to a script that PHP runs, so
// there a marker's value is written in a form that PHP shows as the same text but never runs.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "kivo/markup.h"

namespace kivo {

enum class Page_Kind { HTML, PHP, NO_KIVO };

// Follows a PHP script as it is written, far enough to know where a value lands: in page text,
// in code, in a string, a comment or a heredoc.
class Php_Context {
public:
    enum State { Html, Code, Single_Quoted, Double_Quoted, Backticks, Line_Comment, Block_Comment, Heredoc, Nowdoc };
    void Feed(char c);
    State Current() const { return State_; }
    // Page text: the characters seen so far may still become an opening tag ("<", "<?", ...).
    bool Opening_Tag_Pending() const;
    // In a string: a backslash is waiting for the character it escapes.
    bool Escape_Pending() const { return Escaped_; }
    // In a heredoc or nowdoc: only blanks stand on the current line so far.
    bool At_Line_Start() const { return Line_Start_; }

private:
    void Feed_Code(char c);
    void Feed_Heredoc_Head(char c);
    void Feed_Doc_Body(char c);
    State State_ = Html;
    std::string Window_;    // the last characters of page text, for the opening tag
    char Held_ = 0;         // code: a character waiting for the next ("/", "#", "?", "<")
    int Angles_ = 0;        // code: "<" in a row, for "<<<"
    bool Escaped_ = false;
    bool Head_ = false;     // reading the head of a heredoc or nowdoc
    char Head_Quote_ = 0;
    bool Head_Closed_ = false;
    std::string Label_;     // the heredoc's closing identifier
    bool Line_Start_ = false;
    std::string Line_Label_;  // identifier characters read at the start of the current line
};

// Starts writing a page of the kind to the file (the response for HTML, the script for PHP).
void Page_Output_Open(std::FILE* file, Page_Kind kind);
// Page text, exactly as it stands in the page file (through Raw_Markup), or the engine's own literal.
void Page_Write_Text(const Html& text);
void Page_Write_Char(char c);
// A marker's value, built by the marker as markup: as it is on an HTML page; on a PHP page, the
// same text as PHP shows it, never code.
void Page_Write_Value(const Html& value);
// The script's state after everything written so far.
const Php_Context& Page_Php_Context();

}  // namespace kivo
