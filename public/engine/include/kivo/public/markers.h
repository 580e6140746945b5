// The template markers: "<!--^NAME^-->" or "<!--^NAME(arguments)^-->". A marker family is a
// table of names with their handlers, one file per family; the dispatcher tries the families in
// their fixed order and the first name that fits decides.
#pragma once
#include <cstdio>
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "kivo/markup.h"

namespace kivo {

inline constexpr std::size_t Max_Marker_Arguments = 6;

struct Marker_Call {
    std::string_view Text;       // the marker text exactly as written
    std::string_view Arguments;  // for a name with arguments: everything after "NAME(", as written
};

// Appends the marker's value to `value` as markup, each value through its escaping for its place,
// and returns true; returns false (the marker then stays in the page as written, and `value` is
// dropped) for an argument that the marker does not accept.
using Marker_Handler = bool (*)(const Marker_Call& call, Html& value);

struct Marker_Entry {
    const char* Name;     // in capitals
    bool Takes_Arguments;  // the name is followed by "(" and its arguments
    Marker_Handler Handler;
};

using Marker_Family = std::span<const Marker_Entry>;

// The families of the site in the order in which names are tested (defined in marker_table.cpp).
std::span<const Marker_Family> Site_Marker_Families();

// Finds the marker's handler among the families and writes its value to the page output.
bool Expand_Marker(const std::string& marker_text);
// The same over the given families, for any table of markers.
bool Expand_Marker_With(std::span<const Marker_Family> families, const std::string& marker_text);

// The one-argument form: everything after "NAME(" but the last character, cut to 255.
std::string One_Argument(std::string_view arguments);

// Reads ahead what the rest of the page's markers will ask for, in one round trip: every value of
// the logged member's row that its USER_INFO markers name, in one statement (when a member is
// logged in and the page names two or more), and the site's live counts, clock and visitor's
// country where its markers show them; the page file is left where it was.
void Read_Ahead_Page_Answers(std::FILE* page);
// The statements of the clock and the country markers, which they ask Remembered for.
std::string Clock_Statement();
std::string Country_Statement();

// The list form of n arguments (1 to 6): each but the last up to the next comma, the last up to
// the next ")"; each cut to 255. Missing separators leave the remaining arguments empty and
// give false.
using Marker_Arguments = std::array<std::string, Max_Marker_Arguments>;
bool Argument_List(std::string_view arguments, std::size_t count, Marker_Arguments& out);

}  // namespace kivo
