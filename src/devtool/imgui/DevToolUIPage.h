#pragma once
// One page of the developer tool's sample UI. Subclasses implement Init (run once, on first
// selection) and OnGUI (drawn every frame while the page is selected), and set IsDirty to ask
// for a redraw. Risky work goes through SafeExec; DrawException shows what it caught.

#include <exception>
#include <functional>
#include <string>

#include "devtool/imgui/UIContext.h"

namespace QOV::DevTool {

class DevToolUIPage : public UIContext {
public:
    std::string pageId;
    std::string pageName;
    bool IsDirty = false;

    virtual void OnGUI() = 0;
    virtual void Init() = 0;

    // Runs Init once.
    void CheckInit();
    // Runs action, keeping a failure instead of letting it escape (the previous one is cleared).
    void SafeExec(const std::function<void()>& action);
    // Draws an Alert with the kept failure's message, if any.
    void DrawException();
    bool HasException() const { return bool(m_exception); }

protected:
    bool m_inited = false;
    std::exception_ptr m_exception;
};

}  // namespace QOV::DevTool
