// Transport pieces that need no browser: address choice, server creation and start failures,
// pending messages of a connection that is not open, and evaluation requests without data.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include "devtool/DevToolService.h"
#include "devtool/DevToolUISetttings.h"
#include "devtool/imgui/DevToolUISample.h"
#include "devtool/transport/WebSocketProcessor.h"
#include "devtool/transport/WebSocketWrap.h"
#include "engine/DeviceProfile.h"
#include "support/EngineTest.h"

using namespace QOV::DevTool;

// Has no shared service. The tests build the parts they need directly, and the hook keeps just the
// content of each toast, which is the page address.
class DevToolTransport : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        DevToolUISetttings::SetShowToastHook(
            [this](const std::string&, const std::string& c) { m_toasts.push_back(c); });
    }
    std::vector<std::string> m_toasts;  // toasts are shown on the main thread
};

TEST_F(DevToolTransport, ShownAddressPrefersTheLocalNetwork) {
    struct Case {
        std::vector<std::string> addresses;
        std::string shown;
    } cases[] = {
        {{"10.0.0.5"}, "10.0.0.5"},
        {{"10.0.0.5", "192.168.1.20"}, "192.168.1.20"},
        {{"fe80::1", "::1"}, "0.0.0.0"},
        {{}, "0.0.0.0"},
        {{"not an address", "172.16.0.9", "192.168.0.7"}, "192.168.0.7"},
    };
    for (auto& c : cases)
        EXPECT_EQ(UIRenderSocket::ChooseAddress(c.addresses), c.shown);

    // Through the device's own addresses when every interface is asked for, and with no network.
    Engine::DeviceProfile profile;
    profile.hostAddresses = std::vector<std::string>{"10.0.0.5", "192.168.1.20"};
    Engine::Device::SetProfile(profile);
    DevToolUISample sample;
    auto service = DevToolService::Create(&sample, 0, std::string("0.0.0.0"));
    int port = service->render()->socket().port();
    ASSERT_FALSE(m_toasts.empty());
    EXPECT_EQ(m_toasts.back().rfind("http://192.168.1.20:" + std::to_string(port) + "/?token=", 0), 0u);
    service->Destroy();

    profile.reachability = Engine::NetworkReachability::NotReachable;
    Engine::Device::SetProfile(profile);
    auto offline = DevToolService::Create(&sample, 0, std::string("0.0.0.0"));
    EXPECT_EQ(offline->render()->socket().getSocketAddress(),
              "ws://0.0.0.0:" + std::to_string(offline->render()->socket().port()));
    offline->Destroy();
}

TEST_F(DevToolTransport, ServerCreationRetriesOncePassingTheSecondFailureOn) {
    // 65536 and 65537 are not ports: the first failure moves one up, the second reaches the caller.
    EXPECT_THROW(WebSocketWrap("127.0.0.1", 65536), WebSocketServerError);
    WebSocketWrap wrap("127.0.0.1", 0);
    EXPECT_TRUE(wrap.HasServer());
    EXPECT_FALSE(wrap.IsListening());  // created, not started
    wrap.Start();
    EXPECT_TRUE(wrap.IsListening());
    // Port 0 was asked for; after the start the port the system chose is reported.
    EXPECT_GT(wrap.port(), 0);
    EXPECT_EQ(wrap.accessToken().size(), 32u);
    wrap.Close();
    EXPECT_FALSE(wrap.IsListening());
}

TEST_F(DevToolTransport, StartGivesUpAfterTenTakenPorts) {
    namespace net = boost::asio;
    net::io_context ioc;
    // Hold ten consecutive ports; try a few starting points, since others may use some.
    std::vector<std::unique_ptr<net::ip::tcp::acceptor>> taken;
    int base = 0;
    // Up to 20 tries to get an unbroken run. Clearing the vector first frees the ports of the try
    // before, so a partial run does not get in the way of the next.
    for (int attempt = 0; attempt < 20 && taken.size() < size_t(WebSocketWrap::MAX_START_ROUNDS); ++attempt) {
        taken.clear();
        taken.push_back(std::make_unique<net::ip::tcp::acceptor>(
            ioc, net::ip::tcp::endpoint(net::ip::make_address("0.0.0.0"), 0)));
        base = taken[0]->local_endpoint().port();
        // A base close to 65535 gives a run that is too short, and the outer loop then starts over
        // from another port.
        for (int p = base + 1; p < base + WebSocketWrap::MAX_START_ROUNDS && p < 65536; ++p) {
            try {
                taken.push_back(std::make_unique<net::ip::tcp::acceptor>(
                    ioc, net::ip::tcp::endpoint(net::ip::make_address("0.0.0.0"),
                                                static_cast<unsigned short>(p))));
            } catch (const std::exception&) {
                // One port in use breaks the run, so going on to higher ones would be of no use.
                break;
            }
        }
    }
    if (taken.size() < size_t(WebSocketWrap::MAX_START_ROUNDS))
        GTEST_SKIP() << "no ten consecutive free ports";
    // With a base of 50000 the ports 50000 to 50009 are held, so each of the ten rounds meets a
    // taken one. No toast may follow, because there is no page to open.
    WebSocketWrap wrap("127.0.0.1", base);
    wrap.Start();
    EXPECT_FALSE(wrap.HasServer());
    EXPECT_FALSE(wrap.IsListening());
    EXPECT_TRUE(m_toasts.empty());
    wrap.Start();                 // does nothing
    wrap.SendMessage("dropped");  // no server, no connection: dropped
    EXPECT_FALSE(wrap.HasServer());
}

