/*
 * Counts play time and reports the anti-addiction state that the sandbox lists for it. Each Update
 * frame after Init adds game time while a game is running, finds the current step and raises the
 * event when the step has changed. The debug offset shifts the time used for the lookup without
 * altering the counted time.
 */
#include "qovfx/QOVFCMAPI.h"

#include <algorithm>

#include "engine/FrameStage.h"
#include "engine/Runtime.h"
#include "engine/ServiceState.h"
#include "engine/Time.h"
#include "qovfx/Later.h"
#include "qovfx/Sandbox.h"

namespace Qovfx {
namespace {
struct FcmServiceState {
    QOVFCMAPI instance;
};
Engine::ServiceState<FcmServiceState> s_state;
}  // namespace

// Ids start at 1 and are not reused after Remove, so an old id cannot remove a newer handler.
int QOVFCMAPI::StateChangeEvent::Add(Handler handler) {
    const int id = m_nextId++;
    m_handlers.emplace_back(id, std::move(handler));
    return id;
}

void QOVFCMAPI::StateChangeEvent::Remove(int id) {
    std::erase_if(m_handlers, [id](const auto& entry) { return entry.first == id; });
}

void QOVFCMAPI::StateChangeEvent::Raise(const FCMState& state) const {
    const auto handlers = m_handlers;  // a handler may add or remove handlers
    for (const auto& [id, handler] : handlers)
        if (handler) handler(state);
}

QOVFCMAPI& QOVFCMAPI::Instance() {
    return s_state.Get().instance;
}

void QOVFCMAPI::Init(const FCMSettings&) {
    if (m_initialised) return;
    m_initialised = true;
    // Takes the current step as already reported, so the first frame does not raise it ahead of
    // the delayed first answer.
    m_lastStep = StepIndex();
    m_hook = Engine::Runtime::AddStageHook(Engine::FrameStage::Update,
                                           [] { Instance().Tick(Engine::Time::deltaTime()); });
    Detail::Later(Sandbox::Latency(), [] {
        QOVFCMAPI& fcm = Instance();
        fcm.EventOnFCMStateChange.Raise(fcm.CheckState());
    });
}

std::size_t QOVFCMAPI::StepIndex() const {
    const auto& steps = Sandbox::Config().fcmSteps;
    const double played = m_playedSeconds + m_debugOffset;
    std::size_t index = 0;
    // The last step whose time has been reached wins, so the list should ascend. With steps at 0,
    // 60 and 120 and 90 seconds played, the index is 1. An empty list gives 0.
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (static_cast<double>(steps[i].afterPlayedSeconds) <= played) index = i;
    return index;
}

FCMState QOVFCMAPI::CheckState() const {
    const auto& steps = Sandbox::Config().fcmSteps;
    FCMState state;
    state.idCardValid = true;
    state.age = 18;
    if (!steps.empty()) state = steps[StepIndex()].state;
    // Fractions of a second are cut off: 59.9 played with an offset of 10 gives 69. A larger
    // timePlayed listed in the step is kept.
    const auto played = static_cast<std::int64_t>(m_playedSeconds) + m_debugOffset;
    state.timePlayed = std::max<std::int64_t>(state.timePlayed, played);
    return state;
}

void QOVFCMAPI::StartGame() {
    m_playing = true;
    Sandbox::Record("fcm start game");
}

void QOVFCMAPI::EndGame() {
    m_playing = false;
    Sandbox::Record("fcm end game");
}

void QOVFCMAPI::SetDebugOnlineTotalOffset(int offsetSeconds) {
    m_debugOffset = offsetSeconds;
    // A zero-length tick reports a step change at once instead of on the next frame.
    Tick(0);
}

void QOVFCMAPI::Tick(float seconds) {
    if (m_playing) m_playedSeconds += seconds;
    const std::size_t step = StepIndex();
    // A jump over several steps raises one event, with the state finally reached.
    if (step == m_lastStep) return;
    m_lastStep = step;
    EventOnFCMStateChange.Raise(CheckState());
}

}  // namespace Qovfx
