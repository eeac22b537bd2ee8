/*
 * Runs queued work as engine coroutines in separate lanes. PushCoroutine files a routine under its
 * type and Update starts it: battle items one after another, player operations at a minimum
 * interval during the player's round, and the final action once both queues are empty. A sequencer
 * routine takes the front item, starts it and waits for it, so the tracking fields show what is in
 * progress. DelayPlay and NextUpdatePlay bypass the queues.
 */
#include "core/CoroutineManager.h"

#include "engine/ServiceState.h"
#include "engine/Time.h"

namespace Core {
namespace {
struct CoroutineManagerState {
    Engine::Ref<CoroutineManager> instance;
};
Engine::ServiceState<CoroutineManagerState> s_state;
}  // namespace

// Null before Start has run and after the current manager is destroyed.
CoroutineManager* CoroutineManager::Ins() {
    return s_state.Get().instance.Get();
}

void CoroutineManager::Start() {
    s_state.Get().instance = this;
}

void CoroutineManager::OnDestroy() {
    ClearAll();
    auto& state = s_state.Get();
    // The comparison keeps a manager that is going away from clearing a newer one's registration.
    if (state.instance.Get() == this) state.instance = nullptr;
}

// Waits after calling func, so even an instant action occupies its lane until the end of the
// frame.
Engine::Routine CoroutineManager::queueFunc(std::function<void()> func) {
    if (func) func();
    co_yield Engine::WaitForEndOfFrame{};
}

Engine::Routine CoroutineManager::queueDelay(float fDelay, std::function<void()> func) {
    co_yield Engine::WaitForSeconds{fDelay};
    if (func) func();
}

Engine::Routine CoroutineManager::delayPlay(float fDelay, std::function<void()> func) {
    co_yield Engine::WaitForSeconds{fDelay};
    if (func) func();
}

Engine::Routine CoroutineManager::nextPlay(std::function<void()> func) {
    co_yield Engine::WaitForEndOfFrame{};
    if (func) func();
}

void CoroutineManager::PushCoroutine(Engine::Routine routine, eCoroutineType eType) {
    switch (eType) {
        case eCoroutineType::Battle:
            m_queueMain.push_back(std::move(routine));
            break;
        case eCoroutineType::Player:
            m_queuePlayerOP.push_back(std::move(routine));
            break;
        case eCoroutineType::Final:
            // There is a single final slot, so a later push replaces one that has not started.
            m_finalAction = std::move(routine);
            break;
    }
}

void CoroutineManager::PushCoroutine(std::function<void()> func, eCoroutineType eType) {
    PushCoroutine(queueFunc(std::move(func)), eType);
}

// Accepts Battle and Player only; a Final request is ignored.
void CoroutineManager::PushDelayCoroutine(float fDelay, std::function<void()> func, eCoroutineType eType) {
    if (eType == eCoroutineType::Battle || eType == eCoroutineType::Player)
        PushCoroutine(queueDelay(fDelay, std::move(func)), eType);
}

// A delay of zero or less runs func inside this call and returns nothing to stop. Otherwise the
// caller gets the handle, which ClearAll does not track.
std::optional<Engine::Coroutine> CoroutineManager::DelayPlay(float fDelay, std::function<void()> func) {
    if (fDelay <= 0) {
        if (func) func();
        return std::nullopt;
    }
    return StartCoroutine(delayPlay(fDelay, std::move(func)));
}

// The coroutine belongs to mono when one is given, otherwise to this manager.
void CoroutineManager::NextUpdatePlay(std::function<void()> func, Engine::Behaviour* mono) {
    Engine::Behaviour* owner = mono ? mono : this;
    owner->StartCoroutine(nextPlay(std::move(func)));
}

// Needs a non-empty queue, which Update checks. While m_curMainCoroutine is set, Update starts no
// further battle item.
Engine::Routine CoroutineManager::nextBattleAction() {
    Engine::Routine action = std::move(m_queueMain.front());
    m_queueMain.pop_front();
    const Engine::Coroutine running = StartCoroutine(std::move(action));
    m_curMainCoroutine = running;
    co_yield running;
    m_curMainCoroutine.reset();
}

Engine::Routine CoroutineManager::nextPlayerOP() {
    // The interval restarts as an operation begins, not as it ends, so long operations can
    // overlap.
    m_fPlayerOP = PLAYER_OP_INTERVAL;
    Engine::Routine operation = std::move(m_queuePlayerOP.front());
    m_queuePlayerOP.pop_front();
    const Engine::Coroutine running = StartCoroutine(std::move(operation));
    m_listOPPlaying.push_back(running);
    co_yield running;
    std::erase_if(m_listOPPlaying,
                  [&](const Engine::Coroutine& c) { return c.State().lock() == running.State().lock(); });
}

void CoroutineManager::Update() {
    if (!m_queueMain.empty() && !m_curMainCoroutine) m_mainSequencer = StartCoroutine(nextBattleAction());

    if (!m_queuePlayerOP.empty() && m_isPlayerRound) {
        // With 0.5 left and frames of 0.2, three updates bring it to 0.3, 0.1 and -0.1, and the
        // fourth starts the operation. The countdown stands still while the queue is empty or it
        // is not the player's round.
        if (m_fPlayerOP > 0) {
            m_fPlayerOP -= Engine::Time::deltaTime();
        } else {
            // Drops finished sequencers so that the list does not grow with every operation.
            std::erase_if(m_playerSequencers, [](const Engine::Coroutine& c) { return !c.IsRunning(); });
            m_playerSequencers.push_back(StartCoroutine(nextPlayerOP()));
        }
    }

    if (m_queueMain.empty() && m_queuePlayerOP.empty() && m_finalAction) {
        // Moved out and reset before starting, so a final action pushed by this one is kept.
        Engine::Routine final = std::move(*m_finalAction);
        m_finalAction.reset();
        StartCoroutine(std::move(final));
    }
}

// Stopped sequencers never reach the cleanup after their wait, so the tracking fields are reset
// here; a leftover m_curMainCoroutine would block the battle queue for good.
void CoroutineManager::ClearAll() {
    m_queueMain.clear();
    m_queuePlayerOP.clear();
    m_finalAction.reset();
    if (m_mainSequencer) StopCoroutine(*m_mainSequencer);
    m_mainSequencer.reset();
    if (m_curMainCoroutine) StopCoroutine(*m_curMainCoroutine);
    m_curMainCoroutine.reset();
    for (const auto& c : m_playerSequencers)
        StopCoroutine(c);
    m_playerSequencers.clear();
    for (const auto& c : m_listOPPlaying)
        StopCoroutine(c);
    m_listOPPlaying.clear();
}

}  // namespace Core
