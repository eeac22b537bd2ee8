/*
 * Models emission with two timers: m_time runs through the emission cycle and m_aliveFor is the
 * life left to the last particle. Each emitting step refills m_aliveFor to startLifetime; once
 * emission ends it counts down, and reaching zero ends playing. Play, Stop and Clear apply their
 * Self versions to one system or to the subtree.
 */
#include "engine/render/ParticleSystem.h"

#include <cmath>

#include "engine/GameObject.h"
#include "engine/SceneReader.h"

namespace Engine {

template <class Fn>
void ParticleSystem::ForSubtree(bool withChildren, Fn&& fn) {
    // A system with no object has no subtree to search, so it handles only itself.
    if (!withChildren || !gameObject()) {
        fn(*this);
        return;
    }
    for (ParticleSystem* system : gameObject()->GetComponentsInChildren<ParticleSystem>(true))
        fn(*system);
}

void ParticleSystem::Play(bool withChildren) {
    ForSubtree(withChildren, [](ParticleSystem& s) { s.PlaySelf(); });
}
void ParticleSystem::Stop(bool withChildren) {
    ForSubtree(withChildren, [](ParticleSystem& s) { s.StopSelf(); });
}
void ParticleSystem::Clear(bool withChildren) {
    ForSubtree(withChildren, [](ParticleSystem& s) { s.ClearSelf(); });
}

void ParticleSystem::PlaySelf() {
    // Still true while the last particles die out after emission ends, so Play does not restart
    // the cycle then.
    if (m_playing) return;
    m_playing = true;
    m_emitting = true;
    m_time = 0;
    m_aliveFor = startLifetime;
}

void ParticleSystem::StopSelf() {
    // Refilled only when emission was running, so a second Stop does not prolong the particles'
    // remaining life.
    if (m_emitting) m_aliveFor = startLifetime;
    m_playing = false;
    m_emitting = false;
}

void ParticleSystem::ClearSelf() {
    m_aliveFor = 0;
}

void ParticleSystem::Awake() {
    PresenterSystem::Ensure();
}

void ParticleSystem::OnEnable() {
    if (playOnAwake) PlaySelf();
}

void ParticleSystem::OnDisable() {
    m_playing = false;
    m_emitting = false;
    m_aliveFor = 0;
    m_time = 0;
}

void ParticleSystem::PresenterStep(float dt, float unscaledDt) {
    const float step = (useUnscaledTime ? unscaledDt : dt) * simulationSpeed;
    if (step <= 0) return;
    float idle = step;  // time spent without emitting this step
    if (m_emitting) {
        m_time += step;
        // A loop with zero duration is not wrapped, as fmod by zero gives NaN; it ends like a
        // single run.
        if (m_time < duration || (loop && duration > 0)) {
            if (loop && duration > 0) m_time = std::fmod(m_time, duration);
            m_aliveFor = startLifetime;
            return;
        }
        // With duration 5, a step of 0.5 from 4.8 reaches 5.3, so 0.3 seconds already count
        // against the last particle's life.
        idle = m_time - duration;  // emission ended inside this step
        m_time = duration;
        m_emitting = false;
        m_aliveFor = startLifetime;
    }
    // Also runs after Stop, when m_playing is already false, so the remaining particles still age.
    m_aliveFor -= idle;
    if (m_aliveFor <= 0) {
        m_aliveFor = 0;
        m_playing = false;
    }
}

void ParticleSystem::Deserialize(const Json& fields, SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    reader.Read(fields, "duration", duration);
    reader.Read(fields, "loop", loop);
    reader.Read(fields, "playOnAwake", playOnAwake);
    reader.Read(fields, "startLifetime", startLifetime);
    reader.Read(fields, "simulationSpeed", simulationSpeed);
    reader.Read(fields, "useUnscaledTime", useUnscaledTime);
}

}  // namespace Engine
