#pragma once
// Returned by every UIContext command method so that options can be chained onto the command
// just pushed: ctx.Button("Go", cb).theme(UIButtonTheme::danger).xid("go").
// A builder refers into the frame being built; use it before the frame ends.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "devtool/imgui/UIStyle.h"
#include "devtool/messages/UIRecords.h"

namespace QOV::DevTool {

class UIDrawCmdBuilder {
public:
    UIDrawCmdBuilder(UIFrameData* frame, size_t index, UIEventCallbackWrapPtr wrap = {});

    // The command just pushed.
    UIDrawCmd& cmd() const { return m_frame->draw_commands[m_index]; }
    // The callback wrapper of that command, if any.
    UIEventCallbackWrapPtr callbackWrap;

    // "class" becomes the given names followed by those it had, without empties or repeats.
    UIDrawCmdBuilder& classes(const std::vector<std::optional<std::string>>& classdef);
    UIDrawCmdBuilder& theme(UIButtonTheme theme);
    UIDrawCmdBuilder& style(Json table);
    UIDrawCmdBuilder& style(const UIStyle& style);
    // Test id: kept on the callback and written as "xid" = lower-cased type name + "." + id.
    UIDrawCmdBuilder& xid(const std::string& unitTestId);
    UIDrawCmdBuilder& callback(UIEventCallbackWrapPtr wrap);
    UIDrawCmdBuilder& ParamUpdateOrAdd(const std::string& key, Json value);
    // A parameter, or null when absent.
    const Json* ParamGet(const std::string& key) const;

private:
    UIFrameData* m_frame;
    size_t m_index;
};

}  // namespace QOV::DevTool
