#pragma once
// TimerInfo: one live timer of Observable (seconds or frames, with a loop count).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Common {

struct TimerInfo {
    std::int64_t guid = 0;            // timer id, a random unsigned 32-bit value
    float target = 0;                 // period in seconds, or frames when isFrame
    float current = 0;                // remaining seconds or frames until the next firing
    std::function<void()> callback;   // may be empty
    std::int32_t loopCount = 1;       // firings left; 0 or below repeats until removed
    bool isFrame = false;             // count timer passes instead of seconds
    std::optional<std::string> flag;  // group label for RemoveTimersByFlag
};

}  // namespace Common
