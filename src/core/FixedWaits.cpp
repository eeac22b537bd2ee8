/*
 * Keeps one shared flag that turns requested wait lengths into zero while set.
 */
#include "core/FixedWaits.h"

#include "engine/ServiceState.h"

namespace Core {

namespace {
struct FixedWaitState {
    bool skipped = false;
};
Engine::ServiceState<FixedWaitState> s_state;
}  // namespace

void FixedWaits::SetSkipped(bool skipped) {
    s_state.Get().skipped = skipped;
}

bool FixedWaits::Skipped() {
    return s_state.Get().skipped;
}

// The flag is read on each call, so a later SetSkipped doesn't change a length already returned.
float FixedWaits::Seconds(float seconds) {
    return s_state.Get().skipped ? 0.0f : seconds;
}

}  // namespace Core
