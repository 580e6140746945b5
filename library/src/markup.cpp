#include "kivo/markup.h"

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

}  // namespace kivo
