#include "devtool/transport/UIRenderSocket.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/host_name.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "devtool/DevToolUISetttings.h"
#include "devtool/messages/FailureText.h"
#include "engine/Application.h"
#include "engine/DeviceProfile.h"

namespace QOV::DevTool {

namespace net = boost::asio;

std::string UIRenderSocket::ChooseAddress(const std::vector<std::string>& addresses) {
    std::vector<std::string> v4;
    for (auto& a : addresses) {
        boost::system::error_code ec;
        auto addr = net::ip::make_address(a, ec);
        if (!ec && addr.is_v4()) v4.push_back(addr.to_string());
    }
    for (auto& a : v4)
        if (a.rfind("192.168", 0) == 0) return a;
    return v4.empty() ? "0.0.0.0" : v4.front();
}

std::vector<std::string> UIRenderSocket::HostAddresses() {
    if (const auto& listed = Engine::Device::Profile().hostAddresses) return *listed;
    std::vector<std::string> out;
    try {
        net::io_context ioc;
        net::ip::tcp::resolver resolver(ioc);
        for (auto& entry : resolver.resolve(net::ip::host_name(), ""))
            out.push_back(entry.endpoint().address().to_string());
    } catch (const std::exception& e) {
        DevToolUISetttings::Log(std::string("DevTool: host addresses unknown: ") + e.what());
    }
    return out;
}

UIRenderSocket::UIRenderSocket(int port, std::optional<std::string> ipaddr) {
    std::string listen = ipaddr ? *ipaddr : std::string(WebSocketWrap::DEFAULT_LISTEN_ADDRESS);
    std::string shown = listen;
    if (listen == "0.0.0.0")
        shown = Engine::Application::internetReachability() != Engine::NetworkReachability::NotReachable
                    ? ChooseAddress(HostAddresses())
                    : listen;
    m_socket = std::make_unique<WebSocketWrap>(shown, port, listen);
    m_socket->OnReceiveCallback.Add(this, [this](const std::string& text) { OnReceive(text); });
    m_socket->OnOpened.Add(this, [this] {
        m_connectionOpen = true;
        DevToolUISetttings::Log("UIRenderSocket: socket on open");
        if (UIFrameDataPtr cache = CachedFrame()) {
            DevToolUISetttings::Log("send cache framedata");
            ProcessFrameDataCache(cache);
        }
    });
    m_socket->OnClose.Add(this, [this] { m_connectionOpen = false; });
    m_socket->Start();
}

UIRenderSocket::~UIRenderSocket() {
    // Stop the server thread before the handlers that point at this object go away.
    m_socket.reset();
}

UIFrameDataPtr UIRenderSocket::CachedFrame() const {
    std::lock_guard lock(m_cacheLock);
    return m_framedataCache;
}

void UIRenderSocket::ProcessSourceMsg(const UIMessage* msg) {
    if (!msg) return;
    bool isFrame = msg->type == UIMessageType::frame;
    if (isFrame) {
        auto* frame = msg->As<UIFrameDataPtr>();
        std::lock_guard lock(m_cacheLock);
        m_framedataCache = frame ? *frame : nullptr;
    }
    m_socket->SendMessage(msg->ToJson(), isFrame);
}

void UIRenderSocket::ProcessFrameDataCache(const UIFrameDataPtr& frame) {
    UIMessage msg{frame, UIMessageType::frame, 0};
    msg.attachTs();
    m_socket->SendMessage(msg.ToJson(), true);
}

std::optional<UIMessage> UIRenderSocket::ReadReceived(const std::string& text) {
    if (text.empty()) return std::nullopt;
    Json doc = JsonIO::ParseLimited(text);
    if (doc.is_null()) return std::nullopt;
    const std::optional<UIMessageType> type = UIMessage::ReadType(doc);
    if (!type) return std::nullopt;  // a type this side does not know: ignored, not a failure
    switch (*type) {
        case UIMessageType::init:
            return UIMessage{Json(), UIMessageType::init, 0};
        case UIMessageType::evt:
            return UIMessage::ReadAs<UIEventData>(doc);
        case UIMessageType::eval:
            return UIMessage::ReadAs<UIEvalData>(doc);
        case UIMessageType::eval_ret:
            return UIMessage::ReadAs<UIEvalRetData>(doc);
        default:
            return std::nullopt;
    }
}

void UIRenderSocket::OnReceive(const std::string& text) {
    if (text.empty()) return;
    if (DevToolUISetttings::logVerbose()) DevToolUISetttings::Log("Rec:" + text);
    try {
        std::optional<UIMessage> msg = ReadReceived(text);
        if (!msg) return;
        if (msg->type == UIMessageType::evt) DevToolUISetttings::Console(text);
        if (msg->type == UIMessageType::init) {
            if (UIFrameDataPtr cache = CachedFrame()) ProcessFrameDataCache(cache);
        }
        DispatchRenderMsg(&*msg);
    } catch (...) {
        Failure f = DescribeFailure(std::current_exception());
        DevToolUISetttings::LogError(f.message);
        DevToolUISetttings::LogError(f.stackTrace);
    }
}

void UIRenderSocket::Update() {
    if (!m_destroyed) m_socket->Start();
}

void UIRenderSocket::Destroy() {
    m_destroyed = true;  // a later Update must not start the server again
    m_socket->Close();
}

}  // namespace QOV::DevTool
