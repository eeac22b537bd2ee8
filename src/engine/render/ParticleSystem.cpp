/*
 * Runs an emitter on two tracks: the particle list, which Simulate moves, ages and refills, and a
 * small state of playing, emitting and remaining life that answers the status queries.
 * PresenterStep drives both, first the particles and then the clock. While emission runs, the
 * remaining life is held at startLifetime; once it ends, the value counts down to zero. Play, Stop
 * and Clear apply their Self versions to one system or to a subtree.
 */
#include "engine/render/ParticleSystem.h"

#include <cmath>

#include "engine/GameObject.h"
#include "engine/SceneReader.h"

namespace Engine {

template <class Fn>
void ParticleSystem::ForSubtree(bool withChildren, Fn&& fn) {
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
    // A call while already playing changes nothing, so it restarts neither the clock nor the
    // random sequence.
    if (m_playing) return;
    m_random = randomSeed;
    m_emitCarry = 0;
    m_playing = true;
    m_emitting = true;
    m_time = 0;
    m_aliveFor = startLifetime;
}

void ParticleSystem::StopSelf() {
    // The countdown starts only when emission really ends here; a second Stop must not give the
    // last particles a fresh lifetime.
    if (m_emitting) m_aliveFor = startLifetime;
    m_playing = false;
    m_emitting = false;
}

void ParticleSystem::ClearSelf() {
    // Emission is left as it is: a system still emitting goes on, and its next step sets the
    // remaining life again.
    m_aliveFor = 0;
    m_particles.clear();
}

// A 32-bit linear congruential step: the same numbers on every platform.
float ParticleSystem::Random() {
    m_random = m_random * 1664525u + 1013904223u;
    // The shift leaves 24 bits, which a float holds exactly, so the result lies in [0, 1) and
    // never rounds up to 1.
    return static_cast<float>(m_random >> 8) / 16777216.0f;
}

void ParticleSystem::Simulate(float step, bool emitting) {
    for (Particle& p : m_particles) {
        p.age += step;
        p.position = p.position + p.velocity * step;
    }
    // Dead particles go before new ones are emitted, which frees their places under maxParticles.
    std::erase_if(m_particles, [](const Particle& p) { return p.age >= p.lifetime; });
    // Written as a negation so that NaN is rejected too; an infinite rate would keep the loop
    // below from ending.
    if (!emitting || !(rateOverTime > 0) || !std::isfinite(rateOverTime)) return;
    // The carry keeps the fraction of a particle left between steps, so the rate holds at any step
    // length.
    m_emitCarry += rateOverTime * step;
    const float lifetime = startLifetime > 0 && std::isfinite(startLifetime) ? startLifetime : 0;
    while (m_emitCarry >= 1) {
        m_emitCarry -= 1;
        // The carry is already reduced, so particles over the limit are dropped and do not burst
        // out later when places become free.
        if (static_cast<int>(m_particles.size()) >= maxParticles || lifetime <= 0) continue;
        Particle p;
        p.lifetime = lifetime;
        const float pi = 3.14159265f;
        Vector2 direction{0, 1};
        switch (shape) {
            case ShapeType::Point: {
                const float a = Random() * 2 * pi;
                direction = {std::cos(a), std::sin(a)};
                break;
            }
            case ShapeType::Circle: {
                // The square root spreads points evenly over the area: a quarter of the draws fall
                // within half the radius, which is a quarter of the disc.
                const float a = Random() * 2 * pi, r = std::sqrt(Random()) * shapeRadius;
                direction = {std::cos(a), std::sin(a)};
                p.position = direction * r;
                break;
            }
            case ShapeType::Cone: {
                const float a = (Random() * 2 - 1) * shapeAngle * pi / 180;
                // The angle is measured from +y, hence sine for x and cosine for y; a draw of 0.5
                // points straight up.
                direction = {std::sin(a), std::cos(a)};
                p.position = {(Random() * 2 - 1) * shapeRadius, 0};
                break;
            }
            case ShapeType::Box:
                p.position = {(Random() - 0.5f) * shapeBox.x, (Random() - 0.5f) * shapeBox.y};
                break;
        }
        p.velocity = direction * startSpeed;
        // Particles emitted during this step have already lived part of it.
        const float born = m_emitCarry / rateOverTime;
        p.age = born;
        p.position = p.position + p.velocity * born;
        m_particles.push_back(p);
    }
}

void ParticleSystem::Awake() {
    PresenterSystem::Ensure();
}

void ParticleSystem::OnEnable() {
    // Starts this system only; children are not played from here, whatever their own playOnAwake
    // says.
    if (playOnAwake) PlaySelf();
}

void ParticleSystem::OnDisable() {
    m_playing = false;
    m_emitting = false;
    m_aliveFor = 0;
    m_time = 0;
    m_particles.clear();
}

void ParticleSystem::PresenterStep(float dt, float unscaledDt) {
    const float step = (useUnscaledTime ? unscaledDt : dt) * simulationSpeed;
    // A zero or negative step freezes particles and clock alike.
    if (step <= 0) return;
    Simulate(step, m_emitting);
    float idle = step;  // time spent without emitting this step
    if (m_emitting) {
        m_time += step;
        if (m_time < duration || (loop && duration > 0)) {
            // The remainder carries the overshoot into the next cycle, even when a step spans
            // several: duration 5, time 4.75 and step 0.5 give time 0.25.
            if (loop && duration > 0) m_time = std::fmod(m_time, duration);
            m_aliveFor = startLifetime;
            return;
        }
        // Without loop, the same numbers leave 0.25 seconds idle, so a startLifetime of 5 has 4.75
        // left after this step.
        idle = m_time - duration;  // emission ended inside this step
        m_time = duration;
        m_emitting = false;
        m_aliveFor = startLifetime;
    }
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
    reader.Read(fields, "rateOverTime", rateOverTime);
    reader.Read(fields, "maxParticles", maxParticles);
    reader.Read(fields, "startSpeed", startSpeed);
    reader.Read(fields, "startSize", startSize);
    reader.Read(fields, "startColor", startColor);
    int shapeType = static_cast<int>(shape);
    // A number outside the enum is ignored, and the shape keeps its present value.
    if (reader.Read(fields, "shape", shapeType) && shapeType >= 0 && shapeType <= 3)
        shape = static_cast<ShapeType>(shapeType);
    reader.Read(fields, "shapeRadius", shapeRadius);
    reader.Read(fields, "shapeAngle", shapeAngle);
    reader.Read(fields, "shapeBox", shapeBox);
    reader.Read(fields, "sizeOverLifetimeEnd", sizeOverLifetimeEnd);
    reader.Read(fields, "colorOverLifetimeEnd", colorOverLifetimeEnd);
    int seed = static_cast<int>(randomSeed);
    // The seed is read as a signed int, and a negative one wraps: -1 becomes 4294967295. It takes
    // effect at the next PlaySelf, which copies it into the generator.
    if (reader.Read(fields, "randomSeed", seed)) randomSeed = static_cast<std::uint32_t>(seed);
}

}  // namespace Engine
