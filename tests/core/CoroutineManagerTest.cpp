/*
 * Drives the coroutine manager in frames of fixed game time and checks when the pushed work runs.
 * Battle actions run one after another, player operations start only in the player's round and may
 * overlap, and the final action waits until both queues are empty. Callbacks and timed routines
 * write into one shared list of calls, which the tests compare by order, frame and time. SetUp
 * steps one frame first, because the manager's instance is set only in Start.
 */
#include "core/CoroutineManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "support/EngineTest.h"

namespace {
using Core::CoroutineManager;
using Core::eCoroutineType;

// Twenty frames make one second of game time; the frame counts in the tests are chosen from this.
constexpr float kDt = 0.05f;

struct Call {
    std::string name;
    int frame;
    double time;
};

class CoroutineManagerTest : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        m_manager = Engine::GameObject::Create("CoroutineManager")->AddComponent<CoroutineManager>();
        StepFrames(1, kDt);  // Start: Ins is set
    }

    // The callback holds the fixture's address and its own copy of the name, so it must not run
    // after the test has ended.
    std::function<void()> Record(std::string name) {
        return [this, name] { m_calls.push_back({name, Engine::Time::frameCount(), Engine::Time::time()}); };
    }
    // A routine that records its start, waits `seconds` of game time and records its end.
    static Engine::Routine Timed(std::vector<Call>* calls, std::string name, float seconds) {
        calls->push_back({name + ".start", Engine::Time::frameCount(), Engine::Time::time()});
        // The name was taken by value and so lives in the routine's frame across this wait; a
        // reference to the caller's temporary would dangle.
        co_yield Engine::WaitForSeconds{seconds};
        calls->push_back({name + ".end", Engine::Time::frameCount(), Engine::Time::time()});
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& c : m_calls)
            names.push_back(c.name);
        return names;
    }
    const Call& Find(const std::string& name) const {
        for (const auto& c : m_calls)
            if (c.name == name) return c;
        // A call that was not recorded gives time and frame -1, which tests can check for. It is
        // static because the function returns a reference.
        static const Call none{"<missing>", -1, -1};
        return none;
    }

    CoroutineManager* m_manager = nullptr;
    std::vector<Call> m_calls;
};

TEST_F(CoroutineManagerTest, InsIsTheInstanceAfterItsFirstFrame) {
    EXPECT_EQ(CoroutineManager::Ins(), m_manager);
}

TEST_F(CoroutineManagerTest, BattleCallbacksRunInPushOrderInLaterFrames) {
    for (const char* name : {"a", "b", "c"})
        m_manager->PushCoroutine(Record(name), eCoroutineType::Battle);
    StepFrames(10, kDt);
    ASSERT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
    // Three callbacks take three different frames, even though none of them waits.
    EXPECT_LT(m_calls[0].frame, m_calls[1].frame);
    EXPECT_LT(m_calls[1].frame, m_calls[2].frame);
}

TEST_F(CoroutineManagerTest, LongBattleActionHoldsBackTheNext) {
    m_manager->PushCoroutine(Timed(&m_calls, "long", 2.0f), eCoroutineType::Battle);
    m_manager->PushCoroutine(Record("next"), eCoroutineType::Battle);
    StepFrames(30, kDt);  // 1.5 s
    EXPECT_EQ(Names(), (std::vector<std::string>{"long.start"}));
    EXPECT_TRUE(m_manager->IsBattleActionRunning());
    // Together 50 frames or 2.5 s, enough for the 2 s wait to end and for the next action to get
    // its own frame.
    StepFrames(20, kDt);
    ASSERT_EQ(Names(), (std::vector<std::string>{"long.start", "long.end", "next"}));
    // The small tolerance absorbs rounding in the summed frame times.
    EXPECT_GE(Find("next").time - Find("long.start").time, 2.0 - 1e-6);
    EXPECT_GT(Find("next").frame, Find("long.end").frame);
}

TEST_F(CoroutineManagerTest, PlayerOperationsOnlyInThePlayersRoundAtLeastIntervalApart) {
    for (const char* name : {"p1", "p2", "p3"})
        m_manager->PushCoroutine(Timed(&m_calls, name, 0.5f), eCoroutineType::Player);
    m_manager->PushCoroutine(Record("battle"), eCoroutineType::Battle);
    // One second passes and the player queue does not move, but it does not hold back the battle
    // queue either.
    StepFrames(20, kDt);
    EXPECT_EQ(Names(), (std::vector<std::string>{"battle"}));  // not the player's round: battle still runs
    EXPECT_EQ(m_manager->WaitingPlayerOperations(), 3u);

    m_manager->SetIsPlayerRound(true);
    std::size_t mostPlaying = 0;
    for (int i = 0; i < 40; ++i) {
        StepFrames(1, kDt);
        // Sampled after each frame, since the overlap lasts only a short time and is over by the
        // end of the loop.
        mostPlaying = std::max(mostPlaying, m_manager->PlayingPlayerOperations());
    }
    const double t1 = Find("p1.start").time, t2 = Find("p2.start").time, t3 = Find("p3.start").time;
    ASSERT_GE(t1, 0);
    ASSERT_GE(t3, 0);
    EXPECT_GE(t2 - t1, CoroutineManager::PLAYER_OP_INTERVAL - 1e-6);
    EXPECT_GE(t3 - t2, CoroutineManager::PLAYER_OP_INTERVAL - 1e-6);
    // Run one after another, two operations of 0.5 s would put the third start at least 1.0 s
    // after the first.
    EXPECT_LT(t3 - t1, 1.0);  // they overlap rather than wait for each other
    EXPECT_GE(mostPlaying, 2u);
    EXPECT_EQ(m_manager->PlayingPlayerOperations(), 0u);
}

