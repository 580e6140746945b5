/*
 * Makes Html values by escaping or encoding text through the text helpers, or by taking markup as
 * it is.
 */
#include "kivo/markup.h"

#include "kivo/script_text.h"
#include "kivo/text.h"

namespace kivo {

Html& Html::operator+=(const Html& more) {
    // The first append copies Fixed_ into Built_, so later appends extend that owned copy.
    if (!Built_) Built_ = std::string(Fixed_);
    Built_->append(more.View());
    return *this;
}

Html Escaped(std::string_view value) { return Html::Made(Html_Escape(value)); }

Html Url_Value(std::string_view value) { return Html::Made(Url_Encode(value)); }

Html Script_String(std::string_view value) { return Html::Made(Js_String(value)); }

Html Raw_Markup(std::string_view markup) { return Html::Made(std::string(markup)); }

}  // namespace kivo
