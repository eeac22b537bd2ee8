/*
 * Steps the engine frame by frame and checks which Observable timers and hooks ran, how often and
 * in what order. The fixture attaches an Observable component, through which engine frames reach
 * the static timer list: due timers fire first, then OnUpdate, then OnLateUpdate. Timers and hooks
 * are shared static state, so Runtime::ResetForTests has to empty them before callbacks can
 * outlive the locals they refer to. The HookList cases use a local list and call Raise directly,
 * without frames.
 */
#include "core/Observable.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Runtime.h"
#include "engine/Time.h"
#include "support/EngineTest.h"

namespace {

using Common::Observable;

class ObservableTest : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Engine::GameObject::Create("Observable")->AddComponent<Observable>();
    }
};

TEST_F(ObservableTest, DelayFiresOnFourthQuarterSecondPassThenIsGone) {
    int fired = 0;
    const auto id = Observable::Delay(1, [&] { ++fired; });
    // A quarter is exact in binary floating point: three passes add up to 0.75, below the target,
    // and the fourth reaches exactly 1. A step such as 0.1 could miss the target through rounding.
    StepFrames(3, 0.25f);
    EXPECT_EQ(fired, 0);
    StepFrames(1, 0.25f);
    EXPECT_EQ(fired, 1);
    StepFrames(8, 0.25f);
    EXPECT_EQ(fired, 1);
    // False because the one-shot record was dropped when it fired, so its id no longer names a
    // timer.
    EXPECT_FALSE(Observable::RemoveTimer(id));
    EXPECT_EQ(Observable::TimerCount(), 0u);
}

TEST_F(ObservableTest, LoopCountsDecideHowOftenATimerFires) {
    const struct {
        int loopCount;
        // The 20 passes cover 5 s, so a 0.5 s period allows at most 10 firings. Counts 1 and 3
        // stop before that; -1, 0 and -5 all reach 10, which shows that zero and negative counts
        // repeat without limit.
        int expectedFires;  // over 20 passes of 0.25 s, period 0.5 s
    } cases[] = {{1, 1}, {3, 3}, {-1, 10}, {0, 10}, {-5, 10}};
    for (const auto& c : cases) {
        Engine::Runtime::ResetForTests();
        Engine::GameObject::Create("Observable")->AddComponent<Observable>();
        int fired = 0;
        Observable::Delay(
            0.5f, [&] { ++fired; }, c.loopCount);
        StepFrames(20, 0.25f);
        EXPECT_EQ(fired, c.expectedFires) << "loopCount " << c.loopCount;
    }
    Engine::Runtime::ResetForTests();  // the repeating timers above must not outlive their counters
    Engine::GameObject::Create("Observable")->AddComponent<Observable>();
    int looped = 0;
    Observable::DelayLoop(0.5f, [&] { ++looped; });
    StepFrames(20, 0.25f);
    EXPECT_EQ(looped, 10);
}

TEST_F(ObservableTest, FrameTimersCountPassesAndNextFrameFromACallbackFiresInTheSamePass) {
    std::vector<std::string> events;
    // Registered first but due only on pass 2, so the expected order below depends on when a timer
    // is due and not on when it was added.
    Observable::DelayFrame(2,
                           [&] { events.push_back("frame2@" + std::to_string(Engine::Time::frameCount())); });
    Observable::NextFrame([&] {
        events.push_back("next@" + std::to_string(Engine::Time::frameCount()));
        // Added while the pass is still running, this timer is reached before that pass ends,
        // hence nested@1 and not nested@2.
        Observable::NextFrame(
            [&] { events.push_back("nested@" + std::to_string(Engine::Time::frameCount())); });
    });
    int looped = 0;
    Observable::DelayFrameLoop(3, [&] { ++looped; });
    StepFrames(9, 0.1f);
    EXPECT_EQ(events, (std::vector<std::string>{"next@1", "nested@1", "frame2@2"}));
    // Nine passes with a period of three frames: it fires on passes 3, 6 and 9.
    EXPECT_EQ(looped, 3);
}

