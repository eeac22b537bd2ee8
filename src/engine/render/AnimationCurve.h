#pragma once
// AnimationCurve: one animated value of an animator state, as keys of (time, value).
//
//   AnimationCurve curve;
//   std::string error;
//   if (!AnimationCurve::Read(json, curve, error)) ...        // {"path", "property", "keys", ...}
//   float v = curve.Evaluate(AnimationCurve::WrapTime(t, length, WrapMode::PingPong));
//
// A curve names its target by a path of child names below the animator's object ("" is the
// object itself, "Box/Icon" a grandchild) and the property it drives (AnimatedProperty.h).
// Keys are [time, value] pairs in seconds from the state's start, in time order (two keys at
// the same time make a jump). Between keys the value is interpolated linearly, or held at the
// earlier key's value ("interpolation": "constant"; what an on/off property always uses).
// Before the first key the curve reads the first value, after the last key the last value.
// The state's wrap mode maps its running time onto the curve (WrapTime): Clamp holds the end,
// Loop starts again, PingPong runs back and forth. Read refuses a curve it cannot use, with
// the reason in `error`: it has no keys, a key that is not two finite numbers, keys out of
// time order, an unknown property or interpolation. Pure data; any thread.
#include <string>
#include <vector>

#include "engine/Json.h"
#include "engine/render/AnimatedProperty.h"

namespace Engine {

enum class WrapMode { Clamp, Loop, PingPong };

struct Keyframe {
    float time = 0;
    float value = 0;
};

struct AnimationCurve {
    enum class Interpolation { Linear, Constant };

    std::string path;  // below the animator's object; empty: the object itself
    AnimatedProperty property = AnimatedProperty::LocalScaleX;
    Interpolation interpolation = Interpolation::Linear;
    std::vector<Keyframe> keys;  // time order, at least one

    float Evaluate(float time) const;
    float EndTime() const { return keys.empty() ? 0 : keys.back().time; }

    // A state's running time (seconds, not negative) as a time on its curves.
    static float WrapTime(float time, float length, WrapMode mode);
    static bool Read(const Json& json, AnimationCurve& out, std::string& error);
};

// "Clamp", "Loop" or "PingPong"; false for anything else.
bool ParseWrapMode(const std::string& name, WrapMode& out);

}  // namespace Engine
