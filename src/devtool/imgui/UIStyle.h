#pragma once
// A table of CSS properties for a draw command's "style" parameter.

#include <string>

#include "devtool/messages/DevToolJson.h"
#include "devtool/messages/UIEnums.h"

namespace QOV::DevTool {

class UIStyle {
public:
    Json data = Json::object();

    // Adds one property; adding a key that is already present throws std::invalid_argument.
    UIStyle& attr(const std::string& key, Json value);
    // Adds a property under the CSS key of csstype ('_' written as '-').
    UIStyle& attr(CSS csstype, Json value);
};

}  // namespace QOV::DevTool
