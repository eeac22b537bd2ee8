#include "devtool/imgui/UIStyle.h"

#include <stdexcept>

namespace QOV::DevTool {

UIStyle& UIStyle::attr(const std::string& key, Json value) {
    if (data.contains(key)) throw std::invalid_argument("style key '" + key + "' is already set");
    data[key] = std::move(value);
    return *this;
}

UIStyle& UIStyle::attr(CSS csstype, Json value) {
    return attr(CssKey(csstype), std::move(value));
}

}  // namespace QOV::DevTool
