/*
 * Compares the device's reachability with the last value seen and raises a shared hook when they
 * differ. Awake checks at once, Start arms the repeating timer and OnDestroy removes it. The hook
 * list lives in the static state, not in a checker.
 */
#include "network/NetworkChecker.h"

#include "engine/ServiceState.h"
#include "network/NetPlatform.h"

namespace Network {

namespace {

struct CheckerState {
    Common::HookList<bool> onNetworkStateChanged;
};
Engine::ServiceState<CheckerState> s_state;

}  // namespace

bool NetworkChecker::IsHasNetwork() {
    return Platform::IsReachable();
}

Common::HookList<bool>& NetworkChecker::OnNetworkStateChanged() {
    return s_state.Get().onNetworkStateChanged;
}

void NetworkChecker::Awake() {
    OnCheckNetworkState();
}

void NetworkChecker::Start() {
    m_timer = Platform::DelayLoop(CHECK_INTERVAL, [this] { OnCheckNetworkState(); });
}

void NetworkChecker::OnDestroy() {
    // The timer would otherwise outlive the behaviour it calls.
    if (m_timer != 0) Platform::RemoveTimer(m_timer);
    // Zero marks no timer, so a repeated call removes nothing.
    m_timer = 0;
}

void NetworkChecker::OnCheckNetworkState() {
    const bool hasNetwork = IsHasNetwork();
    // The stored value starts false, so a first check while offline raises nothing.
    if (hasNetwork == _isHasNetwork) return;
    Platform::LogYellow(std::string("检测网络状态: ") + (hasNetwork ? "True" : "False"));
    OnNetworkStateChanged().Raise(hasNetwork);
    _isHasNetwork = hasNetwork;
}

}  // namespace Network
