#include "engine/MainThread.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/Time.h"
#include "support/EngineTest.h"

namespace {

using Engine::MainThread;

std::vector<std::string>* g_calls = nullptr;

class UpdateNote : public Engine::Behaviour {
public:
    void Update() override { g_calls->push_back("behaviour"); }
};

class MainThreadTest : public QovTest::EngineTest {
protected:
    std::vector<std::string> calls;
    void SetUp() override {
        EngineTest::SetUp();
        g_calls = &calls;
    }
};

// The engine runs its timers and frame hooks with no scene object at all, at the Update stage:
// after the behaviours, timers before hooks, before the stage's own hooks; posted work at Resume.
TEST_F(MainThreadTest, TimersAndHooksRunEveryFrameAtTheUpdateStage) {
    StepFrames(1);
    MainThread::NextFrame([&] { calls.push_back("timer@" + std::to_string(Engine::Time::frameCount())); });
    MainThread::Delay(0.5f, [&] { calls.push_back("delay@" + std::to_string(Engine::Time::frameCount())); });
    const auto hook = MainThread::AddFrameHook([&] { calls.push_back("hook"); });
    Engine::Runtime::AddStageHook(Engine::FrameStage::Update, [&] { calls.push_back("stage"); });
    MainThread::Post([&] { calls.push_back("posted"); });
    StepFrames(1, 0.25f);
    EXPECT_EQ(calls, (std::vector<std::string>{"timer@2", "hook", "stage", "posted"}));
    calls.clear();
    Engine::GameObject::Create("note")->AddComponent<UpdateNote>();
    StepFrames(1, 0.25f);
    EXPECT_EQ(calls, (std::vector<std::string>{"behaviour", "delay@3", "hook", "stage"}));
    EXPECT_TRUE(MainThread::RemoveFrameHook(hook));
    EXPECT_EQ(MainThread::TimerCount(), 0u);
}

// A throwing callback ends that frame's timers and hooks only; the engine logs it.
TEST_F(MainThreadTest, AThrowingTimerSkipsTheHooksOfThatFrameOnly) {
    int hooks = 0;
    MainThread::AddFrameHook([&] { ++hooks; });
    MainThread::NextFrame([] { throw std::runtime_error("timer failed"); });
    StepFrames(1);
    EXPECT_EQ(hooks, 0);
    EXPECT_TRUE(Log().Contains("timer failed"));
    StepFrames(1);
    EXPECT_EQ(hooks, 1);
}

// Any thread may add timers and hooks; everything runs on the main thread; a reset drops all.
TEST_F(MainThreadTest, WorkersHandOverAndAResetDropsEverything) {
    int onMain = 0;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            MainThread::DelayFrame(2, [&] { onMain += Engine::Runtime::IsMainThread() ? 1 : 0; });
    });
    worker.join();
    StepFrames(2);
    EXPECT_EQ(onMain, 100);
    MainThread::DelayLoop(0.1f, [] {});
    MainThread::AddFrameHook([&] { ++onMain; });
    Engine::Runtime::ResetForTests();
    EXPECT_EQ(MainThread::TimerCount(), 0u);
    StepFrames(3);
    EXPECT_EQ(onMain, 100);
}

}  // namespace
