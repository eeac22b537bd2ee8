#include "devtool/transport/WebSocketProcessor.h"

#include <algorithm>

#include "devtool/DevToolUISetttings.h"
#include "devtool/messages/FailureText.h"

namespace QOV::DevTool {

void WebSocketProcessor::SendMessage(const std::string& text, bool replaceable) {
    std::lock_guard lock(m_lock);
    if (m_opened) {
        SendToConnection(text, replaceable);
        return;
    }
    if (replaceable) {
        std::erase_if(m_pendingMsg, [](const Pending& p) { return p.replaceable; });
    } else {
        size_t others = size_t(std::count_if(m_pendingMsg.begin(), m_pendingMsg.end(),
                                             [](const Pending& p) { return !p.replaceable; }));
        if (others >= MAX_PENDING) {
            auto oldest = std::find_if(m_pendingMsg.begin(), m_pendingMsg.end(),
                                       [](const Pending& p) { return !p.replaceable; });
            m_pendingMsg.erase(oldest);
        }
    }
    m_pendingMsg.push_back(Pending{text, replaceable});
}

void WebSocketProcessor::OnOpen() {
    DevToolUISetttings::Log("Socket Open");
    std::lock_guard lock(m_lock);
    m_opened = true;
    if (OnSocketOpened) OnSocketOpened();
    std::deque<Pending> pending;
    pending.swap(m_pendingMsg);
    for (auto& p : pending)
        SendToConnection(std::move(p.text), p.replaceable);
}

void WebSocketProcessor::OnClose(int code, const std::string& reason) {
    DevToolUISetttings::Log("Socket close:" + reason + " code:" + std::to_string(code));
    {
        std::lock_guard lock(m_lock);
        m_opened = false;
    }
    if (OnClosed) OnClosed();
}

void WebSocketProcessor::OnMessage(const std::string& text) {
    if (OnReceiveCallback) OnReceiveCallback(text);
}

void WebSocketProcessor::OnError(const std::string& message, const std::exception_ptr& failure) {
    std::string text = "Socket onerror" + message + " ";
    if (failure) text += DescribeFailure(failure).fullText;
    DevToolUISetttings::LogError(text);
}

bool WebSocketProcessor::IsOpen() const {
    std::lock_guard lock(m_lock);
    return m_opened;
}

size_t WebSocketProcessor::PendingCount() const {
    std::lock_guard lock(m_lock);
    return m_pendingMsg.size();
}

}  // namespace QOV::DevTool
