/*
 * Turns errors and configuration sets into text for log lines.
 */
#include "qovfx/QovfxTypes.h"

namespace Qovfx {

std::string QOVError::ToString() const {
    return std::to_string(code) + ": " + message;
}

std::string ToString(const RuntimeConfigSet& configuration) {
    std::string out = "{";
    for (const auto& [key, value] : configuration) {
        // The opening brace is one character, so anything longer already holds an entry and needs
        // a separator.
        if (out.size() > 1) out += ", ";
        out += key + "=" + value;
    }
    return out + "}";
}

}  // namespace Qovfx
