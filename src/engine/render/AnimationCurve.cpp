/*
 * Reads curves from JSON and samples them. Read checks the document once and guarantees at least
 * one key, finite numbers and times that never decrease; Evaluate relies on that order for its
 * binary search. WrapTime comes before Evaluate in use: it folds a state's running time into the
 * range from 0 to the state's length, and the result is the time to sample at.
 */
#include "engine/render/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace Engine {

float AnimationCurve::Evaluate(float time) const {
    if (keys.empty()) return 0;
    // These two tests also protect the search below: past them, time lies strictly between the
    // first and last key, so the key found has one before it and is never the end iterator.
    if (time <= keys.front().time) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    // The first key after `time`; the key before it is where the segment starts. With two keys
    // at one time this lands after both, so the later one's value holds from there on.
    const auto next = std::upper_bound(keys.begin(), keys.end(), time,
                                       [](float t, const Keyframe& key) { return t < key.time; });
    const Keyframe& b = *next;
    const Keyframe& a = *(next - 1);
    if (interpolation == Interpolation::Constant) return a.value;
    const float span = b.time - a.time;
    // Linear blend by the share of the segment passed. With keys (0, 1) and (1.2, 1.15), time 0.6
    // is halfway and gives 1.075.
    return span > 0 ? a.value + (b.value - a.value) * ((time - a.time) / span) : b.value;
}

float AnimationCurve::WrapTime(float time, float length, WrapMode mode) {
    // Written as negated comparisons so that NaN also ends here and gives 0, as does a state of
    // length 0, which would otherwise make fmod divide by zero.
    if (!(time > 0) || !(length > 0)) return 0;
    switch (mode) {
        case WrapMode::Clamp:
            return std::min(time, length);
        case WrapMode::Loop:
            // Exactly one length maps to 0, not to the end: with length 1, time 1 gives 0 and 2.5
            // gives 0.5.
            return std::fmod(time, length);
        case WrapMode::PingPong: {
            // One round is two lengths, there and back. With length 1.2, time 2.0 is on the way
            // back and gives 2.4 - 2.0 = 0.4.
            const float t = std::fmod(time, 2 * length);
            return t <= length ? t : 2 * length - t;
        }
    }
    return 0;
}

bool ParseWrapMode(const std::string& name, WrapMode& out) {
    if (name == "Clamp")
        out = WrapMode::Clamp;
    else if (name == "Loop")
        out = WrapMode::Loop;
    else if (name == "PingPong")
        out = WrapMode::PingPong;
    else
        return false;
    return true;
}

bool AnimationCurve::Read(const Json& json, AnimationCurve& out, std::string& error) {
    if (!json.is_object()) {
        error = "a curve must be an object";
        return false;
    }
    // Filled separately and moved to `out` only at the end, so a refused curve leaves the caller's
    // object as it was.
    AnimationCurve curve;
    if (auto it = json.find("path"); it != json.end()) {
        if (!it->is_string()) {
            error = "a curve's 'path' must be text";
            return false;
        }
        curve.path = it->get<std::string>();
    }
    const auto property = json.find("property");
    if (property == json.end() || !property->is_string()) {
        error = "a curve needs a 'property'";
        return false;
    }
    const auto parsed = ParseAnimatedProperty(property->get<std::string>());
    if (!parsed) {
        error = "unknown property '" + property->get<std::string>() + "'";
        return false;
    }
    curve.property = *parsed;
    if (auto it = json.find("interpolation"); it != json.end()) {
        const std::string name = it->is_string() ? it->get<std::string>() : std::string();
        if (name == "linear")
            curve.interpolation = Interpolation::Linear;
        else if (name == "constant")
            curve.interpolation = Interpolation::Constant;
        else {
            error = "unknown interpolation " + it->dump() + " (linear or constant)";
            return false;
        }
    }
    // Runs after the field is checked, so an on/off property overrides "linear" but an unknown
    // interpolation is still refused.
    if (IsSwitchProperty(curve.property)) curve.interpolation = Interpolation::Constant;
    const auto keys = json.find("keys");
    if (keys == json.end() || !keys->is_array() || keys->empty()) {
        error = "a curve needs 'keys': [[time, value], ...]";
        return false;
    }
    for (const auto& key : *keys) {
        if (!key.is_array() || key.size() != 2 || !key[0].is_number() || !key[1].is_number()) {
            error = "a key must be [time, value]: " + key.dump();
            return false;
        }
        const Keyframe frame{key[0].get<float>(), key[1].get<float>()};
        // Tested after the conversion to float, so it is the stored values that are known to be
        // finite.
        if (!std::isfinite(frame.time) || !std::isfinite(frame.value) || frame.time < 0) {
            error = "a key needs a finite time of 0 or more and a finite value: " + key.dump();
            return false;
        }
        // Strictly less, so two keys at one time pass and form a jump.
        if (!curve.keys.empty() && frame.time < curve.keys.back().time) {
            error = "keys must be in time order: " + key.dump();
            return false;
        }
        curve.keys.push_back(frame);
    }
    out = std::move(curve);
    return true;
}

}  // namespace Engine