TEST_F(ObservableTest, SecondTimersWithZeroTargetFireEveryPassAndTimeScaleZeroHoldsThem) {
    int zeroTarget = 0;
    int seconds = 0;
    int frames = 0;
    Observable::DelayLoop(0, [&] { ++zeroTarget; });
    Observable::Delay(0.5f, [&] { ++seconds; });
    Observable::DelayFrame(3, [&] { ++frames; });
    // At scale 0 a pass adds no seconds, so the 0.5 s timer stands still. The frame timer counts
    // passes and still fires on the third, and a target of 0 is already met on each pass, giving 5
    // firings in 5 passes.
    Engine::Time::SetTimeScale(0);
    StepFrames(5, 0.25f);
    EXPECT_EQ(seconds, 0);
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(zeroTarget, 5);
    Engine::Time::SetTimeScale(1);
    // Two passes of 0.25 s reach 0.5 only now, so nothing was accumulated while time was held.
    StepFrames(2, 0.25f);
    EXPECT_EQ(seconds, 1);
}

TEST_F(ObservableTest, RemoveTimersByFlagIgnoresNullAndEmptyFlags) {
    // The null callbacks are never reached, because this test steps no frame.
    Observable::Delay(1, nullptr, 1, std::nullopt);
    Observable::Delay(1, nullptr, 1, std::string());
    Observable::Delay(1, nullptr, 1, std::string("battle"));
    Observable::Delay(1, nullptr, 1, std::string("battle"));
    Observable::Delay(1, nullptr, 1, std::string("ui"));
    // A null flag does not mean "timers without a flag", and an empty one does not match the timer
    // stored with an empty string. All 5 records stay until "battle" takes its two, leaving 3.
    Observable::RemoveTimersByFlag(std::nullopt);
    Observable::RemoveTimersByFlag(std::string());
    EXPECT_EQ(Observable::TimerCount(), 5u);
    Observable::RemoveTimersByFlag(std::string("battle"));
    EXPECT_EQ(Observable::TimerCount(), 3u);
}

TEST_F(ObservableTest, CallbacksThatRemoveTimers) {
    // Removing itself on its last firing finds nothing: the record went before the callback.
    std::int64_t self = 0;
    // Starts as true so that the false expected below can only come from the callback having run.
    bool removedSelf = true;
    // The lambda captures self by reference: the id is assigned when NextFrame returns, well
    // before the pass that reads it.
    self = Observable::NextFrame([&] { removedSelf = Observable::RemoveTimer(self); });
    // A callback that removes an earlier record shifts the list: the record after it is
    // visited only in the next pass.
    int afterFired = 0;
    int afterFrame = 0;
    const auto earlier = Observable::DelayLoop(100, nullptr);
    // The list is self, earlier, this timer, then the one below. Removing earlier moves the last
    // record down into a place the pass has already gone by, so it fires on frame 2 although it
    // was due on frame 1.
    Observable::DelayFrame(
        1, [&] { Observable::RemoveTimer(earlier); }, 1);
    Observable::DelayFrame(1, [&] {
        ++afterFired;
        afterFrame = Engine::Time::frameCount();
    });
    StepFrames(1, 0.1f);
    EXPECT_FALSE(removedSelf);
    EXPECT_EQ(afterFired, 0);
    StepFrames(1, 0.1f);
    EXPECT_EQ(afterFired, 1);
    EXPECT_EQ(afterFrame, 2);
    EXPECT_EQ(Observable::TimerCount(), 0u);
}

TEST_F(ObservableTest, ThrowingCallbackEndsThePassAndSkipsOnUpdateForThatFrameOnly) {
    int updates = 0;
    int later = 0;
    Observable::OnUpdate.Add([&] { ++updates; });
    // The exception does not reach the test: StepFrames returns normally. The timer behind the
    // throwing one keeps its record, which is the single one counted, and runs on the next step
    // together with OnUpdate.
    Observable::NextFrame([] { throw std::runtime_error("boom"); });
    Observable::NextFrame([&] { ++later; });
    StepFrames(1);
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(later, 0);
    EXPECT_EQ(Observable::TimerCount(), 1u);  // the failing one-shot timer is already gone
    StepFrames(1);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(later, 1);
}

TEST_F(ObservableTest, LiveTimerIdsNeverCollide) {
    // 100,000 random 32-bit ids collide with a probability of about 69% if ids are not checked.
    constexpr int kCount = 100000;
    // A set swallows duplicates, so its size equals kCount only if no two ids were the same. All
    // the timers stay live throughout, since no frame is stepped.
    std::unordered_set<std::int64_t> ids;
    for (int i = 0; i < kCount; ++i) {
        const auto id = Observable::Delay(1000, nullptr);
        EXPECT_GE(id, 0);
        EXPECT_LE(id, 0xFFFFFFFFLL);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kCount));
    EXPECT_TRUE(Observable::RemoveTimer(*ids.begin()));
    EXPECT_EQ(Observable::TimerCount(), static_cast<std::size_t>(kCount - 1));
}

