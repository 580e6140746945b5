#include "kivo/markup.h"

#include "kivo/script_text.h"
#include "kivo/text.h"

namespace kivo {

Html& Html::operator+=(const Html& more) {
    if (!Built_) Built_ = std::string(Fixed_);
    Built_->append(more.View());
    return *this;
}

Html Escaped(std::string_view value) {
    Html html;
    html.Built_ = Html_Escape(value);
    return html;
}

Html Url_Value(std::string_view value) {
    Html html;
    html.Built_ = Url_Encode(value);
    return html;
}

Html Script_String(std::string_view value) {
    Html html;
    html.Built_ = Js_String(value);
    return html;
}

Html Raw_Markup(std::string_view markup) {
    Html html;
    html.Built_ = std::string(markup);
    return html;
}

}  // namespace kivo
