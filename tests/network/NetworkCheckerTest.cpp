/*
 * Checks how network state changes are announced, by setting the engine's reachability by hand and
 * stepping frames of 0.1 s. The component announces the state when it is added, then polls and
 * raises the event only when the state differs from the last one.
 */
#include "NetTestSupport.h"
#include "engine/Application.h"
#include "network/NetworkChecker.h"

using Network::NetworkChecker;

namespace {

class NetworkCheckerTest : public NetTest::NetTest {};

TEST_F(NetworkCheckerTest, AnnouncesAtCreationThenEachChangeOnceWithinASecond) {
    std::vector<bool> events;
    auto handle = NetworkChecker::OnNetworkStateChanged().Add([&](bool has) { events.push_back(has); });
    auto* go = Engine::GameObject::Create("NetworkChecker");
    go->AddComponent<NetworkChecker>();
    EXPECT_EQ(events, (std::vector<bool>{true}));  // before any frame
    EXPECT_TRUE(NetworkChecker::IsHasNetwork());

    StepFrames(20, 0.1f);  // no change, no event
    EXPECT_EQ(events.size(), 1u);

    Engine::Application::SetInternetReachability(Engine::NetworkReachability::NotReachable);
    EXPECT_FALSE(NetworkChecker::IsHasNetwork());
    // Eleven steps make 1.1 s, just over the one-second limit. IsHasNetwork already answered false
    // before them; only the event waits for the poll.
    StepFrames(11, 0.1f);
    EXPECT_EQ(events, (std::vector<bool>{true, false}));
    EXPECT_TRUE(Log().Contains("检测网络状态: False"));

    Engine::Application::SetInternetReachability(Engine::NetworkReachability::ReachableViaCarrierDataNetwork);
    StepFrames(11, 0.1f);
    EXPECT_EQ(events, (std::vector<bool>{true, false, true}));
    StepFrames(30, 0.1f);
    EXPECT_EQ(events.size(), 3u);
    NetworkChecker::OnNetworkStateChanged().Remove(handle);
}

TEST_F(NetworkCheckerTest, DestroyedCheckerStopsPolling) {
    int events = 0;
    NetworkChecker::OnNetworkStateChanged().Add([&](bool) { ++events; });
    auto* go = Engine::GameObject::Create("NetworkChecker");
    go->AddComponent<NetworkChecker>();
    StepFrames(2, 0.1f);
    Engine::Object::Destroy(go);
    // Lets the destruction take effect before the state changes; the single event counted below is
    // the announcement made at creation.
    StepFrames(2, 0.1f);
    Engine::Application::SetInternetReachability(Engine::NetworkReachability::NotReachable);
    StepFrames(20, 0.1f);
    EXPECT_EQ(events, 1);
}

}  // namespace
