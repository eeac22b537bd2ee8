/*
 * Formats the value types as text and supplies the float comparison and smoothing too long for the
 * header.
 */
#include "engine/Math.h"

#include <cstdio>
#include <limits>

namespace Engine {
namespace {
std::string Format(const char* fmt, auto... values) {
    char buffer[160];
    // snprintf cuts longer text to 159 characters plus the terminator.
    std::snprintf(buffer, sizeof buffer, fmt, values...);
    return buffer;
}
}  // namespace

std::string Vector2::ToString() const {
    return Format("(%.2f, %.2f)", x, y);
}
std::string Vector3::ToString() const {
    return Format("(%.2f, %.2f, %.2f)", x, y, z);
}
std::string Vector2Int::ToString() const {
    return Format("(%d, %d)", x, y);
}
std::string Rect::ToString() const {
    return Format("(x:%.2f, y:%.2f, width:%.2f, height:%.2f)", x, y, width, height);
}

bool Mathf::Approximately(float a, float b) {
    // For 1000 the tolerance is 0.001. The tiny floor keeps 0 equal to 0, since the comparison is
    // strict.
    return std::fabs(b - a) < std::fmax(1e-6f * std::fmax(std::fabs(a), std::fabs(b)),
                                        std::numeric_limits<float>::denorm_min() * 8);
}

float Mathf::SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                        float maxSpeed) {
    // Keeps the division below away from zero.
    smoothTime = std::fmax(0.0001f, smoothTime);
    if (deltaTime <= 0) return current;
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    // Approximates exp(-x): for x = 1 it gives 1 / 2.715, about 0.368.
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float goal = target;
    const float maxChange = maxSpeed * smoothTime;
    // Limiting the distance limits the speed; goal keeps the real target for the check at the end.
    const float change = Clamp(current - target, -maxChange, maxChange);
    target = current - change;
    const float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    float output = target + (change + temp) * decay;
    if ((goal - current > 0.0f) == (output > goal)) {  // passed the goal: stop on it
        output = goal;
        velocity = (output - goal) / deltaTime;
    }
    return output;
}

}  // namespace Engine
