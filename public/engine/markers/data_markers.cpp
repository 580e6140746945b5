/*
 * Helpers shared by the data markers: reading the Site_URL setting and building a referral link
 * from it, turning order words and whole-number arguments into statement text, and writing listing
 * rows as an HTML table. Both table forms use one builder and differ only in the indent strings
 * they pass it.
 */
#include "data_markers.h"

#include "kivo/settings.h"
#include "kivo/text.h"

namespace kivo {

bool Site_Url(std::string& url) {
    Settings site = Read_Settings(Default_Config, {"Site_URL"});
    url = Settings_Value(site, "Site_URL");
    // The result depends only on whether Read_Settings returned a Site_URL row; url is assigned
    // before that test either way.
    return site.find("Site_URL") != site.end();
}

void Referral_Link(const Html& entry, const std::string& name, const Html& tail, Html& value) {
    std::string site_url;
    // With no Site_URL row nothing is appended, so value stays as the caller had it.
    if (!Site_Url(site_url)) return;
    value += Escaped(site_url) + entry + Url_Value(name) + tail;
}

bool Whole_Argument(std::string_view text, std::string& number) {
    std::optional<long long> value = Read_Whole(text, 0);
    if (!value) return false;
    // The statement gets to_string's digits rather than the caller's text.
    number = std::to_string(*value);
    return true;
}

// Any other word yields the empty text, which leaves the statement's default ascending order.
std::string Order_Word(std::string_view order) { return Upper_Case(order) == "LAST" ? "DESC" : ""; }

namespace {

// row_indent before <tr> and </tr>, cell_indent before <th>, <td> and </td>; a cell's text
// stands on a line of its own.
Html Listing_Table(std::string_view attributes, const std::vector<Html>& headings, const Listing_Rows& rows,
                   const Html& row_indent, const Html& cell_indent) {
    // The attributes are the marker's argument: the page file's own markup.
    Html table = "<table " + Raw_Markup(attributes) + ">\n" + row_indent + "<tr>\n";
    for (const Html& heading : headings) table += cell_indent + "<th>" + heading + "</th>\n";
    table += row_indent + "</tr>\n";
    for (const auto& row : rows) {
        table += row_indent + "<tr>\n";
        for (const Html& cell : row) table += cell_indent + "<td>\n" + cell + "\n" + cell_indent + "</td>\n";
        table += row_indent + "</tr>\n";
    }
    // The closing tag gets no line end, so the caller decides what follows it.
    return table + "</table>";
}

}  // namespace

Html Indented_Table(std::string_view attributes, const std::vector<Html>& headings, const Listing_Rows& rows) {
    return Listing_Table(attributes, headings, rows, " ", "  ");
}

Html Flat_Table(std::string_view attributes, const std::vector<Html>& headings, const Listing_Rows& rows) {
    return Listing_Table(attributes, headings, rows, "", "");
}

}  // namespace kivo
