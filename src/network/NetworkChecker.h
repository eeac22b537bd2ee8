#pragma once
// Polls the device's internet reachability once a second and announces changes.
//
// Put one NetworkChecker on a scene object that lives for the whole run. It checks once when
// created (Awake), so an online device announces true before the first frame, then every
// second through a repeating engine timer (Engine::MainThread). OnNetworkStateChanged
// handlers may be added and removed from any thread (copy-on-write list); they are raised on
// the main thread.
#include "core/HookList.h"
#include "engine/Behaviour.h"

namespace Network {

class NetworkChecker : public Engine::Behaviour {
public:
    static constexpr float CHECK_INTERVAL = 1.0f;

    static bool IsHasNetwork();
    static Common::HookList<bool>& OnNetworkStateChanged();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void OnCheckNetworkState();

private:
    bool _isHasNetwork = false;
    std::int64_t m_timer = 0;
};

}  // namespace Network
