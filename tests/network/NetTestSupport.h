#pragma once
// Shared fixture of the socket tests: a fresh engine with an Observable, an in-process game
// server on 127.0.0.1 (port picked by the OS), and helpers that step frames while socket
// threads work.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "GameServer.h"
#include "core/Logger.h"
#include "core/Observable.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "support/EngineTest.h"

namespace NetTest {

class NetTest : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Engine::GameObject::Create("Observable")->AddComponent<Common::Observable>();
        Core::Logger::Init(DataDir().string());  // lets every level through
    }

    // Steps frames of dt until pred holds; gives up after `seconds` of wall-clock time.
    static bool StepUntil(const std::function<bool()>& pred, double seconds = 5.0, float dt = 1.0f / 60.0f) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Engine::Runtime::Step(dt);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return true;
    }

    // Waits without stepping frames (the main thread stays busy).
    static bool WaitFor(const std::function<bool()>& pred, double seconds = 5.0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return true;
    }

    GameServer::Server& StartServer(GameServer::GameServerOptions options = {}) {
        m_server = std::make_unique<GameServer::Server>(std::move(options));
        m_server->Start();
        return *m_server;
    }
    GameServer::Server& Server() { return *m_server; }
    int Port() const { return m_server->Port(); }

    void TearDown() override {
        if (m_server) m_server->Stop();
        EngineTest::TearDown();
    }

private:
    std::unique_ptr<GameServer::Server> m_server;
};

}  // namespace NetTest
