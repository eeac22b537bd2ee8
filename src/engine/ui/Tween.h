#pragma once
// Tweens: a small frame-driven tween engine (alpha fades, position shakes).
//
//   auto t = Engine::Tweens::DOFade(image, 0.0f, 0.5f);   // starts at once
//   t->OnComplete([] { ... });
//
// Tweens advance in the Update stage by the scaled frame time (or the unscaled one after
// SetUpdate(true)). A tween whose target is destroyed is killed without completing. Kill(true)
// jumps to the end and runs the completion callback. Handles stay valid after the tween ends.
// Main thread only; Runtime::ResetForTests() drops every tween.
#include <functional>
#include <memory>

#include "engine/Math.h"

namespace Engine {

class Graphic;
class Transform;

class Tween : public std::enable_shared_from_this<Tween> {
public:
    virtual ~Tween() = default;

    Tween* OnComplete(std::function<void()> callback);
    Tween* SetUpdate(bool ignoreTimeScale);
    Tween* SetDelay(float seconds);
    void Kill(bool complete = false);
    bool IsActive() const { return m_active; }
    bool IsComplete() const { return m_complete; }
    float duration() const { return m_duration; }
    float elapsed() const { return m_elapsed; }

    // Advances by dt; false once the tween is over.
    bool Advance(float scaledDt, float unscaledDt);

protected:
    explicit Tween(float duration) : m_duration(duration < 0 ? 0 : duration) {}
    virtual bool TargetAlive() const = 0;
    virtual void Apply(float t) = 0;  // t in 0..1

private:
    void Finish();
    float m_duration;
    float m_elapsed = 0;
    float m_delay = 0;
    bool m_ignoreTimeScale = false;
    bool m_active = true;
    bool m_complete = false;
    std::function<void()> m_onComplete;
};

class Tweens {
public:
    // Fades the graphic's alpha from its current value to endValue (linear).
    static std::shared_ptr<Tween> DOFade(Graphic* graphic, float endValue, float duration);
    // Shakes the transform's position around where it stands and puts it back at the end.
    // vibrato: direction changes per second; randomness: degrees (0..180) of deviation from
    // reversing the previous direction; fadeOut: amplitude falls to zero over the duration.
    static std::shared_ptr<Tween> DOShakePosition(Transform* transform, float duration, Vector3 strength,
                                                  int vibrato = 10, float randomness = 90,
                                                  bool snapping = false, bool fadeOut = true);
    static std::shared_ptr<Tween> DOShakePosition(Transform* transform, float duration, float strength = 1,
                                                  int vibrato = 10, float randomness = 90,
                                                  bool snapping = false, bool fadeOut = true);
    static void Add(std::shared_ptr<Tween> tween);
    static int ActiveCount();
    static int KillAll(bool complete = false);
    // Advances every tween (the Update-stage hook calls this).
    static void Update(float scaledDt, float unscaledDt);
};

}  // namespace Engine
