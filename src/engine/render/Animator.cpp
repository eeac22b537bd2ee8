/*
 * Runs one state at a time from a list read from the document. Play and OnEnable pick a state by
 * name hash and Enter makes it current; PresenterStep then advances m_time and has ApplyCurves
 * write the pose. Entering a state writes nothing to the targets, so its first pose appears with
 * the next step. m_current is an index into the public `states` list, which is why it is checked
 * against the list's size before use.
 */
#include "engine/render/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SceneReader.h"
#include "engine/Transform.h"

namespace Engine {
namespace {

// The state's wrap mode and curves; what cannot be used is dropped with a warning.
void ReadClip(const Json& entry, AnimatorState& state, SceneReader& reader) {
    if (auto it = entry.find("wrapMode"); it != entry.end()) {
        WrapMode mode = WrapMode::Clamp;
        if (it->is_string() && ParseWrapMode(it->get<std::string>(), mode)) {
            state.wrapMode = mode;
            // Overwrites a "loop" read earlier, so "wrapMode" wins when a state has both. Clamp
            // has to clear the flag, because Wrap() turns Clamp with `loop` set into Loop.
            state.loop = mode == WrapMode::Loop;
        } else {
            reader.Warn("animator state '" + state.name + "': unknown wrapMode " + it->dump() +
                        " (Clamp, Loop or PingPong)");
        }
    }
    auto curves = entry.find("curves");
    if (curves == entry.end()) return;
    if (!curves->is_array()) {
        reader.Warn("animator state '" + state.name + "': 'curves' must be a list");
        return;
    }
    // The warning counts by position in the document; once a curve is dropped, later ones have a
    // lower index in state.curves.
    for (std::size_t i = 0; i < curves->size(); ++i) {
        AnimationCurve curve;
        std::string error;
        if (AnimationCurve::Read((*curves)[i], curve, error)) {
            state.curves.push_back(std::move(curve));
        } else {
            reader.Warn("animator state '" + state.name + "', curve " + std::to_string(i) + ": " + error);
        }
    }
}

}  // namespace

int Animator::StringToHash(std::string_view name) {
    std::uint32_t hash = 2166136261u;
    // Read as unsigned char so bytes above 127 of a UTF-8 name are not sign-extended, which would
    // change the hash. The multiplication wraps at 32 bits by design.
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 16777619u;
    }
    return static_cast<int>(hash);
}

bool AnimatorStateInfo::IsName(std::string_view stateName) const {
    // The info of an animator without a state has an empty name and matches nothing.
    return !name.empty() && Animator::StringToHash(stateName) == shortNameHash;
}

const AnimatorState* Animator::FindState(int hash) const {
    // The first match wins, so a later state with the same name cannot be reached. The pointer is
    // good only until `states` changes.
    for (const auto& state : states)
        if (StringToHash(state.name) == hash) return &state;
    return nullptr;
}

void Animator::Enter(const AnimatorState& state, float normalizedTime) {
    // The index comes from the element's address, so `state` must be an element of `states`, never
    // a copy.
    m_current = static_cast<int>(&state - states.data());
    // Playing from 0.5 in a state of 1.2 seconds starts at 0.6 seconds.
    m_time = normalizedTime * state.length;
    m_playing = true;
    m_played.push_back(state.name);
    // Cleared on each entry, so a curve that still has no target is reported again when its state
    // is next played.
    m_curveWarned.assign(state.curves.size(), false);
}

void Animator::ApplyCurves(const AnimatorState& state) {
    if (state.curves.empty()) return;
    const float time = AnimationCurve::WrapTime(m_time, state.length, state.Wrap());
    // `curves` is public and may change size after Enter; without this the index below could run
    // past the flags.
    if (m_curveWarned.size() != state.curves.size()) m_curveWarned.assign(state.curves.size(), false);
    // Targets are looked up every step (inactive ones too), so objects made later are found.
    for (std::size_t i = 0; i < state.curves.size(); ++i) {
        const AnimationCurve& curve = state.curves[i];
        Transform* target = curve.path.empty() ? transform() : transform()->Find(curve.path);
        const bool applied =
            target && ApplyAnimatedProperty(*target->gameObject(), curve.property, curve.Evaluate(time));
        // The flag only silences the log. The curve is still tried at every step and starts
        // working once its target exists.
        if (applied || m_curveWarned[i]) continue;
        m_curveWarned[i] = true;
        Debug::LogWarning(
            "Animator on '" + name() + "', state '" + state.name + "': " +
            (target ? "'" + (curve.path.empty() ? name() : curve.path) + "' has nothing the curve can animate"
                    : "no object at '" + curve.path + "'"));
    }
}

