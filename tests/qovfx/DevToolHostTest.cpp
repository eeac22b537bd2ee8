// The framework's developer-tool host: when it starts, what it drives every frame, and its end.
#include "qovfx/QOVDevTool.h"

#include <gtest/gtest.h>

#include "devtool/imgui/DevToolUIPage.h"
#include "engine/Application.h"
#include "engine/DeviceProfile.h"
#include "qovfx/QOVApp.h"
#include "qovfx/Sandbox.h"
#include "support/EngineTest.h"

namespace {

using Qovfx::QOVDevTool;
using Qovfx::Sandbox;

// The smallest page the tool can show: it draws one line of text and keeps no state, since the
// registration test needs something to instantiate and counts pages, not what they draw.
class CountingPage : public QOV::DevTool::DevToolUIPage {
public:
    void Init() override {}
    void OnGUI() override { Text("hello"); }
};

class DevToolHostTest : public QovTest::EngineTest {
protected:
    // The two switches: the sandbox's option and the device's native flag.
    static void Switches(bool option, bool native) {
        // A failed ASSERT leaves this helper only, not the calling test, which would then go on
        // with the old native flag.
        std::string error;
        Engine::Json document = Engine::Json::parse(R"({"format": "qovfx-sandbox", "version": 1})");
        // Port 0 asks for no particular port, so the tests read the real one from
        // QOVDevTool::Port() and require just that it is above 0.
        document["devTool"] = {{"enabled", option}, {"port", 0}};
        ASSERT_TRUE(Sandbox::Configure(document, error)) << error;
        // The profile is copied, changed in one field and set again, so the device's other
        // settings stay as they were.
        Engine::DeviceProfile profile = Engine::Device::Profile();
        profile.devToolEnabled = native;
        Engine::Device::SetProfile(profile);
    }
};

TEST_F(DevToolHostTest, StartsOnlyWhenTheOptionAndTheNativeFlagAreBothOn) {
    struct Case {
        bool option, native, runs;
    };
    for (const Case c : {Case{false, false, false}, Case{true, false, false}, Case{false, true, false},
                         Case{true, true, true}}) {
        SCOPED_TRACE(testing::Message() << "option " << c.option << ", native " << c.native);
        Switches(c.option, c.native);
        std::string announced;
        // The callback has to be in place before Init, because Init is what starts the host. The
        // string is new in each round, so an address from an earlier round cannot satisfy this
        // one.
        QOVDevTool::SetOnStarted([&](const std::string& address) { announced = address; });
        // The framework's initialisation (reached from the store SDK bridge's OnInit) starts it.
        Qovfx::QOVApp::Init();
        EXPECT_EQ(QOVDevTool::IsRunning(), c.runs);
        if (c.runs) {
            EXPECT_GT(QOVDevTool::Port(), 0);
            EXPECT_EQ(QOVDevTool::PageAddress(),
                      "http://127.0.0.1:" + std::to_string(QOVDevTool::Port()) +
                          "/?token=" + QOVDevTool::Service()->render()->socket().accessToken());
            EXPECT_EQ(announced, QOVDevTool::PageAddress());
        } else {
            EXPECT_TRUE(QOVDevTool::PageAddress().empty());
            EXPECT_TRUE(announced.empty());
        }
        // Each round ends with the host down, so the next IsRunning answer comes from that round's
        // own switches.
        QOVDevTool::Destroy();
    }
    // The log is searched once after all four rounds, so this does not tell which round wrote the
    // message.
    EXPECT_TRUE(Log().Contains("the device does not allow the developer tool"));
}

TEST_F(DevToolHostTest, RegistersMarkedPagesInstallsProcessorsAndUpdatesEveryFrame) {
    Switches(true, true);
    // Pages are marked before Start. Three marks with the ids one, two and one leave two pages.
    QOVDevTool::MarkPage(QOV::DevTool::DevTooUI::Of<CountingPage>("One", "one"));
    QOVDevTool::MarkPage(QOV::DevTool::DevTooUI::Of<CountingPage>("Two", "two"));
    QOVDevTool::MarkPage(QOV::DevTool::DevTooUI::Of<CountingPage>("Again", "one"));  // first id wins
    std::shared_ptr<QOV::DevTool::DevToolService> installedOn;
    QOVDevTool::SetProcessorInstaller([&](const auto& service) {
        installedOn = service;
        // The handler's answer plays no part here; the test checks below that a handler is set on
        // the service.
        service->SetOnProcessEvalRefl([](const auto&, const auto&) { return false; });
    });
    ASSERT_TRUE(QOVDevTool::Start());
    ASSERT_NE(QOVDevTool::Sample(), nullptr);
    EXPECT_EQ(QOVDevTool::Sample()->PageCount(), 2u);
    EXPECT_EQ(installedOn, QOVDevTool::Service());
    EXPECT_TRUE(installedOn->onProcessEvalRefl());
    EXPECT_TRUE(installedOn->DevToolEnable());

    EXPECT_TRUE(QOVDevTool::Start());  // running: nothing new
    EXPECT_EQ(QOVDevTool::Service(), installedOn);
    StepFrames(5);
    EXPECT_EQ(QOVDevTool::UpdateCount(), 5u);
}

TEST_F(DevToolHostTest, QuitDestroysTheServiceAndUpdatesStop) {
    Switches(true, true);
    ASSERT_TRUE(QOVDevTool::Start());
    // Holding the service here keeps it alive after the host lets go of it, so it can still be
    // questioned after the quit. It also means the service made by the later start cannot have the
    // same address by chance.
    auto service = QOVDevTool::Service();
    StepFrames(2);
    Engine::Application::Quit();
    StepFrames(1);  // the quit is delivered at the end of this frame
    EXPECT_FALSE(QOVDevTool::IsRunning());
    EXPECT_FALSE(service->DevToolEnable());
    EXPECT_FALSE(service->render()->socket().IsListening());
    // The count is taken after the quit was delivered, so any change over the next three frames
    // would be an update that outlived the host.
    const auto updates = QOVDevTool::UpdateCount();
    StepFrames(3);
    EXPECT_EQ(QOVDevTool::UpdateCount(), updates);

    // A new start after the end makes a new service.
    ASSERT_TRUE(QOVDevTool::Start());
    EXPECT_NE(QOVDevTool::Service(), service);
}

}  // namespace
