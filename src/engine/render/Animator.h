#pragma once
// Animator: plays named states of an animation controller, headless (state and time only).
//
// The controller is the list of states in the document: {"states": [{"name": "Idle",
// "length": 1.0, "loop": true, "speed": 1}], "defaultState": "Idle", "speed": 1}. A state is
// played by name or by its name hash (StringToHash: 32-bit FNV-1a of the UTF-8 name, as a
// signed int). Play starts the state at the given normalised time (0 when left out);
// playing an unknown state logs a warning and changes nothing. Each time the object becomes
// active the animator returns to its default state at time 0. Time advances in the
// presenter step (PresenterSystem) by the scaled frame time × speed × the state's speed;
// normalizedTime is the state's time / length and keeps growing past 1 for a state that does
// not loop (as the engine reports it), while a looping state wraps. StopPlayback holds the
// current state where it is until the next Play. Main thread only.
//
// A state may carry property curves (AnimationCurve.h) and a wrap mode: {"name": "Pulse",
// "length": 1.2, "wrapMode": "PingPong", "curves": [{"path": "Icon", "property":
// "localScale", "keys": [[0, 1], [1.2, 1.15]]}]}. "wrapMode" is "Clamp" (the default; the
// same as "loop": false), "Loop" ("loop": true) or "PingPong"; a state with curves and no
// "length" lasts until its last key. Every presenter step, after the time advanced, the
// playing state's curves are evaluated at its wrapped time and written to their targets, so
// the frame drawn after it shows the pose (and a LateUpdate can still override it). A curve
// whose target is missing or lacks the property is skipped with one warning per entry into the
// state. An "active" curve on the animator's own object stops the animator with the object.
// Bad curves in a document are dropped with a warning naming the state; the state stays.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/render/AnimationCurve.h"
#include "engine/render/PresenterSystem.h"

namespace Engine {

struct AnimatorStateInfo {
    int shortNameHash = 0;
    std::string name;  // empty when the animator has no state
    float normalizedTime = 0;
    float length = 0;
    bool loop = false;
    bool IsName(std::string_view stateName) const;
};

struct AnimatorState {
    std::string name;
    float length = 1;
    bool loop = false;
    float speed = 1;
    WrapMode wrapMode = WrapMode::Clamp;  // Loop also when `loop` is set
    std::vector<AnimationCurve> curves;

    WrapMode Wrap() const { return loop && wrapMode == WrapMode::Clamp ? WrapMode::Loop : wrapMode; }
};

class Animator final : public Behaviour, public IPresenterStep {
public:
    static int StringToHash(std::string_view name);

    std::vector<AnimatorState> states;
    std::string defaultState;
    float speed = 1;

    void Play(std::string_view stateName, int layer = -1, float normalizedTime = 0);
    void Play(int stateNameHash, int layer = -1, float normalizedTime = 0);
    void StopPlayback();
    bool HasState(int layer, int stateNameHash) const;
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    // States entered so far, oldest first (a diagnostic trail; tests read it).
    const std::vector<std::string>& playedStates() const { return m_played; }

    void Awake() override;
    void OnEnable() override;
    void PresenterStep(float dt, float unscaledDt) override;
    void Deserialize(const Json& fields, SceneReader& reader) override;

private:
    const AnimatorState* FindState(int hash) const;
    void Enter(const AnimatorState& state, float normalizedTime);
    void ApplyCurves(const AnimatorState& state);

    int m_current = -1;  // index into states
    float m_time = 0;    // seconds into the current state
    bool m_playing = false;
    std::vector<std::string> m_played;
    std::vector<bool> m_curveWarned;  // per curve of the current state: its problem was logged
};

}  // namespace Engine
