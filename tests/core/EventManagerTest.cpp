/*
 * Exercises the static event bus: immediate sends, posted messages, groups of listeners and typed
 * listeners. Listeners are held under an id, and each message class has an id of its own; a send
 * calls the listeners of one id, newest first. A posted message waits in a queue until a later
 * frame, where either the engine's frame or a direct Update call delivers it. Most checks compare
 * the recorded order of calls, while an inspector reads how many listeners and undelivered posts
 * the bus still holds.
 */
#include "core/EventManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/EventGroup.h"
#include "engine/Runtime.h"
#include "support/EngineTest.h"

namespace Core {
// Exposes the bus's totals to the tests: listeners summed over all ids, and posts not yet
// delivered.
struct EventManagerInspector {
    static int ListenerCount() { return EventManager::GetAllListenerCount(); }
    static std::size_t PendingPosts() { return EventManager::PendingPostCount(); }
};
}  // namespace Core

namespace {

using Core::EventGroup;
using Core::EventListener;
using Core::EventManager;
using Core::IEventMessage;

// The value tells messages apart in the recorded calls, so the order of delivery can be read from
// them.
struct Progress : IEventMessage {
    explicit Progress(int v = 0) : value(v) {}
    int value;
};
struct Failed : IEventMessage {};

class EventManagerTest : public QovTest::EngineTest {
protected:
    std::vector<std::string> calls;
    // Records the name plus the value for a Progress, and the bare name for any other class: "A"
    // gives "A1" for Progress(1) and "A" for Failed. The callback writes to the fixture's calls,
    // so it must not run after the fixture is gone.
    EventListener Recorder(const std::string& name) {
        return EventListener([this, name](const IEventMessage& m) {
            const auto* p = dynamic_cast<const Progress*>(&m);
            calls.push_back(p ? name + std::to_string(p->value) : name);
        });
    }
};

TEST_F(EventManagerTest, SendDeliversNewestFirstAndOnlyToItsClass) {
    auto a = Recorder("A");
    auto b = Recorder("B");
    auto other = Recorder("F");
    EventManager::AddListener<Progress>(a);
    EventManager::AddListener<Progress>(b);
    EventManager::AddListener<Progress>(a);  // already subscribed: kept once
    EventManager::AddListener(std::type_index(typeid(Failed)), other);
    EventManager::SendMessage(Progress(1));
    EXPECT_EQ(calls, (std::vector<std::string>{"B1", "A1"}));
    calls.clear();
    EventManager::SendMessage(Failed{});
    // The explicit id decides who is called, not the message's class: A and B listen for Progress
    // and still stay silent.
    EventManager::SendMessage(7, Progress(2));  // nobody listens to id 7
    EXPECT_EQ(calls, (std::vector<std::string>{"F"}));
    // A, B and F: the repeated subscription of A is not counted.
    EXPECT_EQ(Core::EventManagerInspector::ListenerCount(), 3);

    calls.clear();
    EventManager::RemoveListener<Progress>(a);
    // Removing a listener twice, or from an id that has none, does nothing and leaves B
    // subscribed.
    EventManager::RemoveListener<Progress>(a);
    EventManager::RemoveListener(99, a);
    EventManager::SendMessage(Progress(3));
    EXPECT_EQ(calls, (std::vector<std::string>{"B3"}));
}

TEST_F(EventManagerTest, ExplicitIdsAndClassIdsShareOneSpace) {
    auto a = Recorder("A");
    EventManager::AddListener(EventManager::EventIdOf<Progress>(), a);
    EventManager::SendMessage(Progress(5));
    // A Failed sent under Progress's id still reaches A, which records no number because the cast
    // to Progress yields null. A listener therefore cannot assume the class of a message from its
    // id.
    EventManager::SendMessage(EventManager::EventIdOf<Progress>(), Failed{});
    EXPECT_EQ(calls, (std::vector<std::string>{"A5", "A"}));
}

// Subscribing A, B, C gives the call order C, B, A, so B acts when C is done and A is still to
// come. A removed listener that has not been called yet is skipped at once, while an added one
// waits for the next send and then comes first.
TEST_F(EventManagerTest, ListenersChangingTheListDuringDeliveryNeitherSkipNorRepeat) {
    const struct {
        const char* name;
        int removes;  // index (0 = A, 1 = B, 2 = C) that B removes during delivery; -1: none
        bool addsD;
        std::vector<std::string> first;
        std::vector<std::string> second;
    } cases[] = {
        {"B removes itself", 1, false, {"C", "B", "A"}, {"C", "A"}},
        {"B removes A (not yet called)", 0, false, {"C", "B"}, {"C", "B"}},
        {"B removes C (already called)", 2, false, {"C", "B", "A"}, {"B", "A"}},
        {"B adds D", -1, true, {"C", "B", "A"}, {"D", "C", "B", "A"}},
    };
    for (const auto& c : cases) {
        // The previous case's callbacks refer to locals of an iteration that has ended, so they
        // must leave the bus before the next send.
        EventManager::ClearListeners();
        std::vector<std::string> got;
        EventListener listeners[3];
        EventListener d([&](const IEventMessage&) { got.push_back("D"); });
        listeners[0] = EventListener([&](const IEventMessage&) { got.push_back("A"); });
        listeners[2] = EventListener([&](const IEventMessage&) { got.push_back("C"); });
        listeners[1] = EventListener([&](const IEventMessage&) {
            got.push_back("B");
            // The array is read at call time, when all three entries are filled, so B can name
            // itself or either neighbour.
            if (c.removes >= 0) EventManager::RemoveListener<Progress>(listeners[c.removes]);
            // Runs again in the second send, where D is already subscribed and is kept once.
            if (c.addsD) EventManager::AddListener<Progress>(d);
        });
        for (const auto& l : listeners)
            EventManager::AddListener<Progress>(l);
        EventManager::SendMessage(Progress());
        EXPECT_EQ(got, c.first) << c.name;
        got.clear();
        EventManager::SendMessage(Progress());
        EXPECT_EQ(got, c.second) << c.name;
    }
}

TEST_F(EventManagerTest, PostedMessagesArriveInALaterFrameNewestFirst) {
    auto a = Recorder("A");
    EventManager::AddListener<Progress>(a);
    StepFrames(1);  // frame 1
    EventManager::PostMessage(std::make_shared<Progress>(1));
    EventManager::PostMessage(std::make_shared<Progress>(2));
    // Still the frame of the posts, so even a direct Update must hold them back.
    EventManager::Update();
    EXPECT_TRUE(calls.empty());
    StepFrames(1);  // frame 2
    EventManager::PostMessage(std::make_shared<Progress>(3));
    EventManager::Update();
    // Messages 1 and 2 are a frame old and arrive in reverse order of posting; 3 was posted in
    // this frame and stays queued.
    EXPECT_EQ(calls, (std::vector<std::string>{"A2", "A1"}));
    StepFrames(3);
    EventManager::Update();
    EXPECT_EQ(calls, (std::vector<std::string>{"A2", "A1", "A3"}));
    EXPECT_EQ(Core::EventManagerInspector::PendingPosts(), 0u);
    EventManager::PostMessage(nullptr);  // ignored with a warning
    EXPECT_EQ(Core::EventManagerInspector::PendingPosts(), 0u);
}

// Nothing but the engine's frame delivers a posted message: no patch host, no Update call,
// and again after a reset (the bus installs its stage hook anew).
TEST_F(EventManagerTest, APostedMessageArrivesInTheNextFrameFromTheEngineAlone) {
    for (int round = 0; round < 2; ++round) {
        // The listener of the first round must not survive the reset: it would record a second
        // "A7" beside the new one.
        if (round == 1) Engine::Runtime::ResetForTests();
        calls.clear();
        auto a = Recorder("A");
        EventManager::AddListener<Progress>(a);
        StepFrames(2);  // well after start-up
        EventManager::PostMessage(std::make_shared<Progress>(7));
        EXPECT_TRUE(calls.empty());
        StepFrames(1);
        EXPECT_EQ(calls, (std::vector<std::string>{"A7"})) << "round " << round;
        // Further frames must not deliver the same message again.
        StepFrames(2);
        EXPECT_EQ(calls.size(), 1u) << "round " << round;
    }
}

// A post leaves the queue only once its delivery succeeds. The exception reaches the caller of
// Update, and the message stays pending and is offered again later.
TEST_F(EventManagerTest, AThrowingListenerKeepsItsPostedMessageForTheNextUpdate) {
    bool fail = true;
    int delivered = 0;
    EventListener flaky([&](const IEventMessage&) {
        if (fail) throw std::runtime_error("listener failed");
        // Counted after the possible throw, so failed attempts do not show in delivered.
        ++delivered;
    });
    EventManager::AddListener<Progress>(flaky);
    StepFrames(1);
    EventManager::PostMessage(std::make_shared<Progress>());
    StepFrames(1);
    EXPECT_THROW(EventManager::Update(), std::runtime_error);
    EXPECT_EQ(Core::EventManagerInspector::PendingPosts(), 1u);
    fail = false;
    EventManager::Update();
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(Core::EventManagerInspector::PendingPosts(), 0u);
}

TEST_F(EventManagerTest, ClearListenersDuringDeliveryStopsTheRest) {
    int later = 0;
    EventListener first([&](const IEventMessage&) { ++later; });
    EventListener clearer([](const IEventMessage&) { EventManager::ClearListeners(); });
    EventManager::AddListener<Progress>(first);
    // Added last and therefore called first, so the clear happens while the other listener is
    // still waiting for its turn.
    EventManager::AddListener<Progress>(clearer);
    EventManager::SendMessage(Progress());
    EXPECT_EQ(later, 0);
    EXPECT_EQ(Core::EventManagerInspector::ListenerCount(), 0);
}

// A listener that takes itself (or every listener) off the bus keeps running with its own
// captured state; the bus releases it only once the delivery is over (ASan checks the reads).
TEST_F(EventManagerTest, AListenerLeavingTheBusFinishesItsCallSafely) {
    for (const bool clearAll : {false, true}) {
        auto text = std::make_shared<std::string>("still here");
        std::weak_ptr<std::string> watch = text;
        std::string seen;
        // Declared before the callback is assigned, because the callback captures this variable by
        // reference to unsubscribe itself.
        EventListener listener;
        // Moving text in leaves the callback as its owner, so watch expires exactly when the
        // callback is destroyed.
        listener = EventListener([&, text = std::move(text)](const IEventMessage&) {
            if (clearAll)
                EventManager::ClearListeners();
            else
                EventManager::RemoveListener<Progress>(listener);
            listener = EventListener();             // the bus holds the only reference to this callback now
            // The nested send ends while the outer one is still running this callback. If its end
            // released removed listeners, the read of text below would touch freed memory.
            EventManager::SendMessage(Progress());  // nested: finds no listener any more
            seen = *text;
        });
        EventManager::AddListener<Progress>(listener);
        EventManager::SendMessage(Progress());
        EXPECT_EQ(seen, "still here") << (clearAll ? "clear" : "remove");
        EXPECT_TRUE(watch.expired()) << "released after the delivery";
        EXPECT_EQ(Core::EventManagerInspector::ListenerCount(), 0);
    }
}

TEST_F(EventManagerTest, EventGroupRemovesOnlyWhatItAddedAndWarnsOnDuplicates) {
    auto direct = Recorder("direct");
    auto grouped = Recorder("grouped");
    auto failed = Recorder("failed");
    EventManager::AddListener<Progress>(direct);
    EventGroup group;
    group.AddListener<Progress>(grouped);
    group.AddListener<Failed>(failed);
    // A duplicate within the group is refused with a warning that names the message class, so the
    // total below stays at three.
    group.AddListener<Progress>(grouped);
    EXPECT_TRUE(Log().Contains("Event listener is exist : "));
    EXPECT_EQ(Log().Count("Event listener is exist : "), 1);
    EXPECT_TRUE(Log().Contains("Progress"));
    EXPECT_EQ(Core::EventManagerInspector::ListenerCount(), 3);

    // Removes the group's two listeners under both classes; the one added directly to the bus
    // remains and still gets Progress(1).
    group.RemoveAllListener();
    EventManager::SendMessage(Progress(1));
    EventManager::SendMessage(Failed{});
    EXPECT_EQ(calls, (std::vector<std::string>{"direct1"}));
    EXPECT_EQ(Core::EventManagerInspector::ListenerCount(), 1);
    group.AddListener<Progress>(grouped);  // the group is empty again: no warning
    EXPECT_EQ(Log().Count("Event listener is exist : "), 1);
}

TEST_F(EventManagerTest, TypedListenersIgnoreOtherClasses) {
    int sum = 0;
    auto typed = EventListener::For<Progress>([&](const Progress& p) { sum += p.value; });
    EventManager::AddListener<Progress>(typed);
    // The same typed listener is subscribed under a second class: a Failed does reach it, but is
    // dropped before the callback, so the sum stays 4.
    EventManager::AddListener<Failed>(typed);
    EventManager::SendMessage(Progress(4));
    EventManager::SendMessage(Failed{});
    EXPECT_EQ(sum, 4);
}

}  // namespace
