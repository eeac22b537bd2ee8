/*
 * Animates alpha and position by stepping a shared list of tweens. The Tweens functions create a
 * tween and Add puts it in the list; Update then passes both time steps to Advance, which uses up
 * the delay, turns elapsed time into a fraction and hands it to the subclass's Apply. Tweens that
 * are over are erased after each pass, but ownership is shared, so a caller's handle outlives the
 * removal. Completion callbacks run in the middle of a pass and may change the list.
 */
#include "engine/ui/Tween.h"

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "engine/Object.h"
#include "engine/ServiceState.h"
#include "engine/Transform.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UISystem.h"

namespace Engine {
namespace {

struct TweenState {
    std::vector<std::shared_ptr<Tween>> tweens;
    // Each shake takes the next number, so shakes follow different paths, yet the same calls from
    // a fresh state repeat them.
    std::uint32_t nextSeed = 1;
};
ServiceState<TweenState> s_state;

// Reads the starting alpha at construction, so a later change to it during a delay is overwritten.
// From 1 to 0, t = 0.25 gives 0.75.
class FadeTween final : public Tween {
public:
    FadeTween(Graphic* graphic, float endValue, float duration)
        : Tween(duration), m_target(graphic), m_from(graphic->color.a), m_to(endValue) {}

protected:
    bool TargetAlive() const override { return static_cast<bool>(m_target); }
    void Apply(float t) override {
        if (Graphic* g = m_target.Get()) g->SetAlpha(m_from + (m_to - m_from) * t);
    }

private:
    Ref<Graphic> m_target;
    float m_from, m_to;
};

// Precomputes a path of offsets and walks it in straight lines as t grows. The origin is fixed at
// construction, so each Apply overrides other changes to the target's position.
class ShakeTween final : public Tween {
public:
    ShakeTween(Transform* transform, float duration, Vector3 strength, int vibrato, float randomness,
               bool snapping, bool fadeOut, std::uint32_t seed)
        : Tween(duration), m_target(transform), m_origin(transform->position()), m_snapping(snapping) {
        std::minstd_rand random(seed);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        // A vibrato of 10 over 0.5 seconds gives 5 segments; the minimum of 2 leaves one displaced
        // point between the two zero ends.
        const int segments =
            std::max(2, static_cast<int>(std::lround(static_cast<float>(vibrato) * duration)));
        randomness = std::clamp(randomness, 0.0f, 180.0f);
        float angle = unit(random) * 180.0f;
        m_points.push_back({});
        for (int i = 1; i < segments; ++i) {
            // With 5 segments the factors are 0.8, 0.6, 0.4 and 0.2.
            const float decay =
                fadeOut ? static_cast<float>(segments - i) / static_cast<float>(segments) : 1.0f;
            // Half a turn reverses the direction and the random part bends it either way; with
            // randomness 0, x and y swing along a single line.
            angle += 180.0f + unit(random) * randomness;
            const float radians = angle * std::numbers::pi_v<float> / 180.0f;
            m_points.push_back({std::cos(radians) * strength.x * decay,
                                std::sin(radians) * strength.y * decay, unit(random) * strength.z * decay});
        }
        m_points.push_back({});  // ends where it started
    }

protected:
    bool TargetAlive() const override { return static_cast<bool>(m_target); }
    void Apply(float t) override {
        Transform* target = m_target.Get();
        if (!target) return;
        const float scaled = t * static_cast<float>(m_points.size() - 1);
        // At t = 1 the scaled value is the last index, so the cap keeps i + 1 in range: 6 points
        // give i = 4 and local = 1.
        const std::size_t i = std::min(static_cast<std::size_t>(scaled), m_points.size() - 2);
        const float local = scaled - static_cast<float>(i);
        const Vector3 a = m_points[i], b = m_points[i + 1];
        Vector3 offset = a + (b - a) * local;
        if (m_snapping) offset = {std::round(offset.x), std::round(offset.y), std::round(offset.z)};
        target->SetPosition(t >= 1 ? m_origin : m_origin + offset);
    }

private:
    Ref<Transform> m_target;
    Vector3 m_origin;
    bool m_snapping;
    std::vector<Vector3> m_points;
};

}  // namespace

Tween* Tween::OnComplete(std::function<void()> callback) {
    m_onComplete = std::move(callback);
    return this;
}

Tween* Tween::SetUpdate(bool ignoreTimeScale) {
    m_ignoreTimeScale = ignoreTimeScale;
    return this;
}

Tween* Tween::SetDelay(float seconds) {
    m_delay = seconds > 0 ? seconds : 0;
    return this;
}

void Tween::Kill(bool complete) {
    if (!m_active) return;
    // With a destroyed target the callback is not run, even when complete is true.
    if (complete && TargetAlive()) {
        Apply(1);
        Finish();
        return;
    }
    m_active = false;
}

void Tween::Finish() {
    // Set before the callback, so a Kill from inside it returns at once.
    m_active = false;
    m_complete = true;
    if (m_onComplete) {
        // Moved out first, so a callback that calls OnComplete on this tween does not destroy the
        // function being run.
        auto callback = std::move(m_onComplete);
        callback();
    }
}

bool Tween::Advance(float scaledDt, float unscaledDt) {
    if (!m_active) return false;
    if (!TargetAlive()) {
        m_active = false;
        return false;
    }
    float dt = m_ignoreTimeScale ? unscaledDt : scaledDt;
    if (m_delay > 0) {
        // Time left over from the delay goes to the animation in the same step: a delay of 0.1 and
        // a dt of 0.25 leave 0.15.
        const float used = std::min(m_delay, dt);
        m_delay -= used;
        dt -= used;
        if (m_delay > 0) return true;
    }
    m_elapsed += dt;
    // A zero duration goes straight to 1 and avoids dividing by zero.
    const float t = m_duration <= 0 ? 1.0f : std::min(1.0f, m_elapsed / m_duration);
    Apply(t);
    if (t >= 1) Finish();
    return m_active;
}

std::shared_ptr<Tween> Tweens::DOFade(Graphic* graphic, float endValue, float duration) {
    if (!graphic) return nullptr;
    auto tween = std::make_shared<FadeTween>(graphic, endValue, duration);
    Add(tween);
    return tween;
}

std::shared_ptr<Tween> Tweens::DOShakePosition(Transform* transform, float duration, Vector3 strength,
                                               int vibrato, float randomness, bool snapping, bool fadeOut) {
    if (!transform) return nullptr;
    auto tween = std::make_shared<ShakeTween>(transform, duration, strength, vibrato, randomness, snapping,
                                              fadeOut, s_state.Get().nextSeed++);
    Add(tween);
    return tween;
}

std::shared_ptr<Tween> Tweens::DOShakePosition(Transform* transform, float duration, float strength,
                                               int vibrato, float randomness, bool snapping, bool fadeOut) {
    return DOShakePosition(transform, duration, Vector3{strength, strength, strength}, vibrato, randomness,
                           snapping, fadeOut);
}

void Tweens::Add(std::shared_ptr<Tween> tween) {
    UISystem::Ensure();
    if (tween) s_state.Get().tweens.push_back(std::move(tween));
}

int Tweens::ActiveCount() {
    int count = 0;
    for (const auto& t : s_state.Get().tweens)
        count += t->IsActive() ? 1 : 0;
    return count;
}

int Tweens::KillAll(bool complete) {
    // Copied because a callback run by Kill may add tweens, which could invalidate iterators into
    // the live list. Tweens added that way are not in the copy and stay active.
    const auto snapshot = s_state.Get().tweens;
    int count = 0;
    for (const auto& t : snapshot) {
        if (!t->IsActive()) continue;
        t->Kill(complete);
        ++count;
    }
    std::erase_if(s_state.Get().tweens, [](const auto& t) { return !t->IsActive(); });
    return count;
}

void Tweens::Update(float scaledDt, float unscaledDt) {
    // Tweens started by a completion callback begin advancing in the next frame.
    const auto snapshot = s_state.Get().tweens;
    // The copy also keeps each tween alive if a callback calls KillAll, which erases from the live
    // list; Advance then returns early for the killed ones.
    for (const auto& t : snapshot)
        t->Advance(scaledDt, unscaledDt);
    // Filters the live list instead of storing the copy back, which would lose tweens added by
    // callbacks.
    std::erase_if(s_state.Get().tweens, [](const auto& t) { return !t->IsActive(); });
}

}  // namespace Engine
