#pragma once
// The render half that speaks to the browser over the WebSocket: writes messages as JSON text,
// reads the browser's text back into messages, and keeps the last frame sent so that a browser
// that opens (or sends "init") gets it at once, stamped with the time.
// Threads: ProcessSourceMsg runs on the main thread and on the server thread (answers);
// OnReceive on the server thread. The cached frame is one shared reference under a lock.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devtool/transport/UIRenderBase.h"
#include "devtool/transport/WebSocketWrap.h"

namespace QOV::DevTool {

class UIRenderSocket : public UIRenderBase {
public:
    // The server listens on exactly the address asked for, and on 127.0.0.1 when none is given
    // (shown as such). Asked for the any-address "0.0.0.0" it listens on every interface and
    // shows an address chosen from the host's addresses (ChooseAddress), or the any-address when
    // the network is not reachable.
    UIRenderSocket(int port, std::optional<std::string> ipaddr = std::nullopt);
    ~UIRenderSocket() override;

    void ProcessSourceMsg(const UIMessage* msg) override;
    void OnBind() override {}
    void OnUnBind() override {}
    void Update() override;
    void Destroy() override;

    void OnReceive(const std::string& msg);
    // Reads received text into the message to pass on; none for text that is ignored (empty,
    // null, or a type the browser does not send). Throws on malformed text or payloads.
    static std::optional<UIMessage> ReadReceived(const std::string& text);
    void ProcessFrameDataCache(const UIFrameDataPtr& frame);

    // First address starting with "192.168", else the first IPv4 one, else "0.0.0.0".
    static std::string ChooseAddress(const std::vector<std::string>& addresses);
    // The host's own addresses (the device profile's, when it lists them).
    static std::vector<std::string> HostAddresses();

    WebSocketWrap& socket() { return *m_socket; }
    UIFrameDataPtr CachedFrame() const;
    bool ConnectionOpen() const { return m_connectionOpen.load(); }

private:
    std::unique_ptr<WebSocketWrap> m_socket;
    mutable std::mutex m_cacheLock;
    UIFrameDataPtr m_framedataCache;
    std::atomic<bool> m_connectionOpen{false};
    bool m_destroyed = false;  // main thread only
};

}  // namespace QOV::DevTool
