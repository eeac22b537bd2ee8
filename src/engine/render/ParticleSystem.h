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
#include <cstdint>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/render/PresenterSystem.h"

namespace Engine {

// One particle, in the system's local space.
struct Particle {
    Vector2 position;
    Vector2 velocity;
    float age = 0;
    float lifetime = 1;
};

class ParticleSystem final : public Behaviour, public IPresenterStep {
public:
    enum class ShapeType { Point = 0, Circle = 1, Cone = 2, Box = 3 };
    float duration = 5;
    bool loop = true;
    bool playOnAwake = true;
    float startLifetime = 5;
    float simulationSpeed = 1;
    bool useUnscaledTime = false;
    // What is emitted and drawn (the renderer on the same object draws the particles): a
    // particle leaves the shape at startSpeed (units per second) and lives startLifetime
    // seconds; size and colour go linearly from start to start × "over lifetime" end values.
    // The random sequence restarts from randomSeed at each Play, so a seed and a time give
    // the same particles every run.
    float rateOverTime = 10;  // particles per second while emitting
    int maxParticles = 1000;
    float startSpeed = 5;
    float startSize = 1;
    Color startColor = Color::white();
    ShapeType shape = ShapeType::Cone;  // Cone: upwards (+y) within ±shapeAngle; Circle: outwards
    float shapeRadius = 1;
    float shapeAngle = 25;  // degrees
    Vector2 shapeBox{1, 1};
    float sizeOverLifetimeEnd = 1;
    Color colorOverLifetimeEnd = Color::white();
    std::uint32_t randomSeed = 0;

    const std::vector<Particle>& particles() const { return m_particles; }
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

    void Simulate(float step, bool emitting);
    float Random();

    std::vector<Particle> m_particles;
    float m_emitCarry = 0;
    std::uint32_t m_random = 0;
    bool m_playing = false;
    bool m_emitting = false;
    float m_time = 0;
    float m_aliveFor = 0;
};

}  // namespace Engine
