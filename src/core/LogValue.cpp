#include "core/LogValue.h"

#include <array>
#include <cmath>

namespace Core {

std::string FloatText(double value, bool single) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    std::array<char, 64> buffer{};
    const auto result =
        single ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), static_cast<float>(value))
               : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string text(buffer.data(), result.ptr);
    for (char& c : text) {
        if (c == 'e') c = 'E';
    }
    return text;
}

}  // namespace Core
