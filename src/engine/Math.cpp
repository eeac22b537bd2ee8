#include "engine/Math.h"

#include <cstdio>

namespace Engine {
namespace {
std::string Format(const char* fmt, auto... values) {
    char buffer[160];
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
}  // namespace Engine
