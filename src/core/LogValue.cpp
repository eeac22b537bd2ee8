#include "core/LogValue.h"

#include <array>
#include <cmath>

namespace Core {

void AppendFloatText(std::string& out, double value, bool single) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "Infinity" : "-Infinity";
        return;
    }
    std::array<char, 64> buffer{};
    const auto result =
        single ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), static_cast<float>(value))
               : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    for (char* c = buffer.data(); c != result.ptr; ++c) {
        if (*c == 'e') *c = 'E';
    }
    out.append(buffer.data(), result.ptr);
}

std::string FloatText(double value, bool single) {
    std::string text;
    AppendFloatText(text, value, single);
    return text;
}

}  // namespace Core
