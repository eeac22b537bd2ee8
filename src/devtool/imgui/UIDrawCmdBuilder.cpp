#include "devtool/imgui/UIDrawCmdBuilder.h"

#include <algorithm>
#include <cctype>

namespace QOV::DevTool {

UIDrawCmdBuilder::UIDrawCmdBuilder(UIFrameData* frame, size_t index, UIEventCallbackWrapPtr wrap)
    : callbackWrap(std::move(wrap)), m_frame(frame), m_index(index) {}

UIDrawCmdBuilder& UIDrawCmdBuilder::classes(const std::vector<std::optional<std::string>>& classdef) {
    std::vector<std::string> names;
    auto add = [&](const std::string& n) {
        if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    };
    for (auto& c : classdef)
        if (c) add(*c);
    if (const Json* old = ParamGet("class"); old && old->is_array())
        for (auto& c : *old)
            if (c.is_string()) add(c.get<std::string>());
    ParamUpdateOrAdd("class", Json(names));
    return *this;
}

UIDrawCmdBuilder& UIDrawCmdBuilder::theme(UIButtonTheme theme) {
    return ParamUpdateOrAdd("theme", std::string(EnumName(theme)));
}

UIDrawCmdBuilder& UIDrawCmdBuilder::style(Json table) {
    return ParamUpdateOrAdd("style", std::move(table));
}

UIDrawCmdBuilder& UIDrawCmdBuilder::style(const UIStyle& s) {
    return ParamUpdateOrAdd("style", s.data);
}

UIDrawCmdBuilder& UIDrawCmdBuilder::xid(const std::string& unitTestId) {
    if (callbackWrap) callbackWrap->xid = unitTestId;
    std::string name(EnumName(cmd().cmd));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ParamUpdateOrAdd("xid", name + "." + unitTestId);
}

UIDrawCmdBuilder& UIDrawCmdBuilder::callback(UIEventCallbackWrapPtr wrap) {
    callbackWrap = std::move(wrap);
    return *this;
}

UIDrawCmdBuilder& UIDrawCmdBuilder::ParamUpdateOrAdd(const std::string& key, Json value) {
    Json& params = cmd().parameters;
    if (!params.is_object()) params = Json::object();
    params[key] = std::move(value);
    return *this;
}

const Json* UIDrawCmdBuilder::ParamGet(const std::string& key) const {
    const Json& params = cmd().parameters;
    if (!params.is_object()) return nullptr;
    auto it = params.find(key);
    return it == params.end() ? nullptr : &*it;
}

}  // namespace QOV::DevTool
