// The old door of the page writer: plain text written as markup as it stands. Only the admin pages
// still use it, while they move to the typed writer (output.h); every other program writes through
// the typed entry points alone, and this header goes when the admin pages no longer need it.
#pragma once
#include <cstddef>
#include <string_view>

#include "kivo/output.h"

namespace kivo {

// The text as markup, unchecked: the caller has escaped every value in it.
void Write_Line(std::string_view text, int level);
void Write_Text(std::string_view text, int level);
// Page_Header with a title that is already markup.
void Page_Header(std::string_view title);

// A literal is the page's own markup either way; these keep a literal from being ambiguous
// between the old door and the typed one.
template <std::size_t N>
void Write_Line(const char (&literal)[N], int level) {
    Write_Line(std::string_view(literal), level);
}
template <std::size_t N>
void Write_Text(const char (&literal)[N], int level) {
    Write_Text(std::string_view(literal), level);
}
template <std::size_t N>
void Page_Header(const char (&literal)[N]) {
    Page_Header(std::string_view(literal));
}

}  // namespace kivo
