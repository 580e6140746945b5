// The admin pages' HTML writers, over the library's typed markup (kivo/markup.h). A link
// address is a Url whose query values are encoded as they are added. The writers of links,
// picture links, hidden fields and buttons take these types, and a picture, a status-bar hint, a
// program and a field name are each a type of its own checked when the page is compiled, so two
// of them cannot change places unnoticed.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "kivo/markup.h"

namespace kivo {

namespace html_checks {

// The checks that make a misplaced literal a compile-time error: a failed check calls a function
// that the compiler cannot evaluate while it runs the literal's constructor.
consteval bool Ends_With(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}
consteval bool Has_Blank(std::string_view text) { return text.find(' ') != std::string_view::npos; }
consteval bool Is_Name(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}
inline void Refused_Literal() {}  // not constexpr: calling it in a constant evaluation is the error

}  // namespace html_checks

// A picture of the site's pictures folder, by its file name ("edit.jpg").
struct Picture {
    std::string_view File;
    template <std::size_t N>
    consteval Picture(const char (&file)[N]) : File(file, N - 1) {
        if (html_checks::Has_Blank(File) ||
            !(html_checks::Ends_With(File, ".jpg") || html_checks::Ends_With(File, ".gif") ||
              html_checks::Ends_With(File, ".png")))
            html_checks::Refused_Literal();
    }
};

// The text a link shows in the browser's status bar while the pointer is over it: a sentence of
// the page.
struct Hint {
    std::string_view Text;
    constexpr Hint() = default;
    template <std::size_t N>
    consteval Hint(const char (&text)[N]) : Text(text, N - 1) {
        if (!html_checks::Has_Blank(Text)) html_checks::Refused_Literal();
    }
};

// A program of the site that a link or a form leads to ("kivo08.cgi").
struct Program_Name {
    std::string_view Name;
    constexpr Program_Name() = default;
    template <std::size_t N>
    consteval Program_Name(const char (&name)[N]) : Name(name, N - 1) {
        if (Has_Blank_Or_Query(Name) || !html_checks::Ends_With(Name, ".cgi")) html_checks::Refused_Literal();
    }

   private:
    static consteval bool Has_Blank_Or_Query(std::string_view name) {
        return name.find_first_of(" ?&#") != std::string_view::npos;
    }
};

// The name of a form field or of a query value: a fixed name of the page ("USER"), or one the
// page builds from its parts or reads from its tables (Field::Built), which is written escaped.
class Field {
   public:
    template <std::size_t N>
    consteval Field(const char (&name)[N]) : Fixed_(name, N - 1) {
        if (!html_checks::Is_Name(Fixed_)) html_checks::Refused_Literal();
    }
    static Field Built(std::string name);

    std::string_view Name() const { return Built_ ? std::string_view(*Built_) : Fixed_; }
    bool Is_Built() const { return Built_.has_value(); }

   private:
    Field() = default;
    std::string_view Fixed_;
    std::optional<std::string> Built_;
};

// A link's address: a program with its query, every value encoded as it is added, or an address
// the administrator configured. Written into a page HTML-escaped.
class Url {
   public:
    explicit Url(Program_Name program);
    // An address stored in the configuration (the pages or the documentation URL) and a fixed
    // path below it; the address is used as stored.
    static Url Configured(std::string_view address, std::string_view path);

    // "?name=value" for the first value, "&name=value" after it; the value URL-encoded.
    Url& With(const Field& name, std::string_view value);
    // "Op" and the page's operation word, written as it stands (underscores and all) when it is
    // letters, digits and underscores, else encoded like any value.
    Url& With_Op(std::string_view op);
    // The session pair CP and VC.
    Url& With_Pair();
    // "#anchor", last.
    Url& At(const Field& anchor);

    const std::string& Address() const { return Address_; }

   private:
    Url() = default;
    std::string Address_;
    bool Has_Query_ = false;
};

// The program's address with the session pair ("kivo08.cgi?CP=...&VC=...").
Url Admin_Url(Program_Name program);

// What a link has besides its address and hint, each written only when given.
struct Link_Look {
    Html Target;    // the window or frame it opens in
    Html Style;     // its style attribute
    Html On_Click;  // a script run when it is clicked
};

// <img src="{pages URL}/pics/{file}">
Html Picture_Tag(Picture picture);

// The opening tag of a link with its status-bar hint:
// <a href="..." onMouseover="window.status='...';return true" onMouseout="window.status='';return true">
Html Link_Open(const Url& address, Hint hint, const Link_Look& look = {});
// A whole link with its hint around the markup.
Html Hint_Link(const Url& address, Hint hint, const Html& inner, const Link_Look& look = {});
// A link without a hint.
Html Plain_Link(const Url& address, const Html& inner, const Link_Look& look = {});
// A picture link with its hint: the hint is also the picture's alternative text.
Html Picture_Link(const Url& address, Picture picture, Hint hint, const Link_Look& look = {});

// How a status word is coloured: the lists' form (<font color=#216223> active </font>) or the
// statistics' form (<font color="#216223">active</font>).
enum class Word_Look { Padded, Quoted };
// A campaign's status word (ACTIVE, INACTIVE, SUSPENDED) as its coloured text: active in green,
// inactive in red, suspended in purple; any other word gives nothing.
Html Campaign_Status_Word(std::string_view status, Word_Look look);

// <input type=hidden name="..." value="...">, the value escaped.
Html Hidden_Input(const Field& name, std::string_view value);

enum class Button_Size { Normal, Small };
// A submit button that disables itself when clicked, so that it cannot be pressed twice.
Html Submit_Button(const Field& name, const Html& label, Button_Size size = Button_Size::Normal);

}  // namespace kivo
