// The page registry KIVO_Pages_Locations as the page editor changes it: a page's row and its
// access rules written in one statement each, so no request sees half a change.
#pragma once
#include <optional>
#include <string>

namespace kivo {

inline constexpr std::size_t Max_Page_Name = 32;

struct Page_Row {
    std::string Name, Location, Required, Login, Turing, Referrer, Ip, Domain, Country, Browser;
};

// One page's row by its name; nothing when it has none. A row that cannot be read ends the request
// with Refuse_Request (kivo/unreachable.h): a form is never shown without its rules, to be stored so.
std::optional<Page_Row> Read_Page_Row(const std::string& name);

// The access rules as the page forms post them. A login or country code outside its list is
// empty: the stored rule stays (0 for a new page).
struct Posted_Rules {
    std::string Login;            // "0", "1", "2" or empty
    bool Turing = false;
    std::optional<std::string> Referrer;  // the text when the rule is on
    bool Ip = false, Domain = false, Browser = false;
    std::string Country;          // "0" when off, "1" or "2" when on, empty for another code
};
Posted_Rules Read_Posted_Rules();

// Whether a name, a location and the rules fit the registry: a name of 1 to 32 characters, a
// location naming a file inside the page folder, a referrer text of at most 255 characters.
bool Fits_Registry(const std::string& name, const std::string& location, const Posted_Rules& rules);

// Adds a page (not required) with its rules; false when the database refused it.
bool Add_Page(const std::string& name, const std::string& location, const Posted_Rules& rules);

// Renames, relocates and rewrites the rules of the page found by its name; a required page
// keeps its name and login rule and has its other rules turned off. False when refused.
bool Store_Page(const std::string& page, const std::string& new_name, const std::string& location,
                const Posted_Rules& rules);

// Removes a page that is not required.
void Delete_Page(const std::string& name);

}  // namespace kivo
