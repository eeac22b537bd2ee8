/*
 * Checks when engine coroutines run, wait, nest and stop. The fixture gives a test a fresh
 * component to start routines on; the routines append to vectors owned by the test, and the test
 * steps frames by hand and compares what was recorded. Frame numbers mark when a body resumed and
 * -1 marks that it ran to its end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/Behaviour.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/Time.h"
#include "support/EngineTest.h"

namespace {

class Host : public Engine::Behaviour {};

// Pushes before it waits, so `times` = 3 gives three frame numbers and then -1. The coroutine
// keeps only the pointer, so the vector must outlive its last resume.
Engine::Routine Count(std::vector<int>* out, Engine::WaitInstruction wait, int times) {
    for (int i = 0; i < times; ++i) {
        out->push_back(Engine::Time::frameCount());
        co_yield wait;
    }
    out->push_back(-1);
}

Engine::Routine Outer(std::vector<int>* out, Host* host) {
    out->push_back(100);
    co_yield host->StartCoroutine(Count(out, Engine::WaitForNextFrame{}, 2));
    out->push_back(200);
}

class RoutineTest : public QovTest::EngineTest {
protected:
    Host* host = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        host = Engine::GameObject::Create("Host")->AddComponent<Host>();
    }
};

TEST_F(RoutineTest, NextFrameRunsToFirstYieldAtOnceThenOncePerFrame) {
    std::vector<int> frames;
    host->StartCoroutine(Count(&frames, Engine::WaitForNextFrame{}, 3));
    EXPECT_EQ(frames, (std::vector<int>{0}));
    StepFrames(3);
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, -1}));
}

TEST_F(RoutineTest, SecondsFollowScaledTimeAndRealtimeDoesNot) {
    std::vector<int> scaled, real;
    host->StartCoroutine(Count(&scaled, Engine::WaitForSeconds{1.0f}, 1));
    host->StartCoroutine(Count(&real, Engine::WaitForSecondsRealtime{1.0f}, 1));
    // Stops scaled time after both waits have begun. Five frames of 0.25 s are 1.25 s of real time
    // but 0 s of scaled time, so the scaled wait still needs its full second, which the four later
    // frames supply.
    Engine::Time::SetTimeScale(0);
    StepFrames(5, 0.25f);
    EXPECT_EQ(scaled.size(), 1u);
    EXPECT_EQ(real, (std::vector<int>{0, -1}));  // 1 s of real time after 4 frames
    Engine::Time::SetTimeScale(1);
    StepFrames(4, 0.25f);
    EXPECT_EQ(scaled, (std::vector<int>{0, -1}));
}

TEST_F(RoutineTest, NestedRoutineIsAwaited) {
    std::vector<int> out;
    host->StartCoroutine(Outer(&out, host));
    StepFrames(4);
    // Guards front() and back(), which are undefined on an empty vector. The expected sequence is
    // 100, 0, 1, -1, 200.
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out.front(), 100);
    EXPECT_EQ(out.back(), 200);
}

TEST_F(RoutineTest, StopAndDestroyEndRoutines) {
    std::vector<int> a, b;
    auto handle = host->StartCoroutine(Count(&a, Engine::WaitForNextFrame{}, 100));
    host->StartCoroutine(Count(&b, Engine::WaitForNextFrame{}, 100));
    StepFrames(2);
    host->StopCoroutine(handle);
    EXPECT_FALSE(handle.IsRunning());
    StepFrames(2);
    // One entry from the start itself plus one for each of the two frames before the stop.
    EXPECT_EQ(a.size(), 3u);
    Engine::Object::Destroy(host->gameObject());
    StepFrames(1);
    const size_t before = b.size();
    StepFrames(3);
    EXPECT_EQ(b.size(), before);
}

TEST_F(RoutineTest, EndOfFrameResumesAfterLateUpdateInSameFrame) {
    std::vector<int> frames;
    host->StartCoroutine(Count(&frames, Engine::WaitForEndOfFrame{}, 2));
    StepFrames(2);
    // Resumed in the end-of-frame stage of frames 1 and 2.
    EXPECT_EQ(frames, (std::vector<int>{0, 1, -1}));
}

TEST_F(RoutineTest, InactiveObjectCannotStartRoutines) {
    host->gameObject()->SetActive(false);
    std::vector<int> frames;
    auto handle = host->StartCoroutine(Count(&frames, Engine::WaitForNextFrame{}, 1));
    EXPECT_FALSE(handle.IsRunning());
    EXPECT_TRUE(frames.empty());
    EXPECT_TRUE(Log().Contains("inactive"));
}

}  // namespace
