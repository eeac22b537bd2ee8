/*
 * Serves the sandbox's runtime configuration once a simulated first fetch is over. Init schedules
 * that fetch, and until it completes Current returns an empty set.
 */
#include "qovfx/RuntimeConfig.h"

#include "engine/ServiceState.h"
#include "qovfx/Later.h"
#include "qovfx/Sandbox.h"

namespace Qovfx {
namespace {
struct RuntimeConfigState {
    bool initialised = false;
    bool fetched = false;
    int refreshIntervalMs = 0;
};
Engine::ServiceState<RuntimeConfigState> s_state;
}  // namespace

void RuntimeConfig::Init(int refreshIntervalMs,
                         std::function<void(const RuntimeConfigSet&)> onFirstConfiguration,
                         bool initialFetch) {
    RuntimeConfigState& state = s_state.Get();
    // A repeated Init changes nothing, and its callback is dropped.
    if (state.initialised) return;
    state.initialised = true;
    state.refreshIntervalMs = refreshIntervalMs;
    if (!initialFetch) return;
    Detail::Later(Sandbox::Latency(), [callback = std::move(onFirstConfiguration)] {
        // Set before the callback runs, so a callback that calls Current already gets the fetched
        // set.
        s_state.Get().fetched = true;
        if (callback) callback(Sandbox::Config().runtimeConfig);
    });
}

bool RuntimeConfig::IsInitialised() {
    return s_state.Get().initialised;
}

RuntimeConfigSet RuntimeConfig::Current() {
    // Copies the sandbox's present set, so a later Configure shows through without another fetch.
    return s_state.Get().fetched ? Sandbox::Config().runtimeConfig : RuntimeConfigSet{};
}

}  // namespace Qovfx
