// Typed markup, for every program's pages. The page's own markup and the values it shows are
// different types: an Html is made only from a string literal, by a value's escaping for its place
// (Escaped, Url_Value, Script_String) or through the one raw door (Raw_Markup), so a value read
// from the request, the database or the configuration cannot become markup by mistake.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kivo {

// Markup: the page's own literal text, or a value escaped by Escaped(). Joined with "+". It does not
// turn back into text: its bytes (View) are for the page writer and the tests, and a text made of
// them can become markup again only through the raw door.
class Html {
   public:
    Html() = default;
    // A literal only: its last byte is read while compiling, which a constant evaluation can do
    // for a literal (or a constexpr array) but not for an array filled at run time.
    template <std::size_t N>
    consteval Html(const char (&literal)[N]) : Fixed_(literal, N - 1) {
        if (literal[N - 1] != '\0') throw "markup literal without its closing null byte";
    }

    std::string_view View() const { return Built_ ? std::string_view(*Built_) : Fixed_; }
    bool Empty() const { return View().empty(); }

    Html& operator+=(const Html& more);
    friend Html operator+(Html left, const Html& right) { return left += right; }

   private:
    // Markup that one of the escaping constructors below (or the raw door) has made.
    static Html Made(std::string text) {
        Html html;
        html.Built_ = std::move(text);
        return html;
    }
    friend Html Escaped(std::string_view value);
    friend Html Url_Value(std::string_view value);
    friend Html Script_String(std::string_view value);
    friend Html Raw_Markup(std::string_view markup);
    std::string_view Fixed_;
    std::optional<std::string> Built_;
};

// A value as page text or as a quoted attribute's value: & < > " ' become entities.
Html Escaped(std::string_view value);
// A value as a URL's query value: every byte but 0-9, A-Z and a-z becomes "%" and two digits
// (Url_Encode), which needs no escaping in a quoted attribute either.
Html Url_Value(std::string_view value);
// A value inside a quoted JavaScript string in a script element (Js_String): quotes, backslash,
// line ends, control bytes, "<" and ">" become escapes. Not for an event attribute's script.
Html Script_String(std::string_view value);

// The raw door: text taken as markup as it stands. Only for what is markup by nature: the site's
// page files, their stored parts and their markers' own arguments; the administrator's HTML ads,
// HTML mail bodies and the page texts he sets (the site's name and notice); the rows a page file's
// own statement builds. Never for a value from the request, nor for a name, a text or an address
// from the database.
Html Raw_Markup(std::string_view markup);

}  // namespace kivo
