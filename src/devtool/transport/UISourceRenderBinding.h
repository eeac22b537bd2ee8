#pragma once
// Connects a source and a render: each half's output reaches the other's input.

namespace QOV::DevTool {

class UISourceBase;
class UIRenderBase;

class UISourceRenderBinding {
public:
    // Subscribes each half to the other (once), then calls source.OnBind and render.OnBind.
    static void Bind(UISourceBase* source, UIRenderBase* render);
    // Removes both subscriptions, then calls both OnUnBind.
    static void UnBind(UISourceBase* source, UIRenderBase* render);
};

}  // namespace QOV::DevTool