TEST_F(CoroutineManagerTest, FinalActionRunsOnceBothQueuesAreEmptyAndOnlyTheLastPush) {
    m_manager->PushCoroutine(Record("battle1"), eCoroutineType::Battle);
    m_manager->PushCoroutine(Record("battle2"), eCoroutineType::Battle);
    m_manager->PushCoroutine(Record("final1"), eCoroutineType::Final);
    m_manager->PushCoroutine(Record("final2"), eCoroutineType::Final);
    // A delayed push is not accepted as a final action: it neither runs nor replaces "final2". The
    // second stepped below is well past its 0.1 s.
    m_manager->PushDelayCoroutine(0.1f, Record("ignored"), eCoroutineType::Final);
    StepFrames(20, kDt);
    EXPECT_EQ(Names(), (std::vector<std::string>{"battle1", "battle2", "final2"}));
    EXPECT_FALSE(m_manager->HasFinalAction());
}

TEST_F(CoroutineManagerTest, DelayedPushWaitsGameTime) {
    m_manager->PushDelayCoroutine(0.5f, Record("delayed"), eCoroutineType::Battle);
    // Has no delay of its own but must wait behind the delayed one, which keeps its place in the
    // queue.
    m_manager->PushCoroutine(Record("after"), eCoroutineType::Battle);
    // No frame has passed since the push, so this is still the time at which it was made.
    const double pushed = Engine::Time::time();
    StepFrames(30, kDt);
    ASSERT_EQ(Names(), (std::vector<std::string>{"delayed", "after"}));
    EXPECT_GE(Find("delayed").time - pushed, 0.5 - 1e-6);
}

TEST_F(CoroutineManagerTest, DelayPlay) {
    bool now = false;
    // Without a delay the action runs inside the call, and there is no routine to return a handle
    // for.
    EXPECT_FALSE(m_manager->DelayPlay(0, [&] { now = true; }).has_value());
    EXPECT_TRUE(now);

    const auto handle = m_manager->DelayPlay(0.3f, Record("late"));
    ASSERT_TRUE(handle.has_value());
    EXPECT_TRUE(handle->IsRunning());
    const auto stopped = m_manager->DelayPlay(0.3f, Record("stopped"));
    m_manager->StopCoroutine(*stopped);
    // Ten frames are 0.5 s, past both 0.3 s delays, so the stopped one would have been recorded by
    // now.
    StepFrames(10, kDt);
    EXPECT_EQ(Names(), (std::vector<std::string>{"late"}));
    EXPECT_FALSE(handle->IsRunning());
}

TEST_F(CoroutineManagerTest, NextUpdatePlayRunsAtTheEndOfTheFrameOnItsOwner) {
    auto* other = Engine::GameObject::Create("Other")->AddComponent<CoroutineManager>();
    // With no owner given, the routine runs on the manager itself and so is not affected when the
    // other object is switched off.
    m_manager->NextUpdatePlay(Record("managed"), nullptr);
    m_manager->NextUpdatePlay(Record("owned"), other);
    m_manager->NextUpdatePlay(Record("dropped"), other);
    other->gameObject()->SetActive(false);  // its routines stop with it
    const int frame = Engine::Time::frameCount();
    // One frame more than needed, so that a late run of the two stopped routines would show.
    StepFrames(2, kDt);
    ASSERT_EQ(Names(), (std::vector<std::string>{"managed"}));
    EXPECT_EQ(m_calls[0].frame, frame + 1);
}

TEST_F(CoroutineManagerTest, ClearAllStopsTheRunningActionAndFreesTheQueue) {
    m_manager->PushCoroutine(Timed(&m_calls, "long", 2.0f), eCoroutineType::Battle);
    m_manager->PushCoroutine(Record("queued"), eCoroutineType::Battle);
    m_manager->PushCoroutine(Timed(&m_calls, "op", 2.0f), eCoroutineType::Player);
    m_manager->PushCoroutine(Record("final"), eCoroutineType::Final);
    m_manager->SetIsPlayerRound(true);
    // Enough frames for the battle action and the player operation to start, but far from their 2
    // s, so both are cut off midway.
    StepFrames(3, kDt);
    ASSERT_TRUE(m_manager->IsBattleActionRunning());
    ASSERT_EQ(m_manager->PlayingPlayerOperations(), 1u);

    m_manager->ClearAll();
    EXPECT_FALSE(m_manager->IsBattleActionRunning());
    EXPECT_EQ(m_manager->PlayingPlayerOperations(), 0u);
    m_manager->PushCoroutine(Record("fresh"), eCoroutineType::Battle);
    const int frame = Engine::Time::frameCount();
    // Three seconds, longer than the 2 s routines: had they survived, their ends would be in the
    // list.
    StepFrames(60, kDt);
    EXPECT_EQ(Names(), (std::vector<std::string>{"long.start", "op.start", "fresh"}));
    // Runs in the very next frame, so the stopped action no longer blocks the battle queue.
    EXPECT_EQ(Find("fresh").frame, frame + 1);
}

TEST_F(CoroutineManagerTest, DestroyingTheBehaviourClearsEverything) {
    m_manager->PushCoroutine(Timed(&m_calls, "long", 1.0f), eCoroutineType::Battle);
    m_manager->PushCoroutine(Record("never"), eCoroutineType::Battle);
    StepFrames(2, kDt);
    Engine::Object::Destroy(m_manager->gameObject());
    // Two seconds, well past the 1 s wait, so neither "long.end" nor the queued callback can
    // merely be late. The fixture's pointer must not be used from here on.
    StepFrames(40, kDt);
    EXPECT_EQ(Names(), (std::vector<std::string>{"long.start"}));
    EXPECT_EQ(CoroutineManager::Ins(), nullptr);
}

}  // namespace
