/*
 * Tracks which state is current and how many seconds into it the animator is. Play and OnEnable
 * find a state by its name hash and pass it to Enter, which sets the index, the time and the
 * playing flag; PresenterStep then moves the time on, and GetCurrentAnimatorStateInfo turns it
 * back into a normalised value. The index is checked against the size of states before use, since
 * that list is public and can change.
 */
#include "engine/render/Animator.h"

#include <cmath>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SceneReader.h"

namespace Engine {

int Animator::StringToHash(std::string_view name) {
    std::uint32_t hash = 2166136261u;
    // Reading bytes as unsigned keeps those above 127 from being sign-extended before the XOR. An
    // empty name skips the loop and gives 2166136261, which is -2128831035 as an int.
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 16777619u;
    }
    return static_cast<int>(hash);
}

bool AnimatorStateInfo::IsName(std::string_view stateName) const {
    // With no current state shortNameHash stays 0, a value a real name could hash to, so the empty
    // name is ruled out first.
    return !name.empty() && Animator::StringToHash(stateName) == shortNameHash;
}

const AnimatorState* Animator::FindState(int hash) const {
    for (const auto& state : states)
        if (StringToHash(state.name) == hash) return &state;
    return nullptr;
}

void Animator::Enter(const AnimatorState& state, float normalizedTime) {
    // The state must be an element of states, or this subtraction means nothing. Keeping an index
    // instead of a pointer survives a reallocation of the vector.
    m_current = static_cast<int>(&state - states.data());
    // Converts to seconds: starting a 2 second state at 0.25 sets m_time to 0.5.
    m_time = normalizedTime * state.length;
    m_playing = true;
    m_played.push_back(state.name);
}

void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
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
    m_playing = false;
}

bool Animator::HasState(int /*layer*/, int stateNameHash) const {
    return FindState(stateNameHash) != nullptr;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int /*layer*/) const {
    AnimatorStateInfo info;
    // Covers both the initial -1 and a states list that has become shorter than the index.
    if (m_current < 0 || m_current >= static_cast<int>(states.size())) return info;
    const AnimatorState& state = states[static_cast<std::size_t>(m_current)];
    info.name = state.name;
    info.shortNameHash = StringToHash(state.name);
    info.length = state.length;
    info.loop = state.loop;
    info.normalizedTime = state.length > 0 ? m_time / state.length : 0;
    return info;
}

void Animator::Awake() {
    PresenterSystem::Ensure();
}

void Animator::OnEnable() {
    // A default name that matches no state is passed over without a warning, and the current state
    // stays as it was.
    if (defaultState.empty()) return;
    if (const AnimatorState* state = FindState(StringToHash(defaultState))) Enter(*state, 0);
}

void Animator::PresenterStep(float dt, float /*unscaledDt*/) {
    if (!m_playing || m_current < 0 || m_current >= static_cast<int>(states.size())) return;
    const AnimatorState& state = states[static_cast<std::size_t>(m_current)];
    m_time += dt * speed * state.speed;
    // A 1 second loop at 0.9 that advances by 0.3 lands on 0.2. The length check matters because
    // fmod by zero gives NaN.
    if (state.loop && state.length > 0) m_time = std::fmod(m_time, state.length);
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
    // Reached only for a real array, so a missing or mistyped field keeps the states already
    // there.
    states.clear();
    for (const auto& entry : *it) {
        AnimatorState state;
        if (!entry.is_object() || !JsonValue::From(entry.value("name", Json()), state.name) ||
            state.name.empty()) {
            reader.Warn("an animator state needs a name");
            continue;
        }
        reader.Read(entry, "length", state.length);
        reader.Read(entry, "loop", state.loop);
        reader.Read(entry, "speed", state.speed);
        states.push_back(std::move(state));
    }
}

}  // namespace Engine
