#pragma once
// Marking of a developer-tool page: its name, its id and how to make it. The host lists the
// markings of its pages and hands them to DevToolUISample::RegisterPages.

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "devtool/imgui/UIContext.h"

namespace QOV::DevTool {

struct DevTooUI {
    std::string pageName;
    std::string pageId;
    std::function<std::unique_ptr<UIContext>()> make;

    template <typename T>
    static DevTooUI Of(std::string pageName, std::string pageId) {
        return DevTooUI{std::move(pageName), std::move(pageId), [] { return std::make_unique<T>(); }};
    }
};

}  // namespace QOV::DevTool
