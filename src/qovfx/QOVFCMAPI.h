#pragma once
// QOVFCMAPI: the framework's anti-addiction service (one instance).
//
//   auto& fcm = Qovfx::QOVFCMAPI::Instance();
//   fcm.EventOnFCMStateChange.Add([](const FCMState& s) { ... });
//   fcm.Init(settings);      // the first state arrives after the sandbox latency
//   fcm.StartGame();         // play time counts (game seconds) until EndGame
//
// The sandbox lists states by the play time after which they hold; when play time reaches the
// next one, every handler runs with it. CheckState answers the current state at once. Main
// thread; the per-frame count runs in the engine's Update stage once Init was called.
#include <cstdint>
#include <functional>
#include <vector>

#include "qovfx/QovfxTypes.h"

namespace Qovfx {

class QOVFCMAPI {
public:
    using Handler = std::function<void(const FCMState&)>;

    // Handlers of state changes, in the order added.
    class StateChangeEvent {
    public:
        int Add(Handler handler);
        void Remove(int id);
        void Raise(const FCMState& state) const;

    private:
        std::vector<std::pair<int, Handler>> m_handlers;
        int m_nextId = 1;
    };

    static QOVFCMAPI& Instance();

    StateChangeEvent EventOnFCMStateChange;
    void Init(const FCMSettings& settings);
    bool IsInitialised() const { return m_initialised; }
    FCMState CheckState() const;
    void StartGame();
    void EndGame();
    void SetDebugOnlineTotalOffset(int offsetSeconds);

private:
    void Tick(float seconds);
    std::size_t StepIndex() const;

    bool m_initialised = false;
    bool m_playing = false;
    double m_playedSeconds = 0;
    int m_debugOffset = 0;
    std::size_t m_lastStep = 0;
    int m_hook = 0;
};

}  // namespace Qovfx
