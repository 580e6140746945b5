#include "data_markers.h"

#include "kivo/settings.h"
#include "kivo/text.h"

namespace kivo {

bool Site_Url(std::string& url) {
    Settings site = Read_Settings(Default_Config, {"Site_URL"});
    url = Settings_Value(site, "Site_URL");
    return site.find("Site_URL") != site.end();
}

void Referral_Link(std::string_view entry, const std::string& name, std::string_view tail, std::string& value) {
    std::string site_url;
    if (!Site_Url(site_url)) return;
    value += site_url;
    value += entry;
    value += Url_Encode(name);
    value += tail;
}

bool Whole_Argument(std::string_view text, std::string& number) {
    std::optional<long long> value = Read_Whole(text, 0);
    if (!value) return false;
    number = std::to_string(*value);
    return true;
}

std::string Order_Word(std::string_view order) { return Upper_Case(order) == "LAST" ? "DESC" : ""; }

namespace {

// row_indent before <tr> and </tr>, cell_indent before <th>, <td> and </td>; a cell's text
// stands on a line of its own.
std::string Listing_Table(std::string_view attributes, const std::vector<std::string>& headings,
                          const Listing_Rows& rows, const std::string& row_indent, const std::string& cell_indent) {
    std::string table = "<table " + std::string(attributes) + ">\n" + row_indent + "<tr>\n";
    for (const std::string& heading : headings) table += cell_indent + "<th>" + heading + "</th>\n";
    table += row_indent + "</tr>\n";
    for (const auto& row : rows) {
        table += row_indent + "<tr>\n";
        for (const std::string& cell : row) table += cell_indent + "<td>\n" + cell + "\n" + cell_indent + "</td>\n";
        table += row_indent + "</tr>\n";
    }
    return table + "</table>";
}

}  // namespace

std::string Indented_Table(std::string_view attributes, const std::vector<std::string>& headings,
                           const Listing_Rows& rows) {
    return Listing_Table(attributes, headings, rows, " ", "  ");
}

std::string Flat_Table(std::string_view attributes, const std::vector<std::string>& headings,
                       const Listing_Rows& rows) {
    return Listing_Table(attributes, headings, rows, "", "");
}

}  // namespace kivo