TEST_F(ObservableTest, HookListsRaiseFromTheEngineCallbacks) {
    std::vector<std::string> calls;
    Observable::OnUpdate.Add([&] { calls.push_back("update"); });
    Observable::OnLateUpdate.Add([&] { calls.push_back("late"); });
    Observable::OnAppPause.Add([&](bool paused) { calls.push_back(paused ? "pause" : "resume"); });
    Observable::OnAppFocus.Add([&](bool focus) { calls.push_back(focus ? "focus" : "blur"); });
    Observable::NextFrame([&] { calls.push_back("timer"); });
    StepFrames(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"timer", "update", "late"}));
    calls.clear();
    // Pause and focus changes raise their hooks inside the setter itself; no frame is needed.
    Engine::Runtime::SetPaused(true);
    Engine::Runtime::SetFocus(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"pause", "blur"}));
}

TEST_F(ObservableTest, HookAddedTwiceRunsTwiceAndRemoveTakesTheLastOccurrence) {
    std::vector<std::string> calls;
    Common::HookList<> hooks;
    const auto key = hooks.Add([&] { calls.push_back("first"); });
    hooks.Add([&] { calls.push_back("other"); });
    // Reusing a key adds a second entry under it instead of replacing the first. The list goes
    // from first, other, second to first, other and then to other alone, after which the key is
    // unknown and Remove returns false.
    hooks.Add(key, [&] { calls.push_back("second"); });
    hooks.Raise();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "other", "second"}));
    calls.clear();
    EXPECT_TRUE(hooks.Remove(key));
    hooks.Raise();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "other"}));
    EXPECT_TRUE(hooks.Remove(key));
    EXPECT_FALSE(hooks.Remove(key));
    EXPECT_EQ(hooks.Count(), 1u);
}

TEST_F(ObservableTest, RaiseUsesTheListAsItWasWhenItBegan) {
    Common::HookList<> hooks;
    int added = 0;
    int second = 0;
    Common::HookHandle secondKey = 0;
    // On the first raise this hook adds one and removes the second, yet neither change affects the
    // run in progress. On the next raise the added hook runs once, while the one added during that
    // raise has to wait.
    hooks.Add([&] {
        hooks.Add([&] { ++added; });
        hooks.Remove(secondKey);
    });
    secondKey = hooks.Add([&] { ++second; });
    hooks.Raise();
    EXPECT_EQ(added, 0);
    EXPECT_EQ(second, 1);  // removed during the raise, still part of it
    hooks.Raise();
    EXPECT_EQ(second, 1);
    EXPECT_EQ(added, 1);
}

TEST_F(ObservableTest, InputQueriesForwardTheEngineState) {
    Engine::Input::SimulateKeyDown(Engine::KeyCode::Space);
    Engine::Input::SimulatePointerMove({120, 45});
    Engine::Input::SimulateMouseButtonDown(0);
    StepFrames(1);
    EXPECT_TRUE(Observable::GetKeyDown(Engine::KeyCode::Space));
    EXPECT_TRUE(Observable::GetKey(Engine::KeyCode::Space));
    EXPECT_FALSE(Observable::GetKeyUp(Engine::KeyCode::Space));
    EXPECT_TRUE(Observable::GetMouseButtonDown(0));
    EXPECT_TRUE(Observable::GetMouseButton(0));
    EXPECT_EQ(Observable::MousePos(), Engine::Vector2(120, 45));
    Engine::Input::SimulateKeyUp(Engine::KeyCode::Space);
    Engine::Input::SimulateMouseButtonUp(0);
    // Down and up queries report an edge for one frame only: the press seen after the first step
    // is gone after this one, and the release takes its place.
    StepFrames(1);
    EXPECT_FALSE(Observable::GetKeyDown(Engine::KeyCode::Space));
    EXPECT_TRUE(Observable::GetKeyUp(Engine::KeyCode::Space));
    EXPECT_TRUE(Observable::GetMouseButtonUp(0));
}

TEST_F(ObservableTest, ResetClearsTimersAndHooks) {
    Observable::Delay(1, nullptr);
    Observable::OnUpdate.Add([] {});
    // Without this clearing, a lambda left by one test could run in a later one and write through
    // references to locals that no longer exist.
    Engine::Runtime::ResetForTests();
    EXPECT_EQ(Observable::TimerCount(), 0u);
    EXPECT_TRUE(Observable::OnUpdate.Empty());
}

}  // namespace
