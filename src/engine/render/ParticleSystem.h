#pragma once
// ParticleSystem: an emitter's timing, headless. Emission runs for `duration` seconds, again
// and again when `loop`; the last particle emitted lives `startLifetime` more seconds.
//
//   Play:  starts (or keeps) playing and emitting from time 0 when it was not playing.
//   Stop:  stops emitting; particles already out live on (isPlaying false, isStopped once
//          the last one has died).
//   Clear: removes the particles that are out.
// Each takes withChildren (default true): the same call on every particle system in the
// object's subtree, inactive objects included. A system that is not looping stops by itself
// once its duration is over and its last particle has died. With playOnAwake it plays each
// time its object becomes active; deactivating the object stops and clears it. Time advances
// in the presenter step (PresenterSystem), scaled by simulationSpeed, in scaled time unless
// useUnscaledTime. Documents: {"duration", "loop", "playOnAwake", "startLifetime",
// "simulationSpeed", "useUnscaledTime"}. Main thread only.
#include "engine/Behaviour.h"
#include "engine/render/PresenterSystem.h"

namespace Engine {

class ParticleSystem final : public Behaviour, public IPresenterStep {
public:
    float duration = 5;
    bool loop = true;
    bool playOnAwake = true;
    float startLifetime = 5;
    float simulationSpeed = 1;
    bool useUnscaledTime = false;

    void Play(bool withChildren = true);
    void Stop(bool withChildren = true);
    void Clear(bool withChildren = true);

    bool isPlaying() const { return m_playing; }
    bool isEmitting() const { return m_emitting; }
    bool isStopped() const { return !m_playing && m_aliveFor <= 0; }
    // Particles are out (emitting, or the last ones still alive).
    bool IsAlive() const { return m_emitting || m_aliveFor > 0; }
    // Seconds into the current emission cycle.
    float time() const { return m_time; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void PresenterStep(float dt, float unscaledDt) override;
    void Deserialize(const Json& fields, SceneReader& reader) override;

private:
    template <class Fn>
    void ForSubtree(bool withChildren, Fn&& fn);
    void PlaySelf();
    void StopSelf();
    void ClearSelf();

    bool m_playing = false;
    bool m_emitting = false;
    float m_time = 0;
    float m_aliveFor = 0;
};

}  // namespace Engine
