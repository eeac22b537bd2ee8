#pragma once
// Fixture of the framework's developer-tool tests: a fresh engine with an Observable, the tool
// started by the publisher framework with the framework's pages and processors, a WebSocket
// client connected to it, and helpers that send an evaluation and step frames until its answer.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "../devtool/WsTestClient.h"
#include "core/Observable.h"
#include "devtoolpages/FrameworkDevTool.h"
#include "engine/DeviceProfile.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "qovfx/QOVDevTool.h"
#include "qovfx/Sandbox.h"
#include "support/EngineTest.h"

namespace FrameworkTest {

using QOV::DevTool::Json;

class FrameworkFixture : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Engine::GameObject::Create("Observable")->AddComponent<Common::Observable>();
        Engine::DeviceProfile profile = Engine::Device::Profile();
        profile.devToolEnabled = true;
        Engine::Device::SetProfile(profile);
        Qovfx::Sandbox::MutableConfig().devTool = {true, 0};
        QOV::DevTool::Framework::Install();
        ASSERT_TRUE(Qovfx::QOVDevTool::Start());
        const std::string address = Qovfx::QOVDevTool::PageAddress();
        const auto token = address.find("?token=");
        ASSERT_NE(token, std::string::npos);
        m_client = std::make_unique<DevToolTest::WsTestClient>(Qovfx::QOVDevTool::Port(),
                                                               "/" + address.substr(token));
    }
    void TearDown() override {
        m_client.reset();
        EngineTest::TearDown();
    }

    // Sends an "eval" request and steps frames of dt until its "eval_ret" comes; returns the
    // answered APIResult (null when none came within the wall-clock limit).
    Json Evaluate(const std::string& type, const Json& request, float dt = 1.0f / 60.0f) {
        const int id = ++m_evalId;
        SendEval(id, type, request);
        const auto answer = StepUntilAnswer(dt);
        if (!answer) {
            ADD_FAILURE() << "no answer to " << request.dump();
            return nullptr;
        }
        EXPECT_EQ((*answer)["data"]["id"], id);
        return (*answer)["data"]["ret"];
    }
    void SendEval(int id, const std::string& type, const Json& request) {
        m_client->SendJson(
            Json{{"data", {{"id", id}, {"code", request.dump()}, {"type", type}, {"ret", true}}},
                 {"type", 5},
                 {"ts", 0}});
    }
    // Steps frames of dt (with short real-time pauses for the socket threads) until the next
    // "eval_ret" message arrives; none after the wall-clock limit.
    std::optional<Json> StepUntilAnswer(float dt, double seconds = 10) {
        std::optional<Json> answer;
        StepUntil(
            [&] {
                while (auto message = m_client->NextJson(std::chrono::milliseconds(0))) {
                    if ((*message)["type"] == 6) {
                        answer = std::move(message);
                        return true;
                    }
                }
                return false;
            },
            dt, seconds);
        return answer;
    }
    static bool StepUntil(const std::function<bool()>& pred, float dt = 1.0f / 60.0f, double seconds = 10) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Engine::Runtime::Step(dt);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return true;
    }

    // Selects a page and builds one frame of the tool's UI: the text of each control with a
    // test id, by that id ("text.timer-count"), and the control ids of buttons by test id.
    struct Frame {
        std::map<std::string, std::string> texts;
        std::map<std::string, std::string> buttons;
    };
    static Frame BuildFrame(const std::string& pageId) {
        auto* sample = Qovfx::QOVDevTool::Sample();
        EXPECT_NE(sample, nullptr);
        Frame out;
        if (!sample) return out;
        sample->SelectPage(pageId);
        sample->beginFrame();
        sample->OnGUI();
        for (const auto& command : sample->endFrame()->draw_commands) {
            const Json& p = command.parameters;
            if (!p.contains("xid")) continue;
            const std::string xid = p["xid"].get<std::string>();
            if (p.contains("text")) out.texts[xid] = p["text"].get<std::string>();
            if (p.contains("title")) out.texts[xid] = p["title"].get<std::string>();
            if (p.contains("id") && xid.rfind("button.", 0) == 0)
                out.buttons[xid] = p["id"].get<std::string>();
        }
        return out;
    }
    // Clicks a button of the selected page, as the browser's "evt" would.
    static void Click(const std::string& controlId) {
        Qovfx::QOVDevTool::Sample()->dispatchEvent(QOV::DevTool::UIEventData{controlId, "click", nullptr});
    }

    std::unique_ptr<DevToolTest::WsTestClient> m_client;
    int m_evalId = 0;
};

// An error result's code, or 0 for a success.
inline std::int64_t ErrorCode(const Json& result) {
    if (!result.is_object() || result.value("success", false)) return 0;
    return result["error"].value("code", std::int64_t{0});
}

}  // namespace FrameworkTest
