#pragma once
// The per-connection object of the developer tool's WebSocket service. Messages sent before the
// connection opens, or after it closed, wait in a bounded pending list (only the newest frame
// is kept there); on open the open handler runs first (it re-sends the cached frame), then the
// pending messages go out in order.
// Threads: notifications arrive on the server thread; SendMessage may be called from any
// thread. The pending list and the open state are guarded by one lock held across the open
// sequence, so no message overtakes the ones flushed on open.

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>

#include "devtool/transport/WebSocketServer.h"

namespace QOV::DevTool {

class WebSocketProcessor : public WebSocketBehavior {
public:
    // Messages other than frames kept while not open; past it the oldest are dropped.
    static constexpr size_t MAX_PENDING = 512;

    std::function<void(const std::string&)> OnReceiveCallback;
    std::function<void()> OnSocketOpened;
    std::function<void()> OnClosed;

    // replaceable marks a frame: a newer frame supersedes one that has not gone out yet.
    void SendMessage(const std::string& text, bool replaceable = false);

    void OnOpen() override;
    void OnClose(int code, const std::string& reason) override;
    void OnMessage(const std::string& text) override;
    void OnError(const std::string& message, const std::exception_ptr& failure) override;

    bool IsOpen() const;
    size_t PendingCount() const;

private:
    struct Pending {
        std::string text;
        bool replaceable;
    };
    mutable std::recursive_mutex m_lock;
    std::deque<Pending> m_pendingMsg;
    bool m_opened = false;
};

}  // namespace QOV::DevTool