void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
    // Looked up here as well so that the warning can show the name, which the overload taking a
    // hash does not know.
    const AnimatorState* state = FindState(StringToHash(stateName));
    if (!state) {
        Debug::LogWarning("Animator on '" + name() + "': no state named '" + std::string(stateName) + "'");
        return;
    }
    Play(StringToHash(state->name), layer, normalizedTime);
}

void Animator::Play(int stateNameHash, int /*layer*/, float normalizedTime) {
    const AnimatorState* state = FindState(stateNameHash);
    if (!state) {
        Debug::LogWarning("Animator on '" + name() + "': no state with hash " +
                          std::to_string(stateNameHash));
        return;
    }
    Enter(*state, normalizedTime);
}

void Animator::StopPlayback() {
    // Index and time are kept, so the state can still be queried; only the stepping ends.
    m_playing = false;
}

bool Animator::HasState(int /*layer*/, int stateNameHash) const {
    return FindState(stateNameHash) != nullptr;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int /*layer*/) const {
    AnimatorStateInfo info;
    if (m_current < 0 || m_current >= static_cast<int>(states.size())) return info;
    const AnimatorState& state = states[static_cast<std::size_t>(m_current)];
    info.name = state.name;
    info.shortNameHash = StringToHash(state.name);
    info.length = state.length;
    info.loop = state.loop;
    // A clamped state runs on: 3 seconds into a length of 1.2 reads 2.5. PingPong reads from 0 up
    // to 2, because its time wraps after two lengths. Length 0 reads 0.
    info.normalizedTime = state.length > 0 ? m_time / state.length : 0;
    return info;
}

void Animator::Awake() {
    PresenterSystem::Ensure();
}

void Animator::OnEnable() {
    if (defaultState.empty()) return;
    // An unknown default state is passed over without a warning, and whatever was current stays.
    if (const AnimatorState* state = FindState(StringToHash(defaultState))) Enter(*state, 0);
}

void Animator::PresenterStep(float dt, float /*unscaledDt*/) {
    if (!m_playing || m_current < 0 || m_current >= static_cast<int>(states.size())) return;
    const AnimatorState& state = states[static_cast<std::size_t>(m_current)];
    // With dt 0.02, speed 2 and a state speed of 0.5, the time moves on by 0.02.
    m_time += dt * speed * state.speed;
    if (state.length > 0) {
        if (state.Wrap() == WrapMode::Loop) m_time = std::fmod(m_time, state.length);
        // Wrapped at two lengths, not one, or the way back would be lost; WrapTime folds it later.
        if (state.Wrap() == WrapMode::PingPong) m_time = std::fmod(m_time, 2 * state.length);
    }
    ApplyCurves(state);
}

void Animator::Deserialize(const Json& fields, SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    reader.Read(fields, "defaultState", defaultState);
    reader.Read(fields, "speed", speed);
    if (!fields.is_object()) return;
    auto it = fields.find("states");
    if (it == fields.end()) return;
    if (!it->is_array()) {
        reader.Warn("field 'states' has the wrong type");
        return;
    }
    // Cleared only once the field is known to be a list, so a missing or mistyped one keeps the
    // present states.
    states.clear();
    for (const auto& entry : *it) {
        AnimatorState state;
        if (!entry.is_object() || !JsonValue::From(entry.value("name", Json()), state.name) ||
            state.name.empty()) {
            reader.Warn("an animator state needs a name");
            continue;
        }
        const bool hasLength = reader.Read(entry, "length", state.length);
        reader.Read(entry, "loop", state.loop);
        reader.Read(entry, "speed", state.speed);
        ReadClip(entry, state, reader);
        if (!hasLength && !state.curves.empty()) {
            // Starts from 0 so the default length of 1 cannot win: curves ending at 0.3 and 0.5
            // give 0.5.
            state.length = 0;
            for (const auto& curve : state.curves)
                state.length = std::max(state.length, curve.EndTime());
        }
        // Zero is allowed; WrapTime then samples the curves at time 0.
        if (!std::isfinite(state.length) || state.length < 0) {
            reader.Warn("animator state '" + state.name + "' has a negative or non-finite length; 1 is used");
            state.length = 1;
        }
        states.push_back(std::move(state));
    }
}

}  // namespace Engine
