#include "kivo/public/template_scanner.h"

#include <string_view>

#include "kivo/output.h"
#include "kivo/text.h"

namespace kivo {

namespace {

const char Marker_Open[] = "<!--^";
constexpr std::size_t Marker_Open_Size = 5;
// The PHP page's first line is one character shorter than the HTML page's.
constexpr std::size_t Php_Kind_Size = std::string_view(Php_Kind_Line).size();

// What only looked like a marker is the page file's own text, written as it stands.
void Write_Unknown(const std::string& text, std::string_view tail) {
    Page_Write_Text(Raw_Markup(Marker_Open));
    Page_Write_Text(Raw_Markup(text));
    Page_Write_Text(Raw_Markup(tail));
}

}  // namespace

Page_Kind Detect_Page_Kind(std::FILE* page) {
    std::string read;
    int c;
    while (read.size() < Php_Kind_Size && (c = getc_unlocked(page)) != EOF) read.push_back(static_cast<char>(c));
    if (Upper_Case(read) == Php_Kind_Line) return Page_Kind::PHP;
    if (read.size() == Php_Kind_Size && (c = getc_unlocked(page)) != EOF) read.push_back(static_cast<char>(c));
    if (Upper_Case(read) == Html_Kind_Line) return Page_Kind::HTML;
    Content_Type("text/html");
    Write_Text(Raw_Markup(read), 0);  // the page file's own first bytes
    return Page_Kind::NO_KIVO;
}

bool Copy_To_Next_Marker(std::FILE* page, Marker_Expander expand) {
    int c;
    while ((c = getc_unlocked(page)) != EOF && c != '<') Page_Write_Char(static_cast<char>(c));
    if (c == EOF) return false;

    // Hold back what may still become "<!--^".
    std::string held = "<";
    while (held.size() < Marker_Open_Size) {
        c = getc_unlocked(page);
        if (c == EOF) {
            Page_Write_Text(Raw_Markup(held));
            return false;
        }
        if (c == Marker_Open[held.size()]) {
            held.push_back(static_cast<char>(c));
        } else if (c == '<') {
            // The held text goes out; the new "<" starts again where the old one stood.
            Page_Write_Text(Raw_Markup(held));
            held.resize(1);
        } else {
            Page_Write_Text(Raw_Markup(held));
            Page_Write_Char(static_cast<char>(c));
            return true;
        }
    }

    std::string text;
    while ((c = getc_unlocked(page)) != '^') {
        if (c == EOF) {
            Write_Unknown(text, "");
            return false;
        }
        if (text.size() == Max_Marker_Text) {
            Write_Unknown(text, std::string(1, static_cast<char>(c)));
            return true;
        }
        text.push_back(static_cast<char>(c));
    }

    std::string tail = "^";
    while (tail.size() < 4) {
        c = getc_unlocked(page);
        if (c == EOF) {
            Write_Unknown(text, tail);
            return false;
        }
        tail.push_back(static_cast<char>(c));
    }
    if (tail != "^-->") {
        Write_Unknown(text, tail);
        return true;
    }
    if (!expand(text)) Write_Unknown(text, tail);
    return true;
}

void Copy_Page(std::FILE* page, Marker_Expander expand) {
    while (Copy_To_Next_Marker(page, expand)) {
    }
}

}  // namespace kivo
