/*
 * Implements the typed names, addresses and link, picture, hidden-field and button writers
 * declared in admin_html.h. A Url grows by appending to one string, and Has_Query_ picks "?" or
 * "&" so that With, With_Op and With_Pair chain in any order and number. At is meant to come last.
 * Names and values are URL-encoded or HTML-escaped at the moment they are written, and fixed
 * names, checked as word characters when compiled, go in unencoded.
 */
#include "admin_html.h"

#include "admin_access.h"
#include "kivo/config_file.h"
#include "kivo/script_text.h"
#include "kivo/text.h"

namespace kivo {

Field Field::Built(std::string name) {
    Field field;
    // Setting Built_ makes Is_Built true and makes Name return this string; Fixed_ stays empty.
    field.Built_ = std::move(name);
    return field;
}

Url::Url(Program_Name program) : Address_(program.Name) {}

Url Url::Configured(std::string_view address, std::string_view path) {
    Url url;
    // Address and path are joined with no separator added and nothing encoded, so the path brings
    // its own leading slash if one is needed.
    url.Address_ = std::string(address) + std::string(path);
    return url;
}

Url& Url::With(const Field& name, std::string_view value) {
    // Chaining With("A","1").With("B","2") on "a.cgi" gives "a.cgi?A=1&B=2".
    Address_ += Has_Query_ ? "&" : "?";
    Has_Query_ = true;
    // A fixed name is letters, digits and underscores already; a built one is encoded like a value.
    Address_ += name.Is_Built() ? Url_Encode(name.Name()) : std::string(name.Name());
    Address_ += "=" + Url_Encode(value);
    return *this;
}

Url& Url::With_Op(std::string_view op) {
    // An empty op is not treated as a word, so it goes through With and comes out as "Op=".
    bool word = !op.empty();
    for (char c : op)
        word = word && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
    if (!word) return With("Op", op);
    // Word-only ops are appended raw, with the same separator bookkeeping as With.
    Address_ += std::string(Has_Query_ ? "&" : "?") + "Op=" + std::string(op);
    Has_Query_ = true;
    return *this;
}

// CP always precedes VC; both values come from admin_access.h and are URL-encoded by With.
Url& Url::With_Pair() { return With("CP", Admin_CP).With("VC", Admin_VC); }

Url& Url::At(const Field& anchor) {
    // The anchor does not touch Has_Query_, so a With after At would land after the "#".
    Address_ += "#" + (anchor.Is_Built() ? Url_Encode(anchor.Name()) : std::string(anchor.Name()));
    return *this;
}

Url Admin_Url(Program_Name program) { return std::move(Url(program).With_Pair()); }

Html Picture_Tag(Picture picture) {
    return "<img src=\"" + Escaped(Config_Pages_Url) + "/pics/" + Escaped(picture.File) + "\">";
}

namespace {

// The link's tag up to its hint: the address and the attributes of its look.
Html Link_Start(const Url& address, const Link_Look& look) {
    // The whole address is HTML-escaped because its "&" separators sit inside a double-quoted
    // attribute.
    Html tag = "<a href=\"" + Escaped(address.Address()) + "\"";
    // The look's attributes are written as given, in the fixed order target, style, onClick.
    if (!look.Target.Empty()) tag += " target=\"" + look.Target + "\"";
    if (!look.Style.Empty()) tag += " style=\"" + look.Style + "\"";
    if (!look.On_Click.Empty()) tag += " onClick=\"" + look.On_Click + "\"";
    return tag;
}

}  // namespace

Html Link_Open(const Url& address, Hint hint, const Link_Look& look) {
    // The hint is a script's string inside an attribute: escaped for the script, then for HTML.
    return Link_Start(address, look) + " onMouseover=\"window.status='" + Escaped(Js_String(hint.Text)) +
           "';return true\" onMouseout=\"window.status='';return true\">";
}

Html Hint_Link(const Url& address, Hint hint, const Html& inner, const Link_Look& look) {
    return Link_Open(address, hint, look) + inner + "</a>";
}

Html Plain_Link(const Url& address, const Html& inner, const Link_Look& look) {
    return Link_Start(address, look) + ">" + inner + "</a>";
}

Html Picture_Link(const Url& address, Picture picture, Hint hint, const Link_Look& look) {
    return Link_Open(address, hint, look) + "<img src=\"" + Escaped(Config_Pages_Url) + "/pics/" +
           Escaped(picture.File) + "\" alt=\"" + Escaped(hint.Text) + "\" border=0></a>";
}

Html Campaign_Status_Word(std::string_view status, Word_Look look) {
    struct Coloured {
        std::string_view Status;
        Html Colour, Word;
    };
    static const Coloured words[] = {
        {"ACTIVE", "#216223", "active"}, {"INACTIVE", "#FF0000", "inactive"}, {"SUSPENDED", "#8E489E", "suspended"}};
    for (const Coloured& word : words) {
        // The match is exact and case-sensitive; an unlisted status falls through to empty Html.
        if (status != word.Status) continue;
        if (look == Word_Look::Padded) return "<font color=" + word.Colour + "> " + word.Word + " </font>";
        return "<font color=\"" + word.Colour + "\">" + word.Word + "</font>";
    }
    return {};
}

Html Hidden_Input(const Field& name, std::string_view value) {
    return "<input type=hidden name=\"" + Escaped(name.Name()) + "\" value=\"" + Escaped(value) + "\">";
}

Html Submit_Button(const Field& name, const Html& label, Button_Size size) {
    Html button = size == Button_Size::Small ? Html("<input class=\"smallbutton\"") : Html("<input class=\"button\"");
    // On click the button disables itself and then submits its form from script, since a disabled
    // button would not submit on its own.
    return button + " type=submit name=\"" + Escaped(name.Name()) + "\" value=\"" + label + "\" " +
           "onClick=\"javascript:this.disabled=true;this.form.submit()\">";
}

}  // namespace kivo