TEST_F(DevToolTransport, PendingMessagesAreBoundedAndKeepOnlyTheNewestFrame) {
    WebSocketProcessor processor;  // no connection yet: everything waits
    // The second argument marks a message as a frame. Each new frame takes the place of the
    // waiting one, so three sends leave a count of 1.
    for (int i = 0; i < 3; ++i)
        processor.SendMessage("frame " + std::to_string(i), true);
    EXPECT_EQ(processor.PendingCount(), 1u);
    for (size_t i = 0; i < WebSocketProcessor::MAX_PENDING + 100; ++i)
        processor.SendMessage("action", false);
    // One frame and MAX_PENDING + 100 actions were waiting to be kept, and MAX_PENDING + 1
    // messages remain, so exactly 100 were dropped.
    EXPECT_EQ(processor.PendingCount(), WebSocketProcessor::MAX_PENDING + 1);
}

TEST_F(DevToolTransport, EvaluationWithoutDataIsAnErrorWithNobodyToAnswer) {
    DevToolUISample sample;
    UISourceLocal source(&sample);
    int sent = 0;
    source.OnSourceMsg.Add(this, [&](const UIMessage&) { ++sent; });
    // The source is called directly, without a server. Missing data yields an error result here,
    // but ProcessEvalMessage sends nothing for it, since there is no request id to answer to.
    auto result = source.OnEvalDataImpl(nullptr);
    ASSERT_TRUE(result);
    EXPECT_EQ(
        result->ToJson(),
        R"({"data":null,"error":{"code":-10010,"message":"UIEvalData is empty","rawcode":0},"success":false})");
    source.ProcessEvalMessage(nullptr);
    // A type other than refl and apimsg is left unanswered, even though ret asks for a result.
    UIEvalData other{1, "x", "lua", true};
    source.ProcessEvalMessage(&other);
    EXPECT_EQ(sent, 0);
    // A processor that throws is answered with the failure's text and rawcode -10.
    source.SetOnRrocessEvalRefl(
        [](const UIEvalRefl&, const UIEvalData&) -> bool { throw std::runtime_error("broken"); });
    UIEvalData refl{2, R"({"type":"T","method":"M"})", "refl", true};
    auto failed = source.OnEvalDataImpl(&refl);
    ASSERT_TRUE(failed && failed->error);
    EXPECT_EQ(failed->error->rawcode, -10);
    EXPECT_NE(failed->error->message.find("broken/n"), std::string::npos);
}

TEST_F(DevToolTransport, HostChosenTokenIsUsedOnlyWhenLongEnough) {
    WebSocketWrap fresh1("127.0.0.1", 0), fresh2("127.0.0.1", 0);
    EXPECT_NE(fresh1.accessToken(), fresh2.accessToken()) << "a new random token per run";
    // The setting is read when a WebSocketWrap is constructed, so it has to come before kept. The
    // 20 characters here are accepted, while the five of the next value are replaced by a
    // generated token of 32.
    DevToolUISetttings::SetAccessToken("0123456789abcdef0123");
    WebSocketWrap kept("127.0.0.1", 0);
    EXPECT_EQ(kept.accessToken(), "0123456789abcdef0123");
    DevToolUISetttings::SetAccessToken("short");
    WebSocketWrap weak("127.0.0.1", 0);
    EXPECT_EQ(weak.accessToken().size(), 32u);
    EXPECT_NE(weak.accessToken(), "short");
}
