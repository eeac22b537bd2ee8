#include "devtool/transport/UISourceRenderBinding.h"

#include "devtool/transport/UIRenderBase.h"
#include "devtool/transport/UISourceBase.h"

namespace QOV::DevTool {

void UISourceRenderBinding::Bind(UISourceBase* source, UIRenderBase* render) {
    if (!source || !render) return;
    // Keyed by the subscriber, so a repeated Bind replaces rather than duplicates.
    source->OnSourceMsg.Add(render, [render](const UIMessage& msg) { render->ProcessSourceMsg(&msg); });
    render->OnRenderMsg.Add(source, [source](const UIMessage* msg) { source->ProcessRenderMsg(msg); });
    source->OnBind();
    render->OnBind();
}

void UISourceRenderBinding::UnBind(UISourceBase* source, UIRenderBase* render) {
    if (!source || !render) return;
    source->OnSourceMsg.Remove(render);
    render->OnRenderMsg.Remove(source);
    source->OnUnBind();
    render->OnUnBind();
}

}  // namespace QOV::DevTool
