// Typed markup, for every program's pages. The page's own markup and the values it shows are
// different types: an Html is made only from a string literal or by Escaped(value), so a value
// read from the request, the database or the configuration cannot become markup by mistake.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kivo {

// Markup: the page's own literal text, or a value escaped by Escaped(). Joined with "+".
class Html {
   public:
    Html() = default;
    template <std::size_t N>
    consteval Html(const char (&literal)[N]) : Fixed_(literal, N - 1) {}

    std::string_view View() const { return Built_ ? std::string_view(*Built_) : Fixed_; }
    operator std::string_view() const { return View(); }
    operator std::string() const { return std::string(View()); }
    std::string Str() const { return std::string(View()); }
    bool Empty() const { return View().empty(); }

    Html& operator+=(const Html& more);
    friend Html operator+(Html left, const Html& right) { return left += right; }

   private:
    friend Html Escaped(std::string_view value);
    std::string_view Fixed_;
    std::optional<std::string> Built_;
};

// A value as page text or as a quoted attribute's value: & < > " ' become entities.
Html Escaped(std::string_view value);

}  // namespace kivo
