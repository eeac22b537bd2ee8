#pragma once
// CoroutineManager: plays the battle presentation in order.
//
// Set-up: one behaviour on a scene object of the content; before its first frame it becomes
// `Ins()`. Every frame (its Update) it starts the next battle action once the previous one
// has finished, starts waiting player operations during the player's round at least 0.2 s
// apart (they may overlap), and starts the final action once both queues are empty.
// Plain callbacks are wrapped into routines. Destroying the behaviour runs ClearAll.
// Main thread only.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "engine/Behaviour.h"

namespace Core {

enum class eCoroutineType : std::int32_t { Battle = 0, Player = 1, Final = 2 };

class CoroutineManager : public Engine::Behaviour {
public:
    static constexpr float PLAYER_OP_INTERVAL = 0.2f;

    // The instance, or null before its first frame / after it is destroyed.
    static CoroutineManager* Ins();

    void PushCoroutine(Engine::Routine routine, eCoroutineType eType);
    void PushCoroutine(std::function<void()> func, eCoroutineType eType);
    void PushDelayCoroutine(float fDelay, std::function<void()> func, eCoroutineType eType);
    // Calls func after fDelay seconds of game time; with fDelay <= 0 at once, returning none.
    std::optional<Engine::Coroutine> DelayPlay(float fDelay, std::function<void()> func);
    // Calls func at the end of this frame, on mono when given (dropped if it goes away first).
    void NextUpdatePlay(std::function<void()> func, Engine::Behaviour* mono);
    void ClearAll();

    bool IsPlayerRound() const { return m_isPlayerRound; }
    void SetIsPlayerRound(bool value) { m_isPlayerRound = value; }
    float fPlayerOP() const { return m_fPlayerOP; }

    // What is waiting and running (for tools and tests).
    std::size_t WaitingBattleActions() const { return m_queueMain.size(); }
    std::size_t WaitingPlayerOperations() const { return m_queuePlayerOP.size(); }
    std::size_t PlayingPlayerOperations() const { return m_listOPPlaying.size(); }
    bool IsBattleActionRunning() const { return m_curMainCoroutine.has_value(); }
    bool HasFinalAction() const { return m_finalAction.has_value(); }

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    static Engine::Routine queueFunc(std::function<void()> func);
    static Engine::Routine queueDelay(float fDelay, std::function<void()> func);
    static Engine::Routine delayPlay(float fDelay, std::function<void()> func);
    static Engine::Routine nextPlay(std::function<void()> func);
    Engine::Routine nextBattleAction();
    Engine::Routine nextPlayerOP();

    std::deque<Engine::Routine> m_queueMain;
    std::optional<Engine::Coroutine> m_curMainCoroutine;
    std::deque<Engine::Routine> m_queuePlayerOP;
    std::vector<Engine::Coroutine> m_listOPPlaying;
    std::optional<Engine::Routine> m_finalAction;
    bool m_isPlayerRound = false;
    float m_fPlayerOP = 0;
    // The sequencing routines themselves, so that ClearAll can stop them too.
    std::optional<Engine::Coroutine> m_mainSequencer;
    std::vector<Engine::Coroutine> m_playerSequencers;
};

}  // namespace Core
