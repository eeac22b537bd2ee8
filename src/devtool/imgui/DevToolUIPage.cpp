#include "devtool/imgui/DevToolUIPage.h"

#include "devtool/messages/FailureText.h"

namespace QOV::DevTool {

void DevToolUIPage::CheckInit() {
    if (m_inited) return;
    m_inited = true;
    Init();
}

void DevToolUIPage::SafeExec(const std::function<void()>& action) {
    m_exception = nullptr;
    try {
        if (action) action();
    } catch (...) {
        m_exception = std::current_exception();
    }
}

void DevToolUIPage::DrawException() {
    if (!m_exception) return;
    Failure f = DescribeFailure(m_exception);
    Alert(f.message + "\n" + f.stackTrace, UIButtonTheme::danger);
}

}  // namespace QOV::DevTool
