#pragma once
// Quaternion: a rotation, as scripts and transforms exchange it. Angles are in degrees and
// follow the engine's Z-X-Y Euler order (roll about z first, then pitch about x, yaw about y).
#include <cmath>

#include "engine/Math.h"

namespace Engine {

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    static constexpr Quaternion identity() { return {0, 0, 0, 1}; }
    constexpr bool operator==(const Quaternion&) const = default;

    constexpr Quaternion operator*(const Quaternion& q) const {
        return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
                w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    // Rotates a point.
    Vector3 operator*(const Vector3& v) const {
        const Quaternion p{v.x, v.y, v.z, 0};
        const Quaternion r = *this * p * Quaternion{-x, -y, -z, w};
        return {r.x, r.y, r.z};
    }
    static Quaternion AngleAxis(float degrees, Vector3 axis) {
        const float len = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
        if (len == 0) return identity();
        const float half = degrees * 3.14159265358979f / 360.0f;
        const float s = std::sin(half) / len;
        return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
    }
    static Quaternion Euler(float ex, float ey, float ez) {
        return AngleAxis(ey, {0, 1, 0}) * AngleAxis(ex, {1, 0, 0}) * AngleAxis(ez, {0, 0, 1});
    }
};

}  // namespace Engine
